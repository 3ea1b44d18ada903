/*
 * Builds the register map's tables: each register a device mode has, with its width, name, panel,
 * widget, range and views, and the steps each settings panel writes. Device mode sets are bitmasks
 * taken from DeviceModeTraits at static initialisation, in definition order, so the layout and
 * axis masks exist before the tables that copy them. The common table holds rows for registers
 * shared across layouts, and one table per layout holds the rest. entriesAt, layoutRegisters and
 * guiRegisterBlocks pick from these tables by the mode's layout, and the write functions join step
 * lists by the mode's traits.
 */
#include "config/registermap.h"

namespace {

using R = RegisterMap;
using P = RegisterMap::Panel;

using Axis = DeviceModeTraits::AxisRegisters;

// Sets one bit per device mode whose traits give it this layout and mark the layout as its own, so
// a mode with the same layout but no layout of its own stays out of the mask.
quint16 ownLayoutModes(R::Layout layout)
{
    return DeviceModeTraits::modesWhere(
        [layout](const DeviceModeTraits& t) { return t.layoutOfItsOwn && t.layout == layout; });
}

// Sets one bit per device mode whose traits put this kind of content in the axis registers. Each
// mode has a single axisRegisters value, so the masks for different Axis values never overlap.
quint16 axisModes(Axis axis)
{
    return DeviceModeTraits::modesWhere([axis](const DeviceModeTraits& t) { return t.axisRegisters == axis; });
}

} // namespace

// Defined before the tables that use them, which are built in this order.
const quint16 RegisterMap::LayoutAModes = ownLayoutModes(Layout::A);
const quint16 RegisterMap::LayoutBModes = ownLayoutModes(Layout::B);
const quint16 RegisterMap::LayoutCModes = ownLayoutModes(Layout::C);

