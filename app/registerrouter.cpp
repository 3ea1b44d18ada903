#include "app/registerrouter.h"

#include "config/registermap.h"

namespace {

using RR = RegisterRouter;
using RM = RegisterMap;

constexpr quint16 M0 = RM::modeBit(0);
constexpr quint16 M1 = RM::modeBit(1);
constexpr quint16 M56 = RM::modeBit(5) | RM::modeBit(6);
constexpr quint16 M7 = RM::modeBit(7);
// Device modes 2, 3, 4 and 8 route nothing: the panels keep their values.
constexpr quint16 Routed = M0 | M1 | M56 | M7;

constexpr RR::Delivery TS{RR::TouchSettings, false};
constexpr RR::Delivery GS{RR::GesturesSettings, false};
constexpr RR::Delivery GSa{RR::GesturesSettings, true};
constexpr RR::Delivery SSv{RR::SensorSettings, false};
constexpr RR::Delivery SSa{RR::SensorSettings, true};
constexpr RR::Delivery TV{RR::TouchVisualization, false};
constexpr RR::Delivery GV{RR::GesturesVisualization, false};
constexpr RR::Delivery GVa{RR::GesturesVisualization, true};
constexpr RR::Delivery SV{RR::SensorVisualization, false};
constexpr RR::Delivery SVa{RR::SensorVisualization, true};
constexpr RR::Delivery Sample{RR::ActivePeriodSample, true};

const QVector<RR::Route> routes = {
    // Common registers.
    {RM::NumberOfXChannels, RM::NumberOfYChannels, Routed, {GV, SV, TV, SSv}},
    {RM::ScanCount, RM::ScanCount, Routed, {TS}},
    {RM::TouchThresholdX, RM::TouchThresholdY, Routed, {TS, GV, SV, TV}},
    {RM::ActivePeriodLow, RM::ActivePeriodHigh, M0, {GVa, Sample}},
    {RM::ActivePeriodLow, RM::ActivePeriodHigh, M1 | M56 | M7, {GVa}},
    {RM::IdlePeriodLow, RM::IdlePeriodHigh, M0 | M1 | M56, {GVa}},

    // Layout A (device mode 0).
    {0x37, 0x3B, M0, {GS}},
    {0x3C, 0x3D, M0, {GSa}},  // tap hold time, 16 bits
    {0x3E, 0x42, M0, {GS}},

    // Layout B (device modes 1, 5, 6).
    {0x37, 0x3B, M1 | M56, {GV, GS}},
    {0x3D, 0x40, M1 | M56, {GV, GS}},
    {0x41, 0x42, M1 | M56, {GS}},
    {RM::InvertXAxis, RM::InvertYAxis, M1, {TS}},
    {0x43, 0x44, M56, {GS}},  // pinch zoom and palm detection thresholds
    {0x45, 0x45, M1, {GS}},
    {RM::PinMapFirst, RM::PinMapLast, M1 | M56, {SVa, SSa}},

    // Layout C (device mode 7).
    {RM::FilterSize, RM::FilterSize, M7, {TS}},
    {RM::GestureMaskLow, RM::GestureMaskHigh, M7, {GSa}},
    {0x2D, 0x2E, M7, {GV, GS}},
    {0x2F, 0x2F, M7, {GS}},
    {0x30, 0x30, M7, {GV, GS}},
    {0x31, 0x32, M7, {GSa}},  // tap hold time, 16 bits
    {0x33, 0x34, M7, {GS}},
    {0x36, 0x36, M7, {GS}},
    {0x38, 0x39, M7, {GS}},
};

} // namespace

const QVector<RegisterRouter::Route>& RegisterRouter::table()
{
    return routes;
}

QVector<RegisterRouter::Delivery> RegisterRouter::deliveriesFor(int deviceMode, quint32 address)
{
    if (deviceMode < 0 || deviceMode >= RM::DeviceModeCount || address > 0xFF)
        return {};
    for (const Route& route : routes) {
        if ((route.deviceModes & RM::modeBit(deviceMode)) && address >= route.first
            && address <= route.last)
            return route.deliveries;
    }
    return {};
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
