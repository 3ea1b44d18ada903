#pragma once

#include <QVector>
#include <QtGlobal>

#include <array>
#include <functional>

#include "config/registermap.h"
#include "protocol/devicemodetraits.h"

// Routes one reported controller register to the panels that show it. The
// routes are derived from the register map (a reported register reaches its
// control's panel and its views) and kept as a table (address range, device
// modes, receivers in call order), because the same panel control sits at
// different addresses in different device modes. Receivers plug in as sinks;
// a receiver without a sink is skipped, so routes can name panels that are
// not built yet.
class RegisterRouter
{
public:
    enum Target {
        TouchSettings,
        GesturesSettings,
        SensorSettings,
        TouchVisualization,
        GesturesVisualization,
        SensorVisualization,
        // The main window's own use of the active period in device mode 0.
        ActivePeriodSample,
        TargetCount
    };

    struct Delivery
    {
        Target target;
        // The receiver is told the address as well as the value (it keeps a
        // multi-byte parameter or a table row); otherwise the address only
        // selects which of its setters the sink calls.
        bool withAddress;
        bool operator==(const Delivery& other) const
        {
            return target == other.target && withAddress == other.withAddress;
        }
    };

    struct Route
    {
        quint8 first;
        quint8 last;
        quint16 deviceModes;  // bit n: the route holds in device mode n
        QVector<Delivery> deliveries;
    };

    // Every sink gets the address and the value; see Delivery::withAddress.
    using Sink = std::function<void(quint32 address, quint32 value)>;

    static const QVector<Route>& table();

    // The receivers of a report, in call order; empty when it is dropped.
    static QVector<Delivery> deliveriesFor(int deviceMode, quint32 address);

    // The register map's entry that a report hands to target: the control or
    // view parameter the sink sets. nullptr when the report does not reach it.
    static const RegisterMap::Register* entryFor(Target target, int deviceMode, quint32 address);

    // Some firmwares put every report on the debug log, routed or not.
    static bool logsEveryReport(int deviceMode) { return DeviceModeTraits::of(deviceMode).logsEveryReport; }
    // Where the touch job runs at the controller's active period, its reports
    // also reach the main window's sample.
    static bool samplesActivePeriod(int deviceMode)
    {
        return DeviceModeTraits::of(deviceMode).touchJobFollowsActivePeriod;
    }

    static const char* targetName(Target target);

    void setSink(Target target, Sink sink);
    bool hasSink(Target target) const;

    // Hands the value to every receiver of its route that has a sink.
    void route(int deviceMode, quint32 address, quint32 value) const;

private:
    std::array<Sink, TargetCount> sinks;
};