namespace {

// Layout B of device modes 4, 5 and 6 keeps gesture thresholds at 0x43 and
// 0x44; everywhere else the touch panel writes invert X and Y there, and
// only device mode 1 reports them back (and keeps its pinch zoom threshold
// at 0x45).
const quint16 GestureThresholdModes = axisModes(Axis::GestureThresholds);
// Masking with AllModes keeps the complement to defined modes only. Because this mask excludes
// every gesture threshold mode, no mode matches both the common table's invert rows and layout B's
// 0x43/0x44 rows.
const quint16 InvertAxisModes = R::AllModes & ~GestureThresholdModes;
const quint16 InvertAxisReportedModes = axisModes(Axis::InvertAxisReported);
// Axis inversion rows shown but never reported.
const quint16 InvertAxisUnreportedModes = quint16(InvertAxisModes & ~InvertAxisReportedModes);

// Each pair of invert X and Y rows covers two disjoint mode sets: the reported modes, and the rest
// of InvertAxisModes. The two rows in a pair differ only in that mask and in the trailing flag set
// to false. For any one mode, entriesAt therefore returns at most one invert row per address.
const QVector<R::Register> common = {
    {R::NumberOfXChannels, 1, R::AllModes, "number of X channels", P::SensorSettings, "numberOfXChannelsSpinBox", 3, 22, R::AllViews, true},
    {R::NumberOfYChannels, 1, R::AllModes, "number of Y channels", P::SensorSettings, "numberOfYChannelsSpinBox", 3, 22, R::AllViews, true},
    {R::ScanCount, 1, R::AllModes, "scan count", P::TouchSettings, "scanCountSpinBox", 0, 255, R::NoView, true},
    {R::TouchThresholdX, 1, R::AllModes, "touch threshold X", P::TouchSettings, "touchThresholdXSpinBox", 0, 255, R::AllViews, true},
    {R::TouchThresholdY, 1, R::AllModes, "touch threshold Y", P::TouchSettings, "touchThresholdYSpinBox", 0, 255, R::AllViews, true},
    {R::ActivePeriodLow, 2, R::AllModes, "active period", P::None, nullptr, 0, 65535, R::GestureView, false},
    {R::InvertXAxis, 1, InvertAxisReportedModes, "invert X axis", P::TouchSettings, "invertXAxisCheckBox", 0, 1, R::NoView, true},
    {R::InvertYAxis, 1, InvertAxisReportedModes, "invert Y axis", P::TouchSettings, "invertYAxisCheckBox", 0, 1, R::NoView, true},
    {R::InvertXAxis, 1, InvertAxisUnreportedModes, "invert X axis", P::TouchSettings, "invertXAxisCheckBox", 0, 1, R::NoView, true, false},
    {R::InvertYAxis, 1, InvertAxisUnreportedModes, "invert Y axis", P::TouchSettings, "invertYAxisCheckBox", 0, 1, R::NoView, true, false},
};

// The layout A gesture rows run from 0x37 to 0x42 without a gap, because tap hold time fills both
// 0x3C and 0x3D. That is exactly the twelve registers of layout A's second GUI block.
const QVector<R::Register> layoutA = {
    {R::IdlePeriodLow, 2, R::LayoutAModes, "idle period", P::None, nullptr, 0, 65535, R::GestureView, false},
    {0x37, 1, R::LayoutAModes, "horizontal swipe distance", P::GesturesSettings, "horizontalSwipeDistanceSpinBox", 0, 255, R::NoView, true},
    {0x38, 1, R::LayoutAModes, "vertical swipe distance", P::GesturesSettings, "verticalSwipeDistanceSpinBox", 0, 255, R::NoView, true},
    {0x39, 1, R::LayoutAModes, "swipe hold boundary", P::GesturesSettings, "swipeHoldBoundarySpinBox", 0, 255, R::NoView, true},
    {0x3A, 1, R::LayoutAModes, "tap distance", P::GesturesSettings, "tapDistanceSpinBox", 0, 255, R::NoView, true},
    {0x3B, 1, R::LayoutAModes, "distance between taps", P::GesturesSettings, "distanceBetweenTapsSpinBox", 0, 255, R::NoView, true},
    {0x3C, 2, R::LayoutAModes, "tap hold time", P::GesturesSettings, "tapHoldTimeSpinBox", 0, 65535, R::NoView, true},
    {0x3E, 1, R::LayoutAModes, "gesture click time", P::GesturesSettings, "gestureClickTimeSpinBox", 0, 255, R::NoView, true},
    {0x3F, 1, R::LayoutAModes, "swipe hold threshold", P::GesturesSettings, "swipeHoldThresholdSpinBox", 0, 255, R::NoView, true},
    {0x40, 1, R::LayoutAModes, "minimum swipe velocity", P::GesturesSettings, "minimumSwipeVelocitySpinBox", 0, 255, R::NoView, true},
    {0x41, 1, R::LayoutAModes, "horizontal gesture angle", P::GesturesSettings, "horizontalGestureAngleSpinBox", 0, 255, R::NoView, true},
    {0x42, 1, R::LayoutAModes, "vertical gesture angle", P::GesturesSettings, "verticalGestureAngleSpinBox", 0, 255, R::NoView, true},
};

// The layout B table has no row at 0x3C. The rows at 0x43 and 0x44 apply only in the gesture
// threshold modes, and the row at 0x45 only in the reported axis modes, so one address can name a
// different parameter from mode to mode.
const QVector<R::Register> layoutB = {
    {R::IdlePeriodLow, 2, R::LayoutBModes, "idle period", P::None, nullptr, 0, 65535, R::GestureView, false},
    {0x37, 1, R::LayoutBModes, "tap timeout", P::GesturesSettings, "tapTimeoutSpinBox", 0, 255, R::GestureView, true},
    {0x38, 1, R::LayoutBModes, "tap hold timeout", P::GesturesSettings, "tapHoldTimeoutSpinBox", 0, 255, R::GestureView, true},
    {0x39, 1, R::LayoutBModes, "swipe timeout", P::GesturesSettings, "swipeTimeoutSpinBox", 0, 255, R::GestureView, true},
    {0x3A, 1, R::LayoutBModes, "X swipe distance threshold", P::GesturesSettings, "xSwipeDistanceThresholdSpinBox", 0, 255, R::GestureView, true},
    {0x3B, 1, R::LayoutBModes, "Y swipe distance threshold", P::GesturesSettings, "ySwipeDistanceThresholdSpinBox", 0, 255, R::GestureView, true},
    {0x3D, 1, R::LayoutBModes, "tap distance threshold", P::GesturesSettings, "tapDistanceThresholdSpinBox", 0, 255, R::GestureView, true},
    {0x3E, 1, R::LayoutBModes, "multi-tap distance threshold", P::GesturesSettings, "multiTapDistanceThresholdSpinBox", 0, 255, R::GestureView, true},
    {0x3F, 1, R::LayoutBModes, "edge area boundary", P::GesturesSettings, "edgeAreaBoundarySpinBox", 0, 255, R::GestureView, true},
    {0x40, 1, R::LayoutBModes, "wheel postscaler", P::GesturesSettings, "wheelPostscalerSpinBox", 0, 255, R::GestureView, true},
    {0x41, 1, R::LayoutBModes, "wheel start quadrant count", P::GesturesSettings, "wheelStartQuadrantCountSpinBox", 0, 255, R::NoView, true},
    {0x42, 1, R::LayoutBModes, "wheel reverse quadrant count", P::GesturesSettings, "wheelReverseQuadrantCountSpinBox", 0, 255, R::NoView, true},
    {0x43, 1, GestureThresholdModes, "pinch zoom threshold", P::GesturesSettings, "pinchZoomThresholdSpinBox", 0, 255, R::NoView, true},
    {0x44, 1, GestureThresholdModes, "palm detection threshold", P::GesturesSettings, "palmDetectionThresholdSpinBox", 0, 255, R::NoView, true},
    // Device mode 1 keeps invert X and Y at 0x43 and 0x44 (common table) and
    // its pinch zoom threshold one register further on.
    {0x45, 1, InvertAxisReportedModes, "pinch zoom threshold", P::GesturesSettings, "pinchZoomThresholdSpinBox", 0, 255, R::NoView, true},
    // The sensor pin of channel row n is at 0x75 + n; the values are the
    // analogue input numbers 0, 1, 2, 10 to 29 and 40.
    // One register more than the table has rows: the last is kept, never shown.
    {R::PinMapFirst, R::PinMapLast - R::PinMapFirst + 1, R::LayoutBModes, "pin map", P::SensorSettings, "configurePinsTableWidget", 0, 40, R::SensorView, true},
};

// The layout C rows leave 0x35 and 0x37 unnamed. The filter size row is not writable, unlike every
// gesture row here. The gesture mask's two registers lie inside the first GUI block (0x20 to
// 0x2B), while the other gesture rows lie inside the second block, which starts at 0x2D.
const QVector<R::Register> layoutC = {
    {R::FilterSize, 1, R::LayoutCModes, "filter size", P::TouchSettings, "filterSizeSpinBox", 0, 99, R::NoView, false},
    {R::GestureMaskLow, 2, R::LayoutCModes, "gesture mask", P::GesturesSettings, "gestureMaskSpinBox", 0, 65535, R::NoView, true},
    {0x2D, 1, R::LayoutCModes, "horizontal swipe distance", P::GesturesSettings, "horizontalSwipeDistanceSpinBox", 0, 255, R::GestureView, true},
    {0x2E, 1, R::LayoutCModes, "vertical swipe distance", P::GesturesSettings, "verticalSwipeDistanceSpinBox", 0, 255, R::GestureView, true},
    {0x2F, 1, R::LayoutCModes, "swipe hold boundary", P::GesturesSettings, "swipeHoldBoundarySpinBox", 0, 255, R::NoView, true},
    {0x30, 1, R::LayoutCModes, "tap distance", P::GesturesSettings, "tapDistanceSpinBox", 0, 255, R::GestureView, true},
    {0x31, 2, R::LayoutCModes, "tap hold time", P::GesturesSettings, "tapHoldTimeSpinBox", 0, 65535, R::NoView, true},
    {0x33, 1, R::LayoutCModes, "horizontal gesture angle", P::GesturesSettings, "horizontalGestureAngleSpinBox", 0, 255, R::NoView, true},
    {0x34, 1, R::LayoutCModes, "vertical gesture angle", P::GesturesSettings, "verticalGestureAngleSpinBox", 0, 255, R::NoView, true},
    {0x36, 1, R::LayoutCModes, "palm cover threshold", P::GesturesSettings, "palmDetectionThresholdSpinBox", 0, 255, R::NoView, true},
    {0x38, 1, R::LayoutCModes, "gesture click time", P::GesturesSettings, "gestureClickTimeSpinBox", 0, 255, R::NoView, true},
    {0x39, 1, R::LayoutCModes, "gesture cover time", P::GesturesSettings, "gestureCoverTimeSpinBox", 0, 255, R::NoView, true},
};

using W = RegisterMap::WritePart;
using T = RegisterMap::WriteWording;

// The touch panel: scan count and thresholds everywhere; the axis inversion
// only where 0x43 and 0x44 hold it (device modes 4, 5 and 6 keep gesture
// thresholds there, which the inversion boxes must not overwrite).
const QVector<R::WriteStep> touchCommon = {
    {R::ScanCount, "scanCountSpinBox", W::Value, T::Wrote1},
    {R::TouchThresholdX, "touchThresholdXSpinBox", W::Value, T::Wrote1},
    {R::TouchThresholdY, "touchThresholdYSpinBox", W::Value, T::Wrote1},
};
// Appended after the common touch steps only for modes whose axis registers do not hold gesture
// thresholds. X is always written before Y.
const QVector<R::WriteStep> touchInversion = {
    {R::InvertXAxis, "invertXAxisCheckBox", W::Value, T::Wrote1},
    {R::InvertYAxis, "invertYAxisCheckBox", W::Value, T::Wrote1},
};

// The steps follow the table's address order. The 16-bit tap hold time becomes two one-byte steps,
// with the low byte at 0x3C going out before the high byte at 0x3D.
const QVector<R::WriteStep> gestureA = {
    {0x37, "horizontalSwipeDistanceSpinBox", W::Value, T::Wrote1},
    {0x38, "verticalSwipeDistanceSpinBox", W::Value, T::Wrote1},
    {0x39, "swipeHoldBoundarySpinBox", W::Value, T::Wrote1},
    {0x3A, "tapDistanceSpinBox", W::Value, T::Wrote1},
    {0x3B, "distanceBetweenTapsSpinBox", W::Value, T::Wrote1},
    {0x3C, "tapHoldTimeSpinBox", W::LowByte, T::Wrote1},
    {0x3D, "tapHoldTimeSpinBox", W::HighByte, T::Wrote1},
    {0x3E, "gestureClickTimeSpinBox", W::Value, T::Wrote1},
    {0x3F, "swipeHoldThresholdSpinBox", W::Value, T::Wrote1},
    {0x40, "minimumSwipeVelocitySpinBox", W::Value, T::Wrote1},
    {0x41, "horizontalGestureAngleSpinBox", W::Value, T::Wrote1},
    {0x42, "verticalGestureAngleSpinBox", W::Value, T::Wrote1},
};

// Both 16-bit parameters go out whole: the tap hold time as two one-byte
// writes, the gesture mask as one two-byte write at 0x2A (0x2A low, 0x2B
// high, where the load reads it back).
const QVector<R::WriteStep> gestureC = {
    {0x2D, "horizontalSwipeDistanceSpinBox", W::Value, T::Wrote1},
    {0x2E, "verticalSwipeDistanceSpinBox", W::Value, T::Wrote1},
    {0x2F, "swipeHoldBoundarySpinBox", W::Value, T::Wrote1},
    {0x30, "tapDistanceSpinBox", W::Value, T::Wrote1},
    {0x31, "tapHoldTimeSpinBox", W::LowByte, T::Wrote1},
    {0x32, "tapHoldTimeSpinBox", W::HighByte, T::Wrote1},
    {0x33, "horizontalGestureAngleSpinBox", W::Value, T::Wrote1},
    {0x34, "verticalGestureAngleSpinBox", W::Value, T::Wrote1},
    {0x38, "gestureClickTimeSpinBox", W::Value, T::Wrote1},
    {0x39, "gestureCoverTimeSpinBox", W::Value, T::Wrote1},
    {R::GestureMaskLow, "gestureMaskSpinBox", W::BothBytes, T::Wrote2},
    {0x36, "palmDetectionThresholdSpinBox", W::Value, T::Write1},
};

// The steps are in the panel's order, not address order: the X and Y swipe distances come first,
// then the swipe timeout, the tap distances, the two tap timeouts and the rest. Only the last step
// uses the Write1 wording, which changes nothing except its success text.
const QVector<R::WriteStep> gestureBCommon = {
    {0x3A, "xSwipeDistanceThresholdSpinBox", W::Value, T::Wrote1},
    {0x3B, "ySwipeDistanceThresholdSpinBox", W::Value, T::Wrote1},
    {0x39, "swipeTimeoutSpinBox", W::Value, T::Wrote1},
    {0x3D, "tapDistanceThresholdSpinBox", W::Value, T::Wrote1},
    {0x3E, "multiTapDistanceThresholdSpinBox", W::Value, T::Wrote1},
    {0x37, "tapTimeoutSpinBox", W::Value, T::Wrote1},
    {0x38, "tapHoldTimeoutSpinBox", W::Value, T::Wrote1},
    {0x3F, "edgeAreaBoundarySpinBox", W::Value, T::Wrote1},
    {0x40, "wheelPostscalerSpinBox", W::Value, T::Wrote1},
    {0x41, "wheelStartQuadrantCountSpinBox", W::Value, T::Wrote1},
    {0x42, "wheelReverseQuadrantCountSpinBox", W::Value, T::Write1},
};
// gestureWrites appends these for every layout B mode whose axis registers are not
// InvertAxisReported.
const QVector<R::WriteStep> gestureBThresholds = {
    {0x43, "pinchZoomThresholdSpinBox", W::Value, T::Write1},
    {0x44, "palmDetectionThresholdSpinBox", W::Value, T::Write1},
};
// Device mode 1 holds the axis inversion at 0x43 and 0x44 (the touch
// panel's) and its pinch zoom threshold at 0x45.
const QVector<R::WriteStep> gestureBMode1 = {
    {0x45, "pinchZoomThresholdSpinBox", W::Value, T::Write1},
};

// The sensor panel writes the X count, then the Y count.
const QVector<R::WriteStep> channelCounts = {
    {R::NumberOfXChannels, "numberOfXChannelsSpinBox", W::Value, T::Wrote1},
    {R::NumberOfYChannels, "numberOfYChannelsSpinBox", W::Value, T::Wrote1},
};

} // namespace

