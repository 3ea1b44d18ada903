#include "app/registerrouter.h"

#include "config/registermap.h"

namespace {

using RR = RegisterRouter;
using RM = RegisterMap;

// Register addresses are one byte.
constexpr int LastAddress = 0xFF;

// The call order of a register's receivers: the touch settings first, then
// the views, then the other settings panels, then the main window's sample.
// The panels have always been fed in this order; one order for every
// register keeps it from depending on how the map lists them.
constexpr RR::Target CallOrder[] = {RR::TouchSettings,       RR::GesturesVisualization, RR::SensorVisualization,
                                    RR::TouchVisualization,  RR::GesturesSettings,      RR::SensorSettings,
                                    RR::ActivePeriodSample};

RR::Target panelTarget(RM::Panel panel)
{
    switch (panel) {
    case RM::Panel::TouchSettings:
        return RR::TouchSettings;
    case RM::Panel::GesturesSettings:
        return RR::GesturesSettings;
    case RM::Panel::SensorSettings:
        return RR::SensorSettings;
    case RM::Panel::None:
        break;
    }
    return RR::TargetCount;
}

// Whether entry feeds target: its panel's control, or one of its views.
bool feeds(const RM::Register& entry, RR::Target target, int deviceMode)
{
    switch (target) {
    case RR::TouchVisualization:
        return entry.views & RM::TouchView;
    case RR::SensorVisualization:
        return entry.views & RM::SensorView;
    case RR::GesturesVisualization:
        return entry.views & RM::GestureView;
    case RR::ActivePeriodSample:
        return entry.address == RM::ActivePeriodLow && RR::samplesActivePeriod(deviceMode);
    default:
        return panelTarget(entry.panel) == target;
    }
}

// What the register map says about one report: the receivers in call order,
// each with the address when the register is a byte of a wider parameter.
QVector<RR::Delivery> deliveriesFromMap(int deviceMode, quint8 address)
{
    QVector<RR::Delivery> deliveries;
    if (!RM::routesReports(deviceMode))
        return deliveries;
    const auto entries = RM::entriesAt(deviceMode, address);
    for (RR::Target target : CallOrder) {
        for (const RM::Register* entry : entries) {
            if (entry->reported && feeds(*entry, target, deviceMode)) {
                deliveries << RR::Delivery{target, entry->width > 1};
                break;
            }
        }
    }
    return deliveries;
}

// The map, folded into routes: consecutive addresses with the same
// receivers make one route, and device modes that route a range alike
// share it. Every address of a device mode lies in at most one route.
QVector<RR::Route> routesFromMap()
{
    QVector<RR::Route> perMode;
    for (int mode = 0; mode < RM::DeviceModeCount; ++mode) {
        RR::Route open{0, 0, 0, {}};
        // One step past the last address closes the last route.
        for (int address = 0; address <= LastAddress + 1; ++address) {
            const QVector<RR::Delivery> deliveries =
                address <= LastAddress ? deliveriesFromMap(mode, quint8(address)) : QVector<RR::Delivery>();
            if (open.deviceModes && deliveries == open.deliveries && address <= LastAddress) {
                open.last = quint8(address);
                continue;
            }
            if (open.deviceModes)
                perMode << open;
            open = deliveries.isEmpty() ? RR::Route{0, 0, 0, {}}
                                        : RR::Route{quint8(address), quint8(address), RM::modeBit(mode), deliveries};
        }
    }
    QVector<RR::Route> merged;
    for (const RR::Route& route : perMode) {
        bool joined = false;
        for (RR::Route& other : merged) {
            if (other.first == route.first && other.last == route.last && other.deliveries == route.deliveries) {
                other.deviceModes |= route.deviceModes;
                joined = true;
                break;
            }
        }
        if (!joined)
            merged << route;
    }
    return merged;
}

} // namespace

const QVector<RegisterRouter::Route>& RegisterRouter::table()
{
    static const QVector<Route> routes = routesFromMap();
    return routes;
}

QVector<RegisterRouter::Delivery> RegisterRouter::deliveriesFor(int deviceMode, quint32 address)
{
    if (deviceMode < 0 || deviceMode >= RM::DeviceModeCount || address > quint32(LastAddress))
        return {};
    for (const Route& route : table()) {
        if ((route.deviceModes & RM::modeBit(deviceMode)) && address >= route.first
            && address <= route.last)
            return route.deliveries;
    }
    return {};
}

const RegisterMap::Register* RegisterRouter::entryFor(Target target, int deviceMode, quint32 address)
{
    if (deviceMode < 0 || deviceMode >= RM::DeviceModeCount || address > quint32(LastAddress))
        return nullptr;
    for (const RM::Register* entry : RM::entriesAt(deviceMode, quint8(address))) {
        if (entry->reported && feeds(*entry, target, deviceMode))
            return entry;
    }
    return nullptr;
}

const char* RegisterRouter::targetName(Target target)
{
    switch (target) {
    case TouchSettings:
        return "TS";
    case GesturesSettings:
        return "GS";
    case SensorSettings:
        return "SS";
    case TouchVisualization:
        return "TV";
    case GesturesVisualization:
        return "GV";
    case SensorVisualization:
        return "SV";
    case ActivePeriodSample:
        return "sample";
    case TargetCount:
        break;
    }
    return "?";
}

void RegisterRouter::setSink(Target target, Sink sink)
{
    if (target >= 0 && target < TargetCount)
        sinks[target] = std::move(sink);
}

bool RegisterRouter::hasSink(Target target) const
{
    return target >= 0 && target < TargetCount && bool(sinks[target]);
}

void RegisterRouter::route(int deviceMode, quint32 address, quint32 value) const
{
    for (const Delivery& delivery : deliveriesFor(deviceMode, address)) {
        if (const Sink& sink = sinks[delivery.target])
            sink(address, value);
    }
}
