/*
 * Builds the device mode table once, on first use, and answers lookups from it. Every row starts
 * as plainRow's defaults, and buildTable then overrides the fields of modes 0, 1, 2, 4, 5, 6 and
 * 7. Modes 3 and 8 keep the defaults except for their number. of maps any out-of-range mode to
 * Unknown. The two identifier lookups scan the rows in mode order and return the first match.
 */
#include "protocol/devicemodetraits.h"

#include <array>

namespace {

using T = DeviceModeTraits;
using Job = DeviceModeTraits::BridgeJob;

// A period of 0 makes exists() false, so this marks a mode that has no such job.
constexpr Job NoJob{0, 0, 0, 0, 0};
// Every firmware's approach job reads its one approach register.
constexpr Job ApproachJob{0x0C, 0x00, 0x07, 0x07, 0x01};

// What a firmware without knowledge of its own gets: layout B's reading, the
// short touch job, no channel job, nothing routed and no control changed.
T plainRow(int mode)
{
    // Value-initialised so that a field added later but not assigned below starts zeroed rather
    // than indeterminate.
    T row{};
    row.deviceMode = mode;
    // 0 means no identifier: modeForIdentifier skips such rows, and identifiedByFallback is false,
    // so a plain row is never matched by either lookup.
    row.applicationIdentifier = 0;
    row.identifiedByFallback = false;
    row.layout = T::Layout::B;
    row.layoutOfItsOwn = false;
    row.touchJob = {0x02, 0x00, 0x00, 0x10, 0x06};
    row.selfRawJob = NoJob;
    row.selfNormalizedJob = NoJob;
    row.approachJob = ApproachJob;
    row.touchJobFollowsActivePeriod = false;
    row.touchJobStops = true;
    row.startsApproachJob = false;
    row.slotRestore = T::SlotRestore::AllSlots;
    row.asksCoordinates = false;
    row.yOrientation = T::YOrientation::TopDown;
    row.yChannelsListedBackwards = true;
    row.tracesCoordinates = false;
    row.twoFingers = false;
    row.drawsYUpwards = false;
    row.drawsGestureRecogniser = false;
    row.gestureTimersInWholePeriods = false;
    row.gestureTable = T::GestureTable::None;
    row.routesReports = false;
    row.logsEveryReport = false;
    row.axisRegisters = T::AxisRegisters::InvertAxis;
    row.baselineRegisterOfItsOwn = false;
    row.configureReadsPinMap = false;
    row.sensorControls = T::Change::Keep;
    row.updateFirmware = T::Change::Keep;
    row.disablesControllerCommands = false;
    row.disablesAxisInversion = false;
    row.hidesFilterSize = false;
    row.showsAxisInversion = true;
    row.oneContactThreshold = false;
    row.gestureRows = T::GestureRows::Unchanged;
    return row;
}

// Layout B's self-capacitance firmwares (device modes 1 and 4) stream their
// channels with the selector 0x04.
void withLayoutBChannelJobs(T& row)
{
    row.selfRawJob = {0x10, 0x04, 0x01, 0xA3, 0x2C};
    row.selfNormalizedJob = {0x10, 0x04, 0x05, 0x8C, 0x16};
}

// Device modes 4, 5 and 6: coordinate firmwares without the sensor tab, the
// controller commands or the axis inversion (their 0x43 and 0x44 hold gesture
// thresholds).
void asCoordinateFirmware(T& row)
{
    row.asksCoordinates = true;
    row.gestureTable = T::GestureTable::B;
    row.axisRegisters = T::AxisRegisters::GestureThresholds;
    row.sensorControls = T::Change::Disable;
    row.disablesControllerCommands = true;
    row.disablesAxisInversion = true;
    row.hidesFilterSize = true;
    row.gestureRows = T::GestureRows::BThresholds;
}

std::array<T, T::Count> buildTable()
{
    // Every index from 0 to Count-1, including Unknown, first gets the plain row; the code below
    // changes only what differs.
    std::array<T, T::Count> rows;
    for (int mode = 0; mode < T::Count; ++mode)
        rows[size_t(mode)] = plainRow(mode);

    // References into the array, so the assignments below change the table itself.
    T& m0 = rows[0];
    m0.applicationIdentifier = 0x0012;
    m0.identifiedByFallback = true;
    m0.layoutOfItsOwn = true;
    m0.layout = T::Layout::A;
    m0.touchJob = {0x10, 0x00, 0x00, 0x10, 0x07};
    m0.selfRawJob = {0x0C, 0x00, 0x01, 0x90, 0x1E};
    m0.selfNormalizedJob = {0x0C, 0x00, 0x05, 0x80, 0x0F};
    m0.touchJobFollowsActivePeriod = true;
    m0.slotRestore = T::SlotRestore::StopTouchThenOtherSlots;
    m0.yChannelsListedBackwards = false;
    m0.gestureTable = T::GestureTable::A;
    m0.routesReports = true;
    m0.sensorControls = T::Change::Disable;
    m0.updateFirmware = T::Change::Disable;
    m0.showsAxisInversion = false;
    m0.gestureRows = T::GestureRows::A;

    T& m1 = rows[1];
    m1.applicationIdentifier = 0x0020;
    m1.identifiedByFallback = true;
    m1.layoutOfItsOwn = true;
    withLayoutBChannelJobs(m1);
    m1.startsApproachJob = true;
    m1.yOrientation = T::YOrientation::BottomUp;
    m1.drawsGestureRecogniser = true;
    m1.gestureTable = T::GestureTable::B;
    m1.routesReports = true;
    m1.axisRegisters = T::AxisRegisters::InvertAxisReported;
    m1.configureReadsPinMap = true;
    m1.sensorControls = T::Change::Enable;
    m1.updateFirmware = T::Change::Enable;
    m1.gestureRows = T::GestureRows::B;

    // Mode 2 differs from the plain row only by its identifier, which the full identification
    // matches but the fallback does not.
    rows[2].applicationIdentifier = 0x00FF;

    T& m4 = rows[4];
    m4.applicationIdentifier = 0x0030;
    m4.identifiedByFallback = true;
    m4.layoutOfItsOwn = true;
    withLayoutBChannelJobs(m4);
    asCoordinateFirmware(m4);
    m4.yOrientation = T::YOrientation::BottomUp;
    m4.drawsGestureRecogniser = true;

    // Device modes 5 and 6 stream their touch report by themselves: the
    // touch job has no stop, and closing only stops it.
    T& m5 = rows[5];
    m5.applicationIdentifier = 0x0050;
    m5.layoutOfItsOwn = true;
    asCoordinateFirmware(m5);
    // With touchJobStops false and StopTouchOnly, closing sends no stop and writes none of the
    // other slots.
    m5.touchJobStops = false;
    m5.slotRestore = T::SlotRestore::StopTouchOnly;
    m5.tracesCoordinates = true;
    m5.drawsYUpwards = true;
    m5.drawsGestureRecogniser = true;
    m5.gestureTimersInWholePeriods = true;
    m5.routesReports = true;
    m5.showsAxisInversion = false;

    T& m6 = rows[6];
    // Mode 6 copies mode 5 whole, so deviceMode has to be reset here or of(6) would report mode 5.
    // After that, only the identifier, twoFingers and oneContactThreshold differ.
    m6 = m5;
    m6.deviceMode = 6;
    m6.applicationIdentifier = 0x0051;
    m6.twoFingers = true;
    m6.oneContactThreshold = true;

    T& m7 = rows[7];
    m7.applicationIdentifier = 0x006F;
    m7.identifiedByFallback = true;
    m7.layoutOfItsOwn = true;
    m7.layout = T::Layout::C;
    m7.drawsGestureRecogniser = true;
    m7.slotRestore = T::SlotRestore::StopTouchOnly;
    m7.gestureTable = T::GestureTable::A;
    m7.routesReports = true;
    m7.logsEveryReport = true;
    m7.baselineRegisterOfItsOwn = true;
    m7.gestureRows = T::GestureRows::C;

    return rows;
}

const std::array<T, T::Count>& table()
{
    // Function-local static: buildTable runs on the first call only, and every later call returns
    // the same rows.
    static const std::array<T, T::Count> rows = buildTable();
    return rows;
}

} // namespace

const DeviceModeTraits& DeviceModeTraits::of(int deviceMode)
{
    // For example, -1 and 9 both give row 8, the unknown mode's row.
    if (deviceMode < 0 || deviceMode >= Count)
        deviceMode = Unknown;
    return table()[size_t(deviceMode)];
}

int DeviceModeTraits::modeForIdentifier(quint16 identifier)
{
    // Because rows with identifier 0 are skipped, an identifier of 0 gives Unknown. For example,
    // 0x0050 gives 5.
    for (const T& row : table())
        if (row.applicationIdentifier != 0 && row.applicationIdentifier == identifier)
            return row.deviceMode;
    return Unknown;
}

int DeviceModeTraits::modeForFallbackIdentifier(quint16 identifier)
{
    // Only rows marked identifiedByFallback (modes 0, 1, 4 and 7) take part, so 0x00FF (mode 2) or
    // 0x0050 (mode 5) gives Unknown here.
    for (const T& row : table())
        if (row.identifiedByFallback && row.applicationIdentifier == identifier)
            return row.deviceMode;
    return Unknown;
}