bool RegisterMap::routesReports(int deviceMode)
{
    return DeviceModeTraits::of(deviceMode).routesReports;
}

// For gesture threshold modes only scan count and the two thresholds are returned, three steps in
// all. Every other mode gets those three plus the two inversion steps, five in all, so the
// inversion boxes never overwrite 0x43 and 0x44 where gesture thresholds live.
QVector<RegisterMap::WriteStep> RegisterMap::touchWrites(int deviceMode)
{
    if (DeviceModeTraits::of(deviceMode).axisRegisters == Axis::GestureThresholds)
        return touchCommon;
    return touchCommon + touchInversion;
}

// Filters the touch steps down to the two thresholds, keeping X before Y and dropping scan count.
// The list is the same whatever the device mode.
QVector<RegisterMap::WriteStep> RegisterMap::touchThresholdWrites()
{
    QVector<WriteStep> steps;
    for (const WriteStep& step : touchCommon)
        if (step.address == TouchThresholdX || step.address == TouchThresholdY)
            steps << step;
    return steps;
}

// Layouts A and C return their fixed lists. Layout B leaves the switch and is built below from its
// common part plus a tail chosen by the mode.
QVector<RegisterMap::WriteStep> RegisterMap::gestureWrites(int deviceMode)
{
    switch (layoutForDeviceMode(deviceMode)) {
    case Layout::A:
        return gestureA;
    case Layout::C:
        return gestureC;
    case Layout::B:
        break;
    }
    // Example: a layout B mode whose axis registers are InvertAxisReported gets eleven common
    // steps plus the single 0x45 step, twelve in all. Any other layout B mode gets the two steps
    // at 0x43 and 0x44 instead, thirteen in all.
    const bool pinchZoomAt45 = DeviceModeTraits::of(deviceMode).axisRegisters == Axis::InvertAxisReported;
    return gestureBCommon + (pinchZoomAt45 ? gestureBMode1 : gestureBThresholds);
}

QVector<RegisterMap::WriteStep> RegisterMap::channelCountWrites()
{
    return channelCounts;
}

// Starts from the Wrote1 text, so any wording not handled in the switch keeps "Wrote 1 byte". The
// three texts differ only in the verb and the byte count.
QString RegisterMap::writeSuccessText(const WriteStep& step)
{
    const char* text = "Wrote 1 byte to address 0x%1";
    switch (step.wording) {
    case WriteWording::Wrote1:
        break;
    case WriteWording::Write1:
        text = "Write 1 byte to address 0x%1";
        break;
    case WriteWording::Wrote2:
        text = "Wrote 2 byte to address 0x%1";
        break;
    }
    return QString::fromLatin1(text).arg(step.address, 0, 16);
}

RegisterMap::Layout RegisterMap::layoutForDeviceMode(int deviceMode)
{
    return DeviceModeTraits::of(deviceMode).layout;
}

// Each block is read as a start address and a register count. Layout A's {0x37, 12} covers exactly
// its gesture rows, 0x37 to 0x42. Layout C reads 0x20 to 0x2B and 0x2D to 0x3B. Layout B reads
// 0x20 to 0x2A, then 0x37 to 0x47, then PinMapReadCount registers from the pin map start.
QVector<RegisterMap::Block> RegisterMap::guiRegisterBlocks(int deviceMode)
{
    switch (layoutForDeviceMode(deviceMode)) {
    case Layout::A:
        return {{0x20, 11}, {0x37, 12}};
    case Layout::C:
        return {{0x20, 12}, {0x2D, 15}};
    case Layout::B:
        break;
    }
    return {{0x20, 11}, {0x37, 17}, {PinMapFirst, PinMapReadCount}};
}

// Returns a reference to a static table that is never modified, so callers may hold it for the
// life of the program.
const QVector<RegisterMap::Register>& RegisterMap::commonRegisters()
{
    return common;
}

// Layout B is the fallback: any value not matched as A or C returns the layout B table.
const QVector<RegisterMap::Register>& RegisterMap::layoutRegisters(Layout layout)
{
    switch (layout) {
    case Layout::A:
        return layoutA;
    case Layout::C:
        return layoutC;
    case Layout::B:
        break;
    }
    return layoutB;
}

// Returns pointers into the static tables, common entries first and then the layout's entries. An
// out-of-range mode returns an empty list.
QVector<const RegisterMap::Register*> RegisterMap::entriesAt(int deviceMode, quint8 address)
{
    QVector<const Register*> found;
    if (deviceMode < 0 || deviceMode >= DeviceModeCount)
        return found;
    const auto collect = [&](const QVector<Register>& table) {
        for (const Register& entry : table) {
            // The address only has to fall inside the entry's span, not at its start. For example,
            // 0x3D in a layout A mode matches tap hold time (0x3C, width 2), and any address in
            // the pin map span matches the single pin map entry.
            if ((entry.deviceModes & modeBit(deviceMode)) && address >= entry.address
                && address < entry.address + entry.width)
                found.append(&entry);
        }
    };
    collect(common);
    collect(layoutRegisters(layoutForDeviceMode(deviceMode)));
    return found;
}
