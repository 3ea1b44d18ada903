/*
 * Maps a controller gesture ID to a display name, the pictures to draw and an optional number,
 * choosing table A or B from the device mode. lookup tries the chosen table's listed entries
 * first. Table A stops there, while table B then lays a custom entry from a CustomGestureFile
 * beneath the palm, tap and two-finger tap rules, which are tried as bit tests in that order. The
 * local take copies one entry into a Result, and allPictures gathers every resource picture the
 * tables and rules name.
 */
#include "viewmodels/gesturetable.h"

#include "protocol/devicemodetraits.h"
#include "viewmodels/customgesturefile.h"

namespace {

using N = GestureTable::Number;

// find scans this list in order and stops at the first matching ID.
const QVector<GestureTable::Entry> tableA = {
    {0x00, "NO_GESTURE", nullptr, N::None},
    {0x10, "TAP", ":Images/TapSingle.png", N::None},
    {0x11, "HOLD_TAP", ":Images/TapHold.png", N::None},
    {0x20, "DOUBLE_TAP", ":Images/TapDouble.png", N::None},
    {0x31, "DOWN_SWIPE", ":Images/DownSwipe.png", N::None},
    {0x32, "DOWN_SWIPE_HOLD", ":Images/DownSwipeHold.png", N::None},
    {0x41, "RIGHT_SWIPE", ":Images/RightSwipe.png", N::None},
    {0x42, "RIGHT_SWIPE_HOLD", ":Images/RightSwipeHold.png", N::None},
    {0x51, "UP_SWIPE", ":Images/UpSwipe.png", N::None},
    {0x52, "UP_SWIPE_HOLD", ":Images/UpSwipeHold.png", N::None},
    {0x61, "LEFT_SWIPE", ":Images/LeftSwipe.png", N::None},
    {0x62, "LEFT_SWIPE_HOLD", ":Images/LeftSwipeHold.png", N::None},
};

// Listed IDs are matched before any rule, so 0xF0, whose bits include all of 0xB0, is a wheel and
// not a palm case, and 0xD0, which carries the 0x90 bits, is HOLD_TAP.
const QVector<GestureTable::Entry> tableB = {
    {0x00, "NO_GESTURE", nullptr, N::None},
    {0x10, "RIGHT_SWIPE", ":Images/RightSwipe.png", N::None},
    {0x11, "RIGHT_EDGE_SWIPE", ":Images/RightEdgeSwipe.png", N::None},
    {0x12, "RIGHT_SWIPE_HOLD", ":Images/RightSwipeHold.png", N::None},
    {0x13, "RIGHT_EDGE_SWIPE_HOLD", ":Images/RightEdgeSwipeHold.png", N::None},
    {0x14, "RIGHT_DOUBLE_SWIPE", ":Images/RightDoubleSwipe.png", N::None},
    {0x15, "RIGHT_DOUBLE_EDGE_SWIPE", ":Images/RightDoubleEdgeSwipe.png", N::None},
    {0x16, "RIGHT_DOUBLE_SWIPE_HOLD", ":Images/RightDoubleSwipeHold.png", N::None},
    {0x17, "RIGHT_DOUBLE_EDGE_SWIPE_HOLD", ":Images/RightDoubleEdgeSwipeHold.png", N::None},
    {0x20, "LEFT_SWIPE", ":Images/LeftSwipe.png", N::None},
    {0x21, "LEFT_EDGE_SWIPE", ":Images/LeftEdgeSwipe.png", N::None},
    {0x22, "LEFT_SWIPE_HOLD", ":Images/LeftSwipeHold.png", N::None},
    {0x23, "LEFT_EDGE_SWIPE_HOLD", ":Images/LeftEdgeSwipeHold.png", N::None},
    {0x24, "LEFT_DOUBLE_SWIPE", ":Images/LeftDoubleSwipe.png", N::None},
    {0x25, "LEFT_DOUBLE_EDGE_SWIPE", ":Images/LeftDoubleEdgeSwipe.png", N::None},
    {0x26, "LEFT_DOUBLE_SWIPE_HOLD", ":Images/LeftDoubleSwipeHold.png", N::None},
    {0x27, "LEFT_DOUBLE_EDGE_SWIPE_HOLD", ":Images/LeftDoubleEdgeSwipeHold.png", N::None},
    {0x30, "UP_SWIPE", ":Images/UpSwipe.png", N::None},
    {0x31, "UP_EDGE_SWIPE", ":Images/UpEdgeSwipe.png", N::None},
    {0x32, "UP_SWIPE_HOLD", ":Images/UpSwipeHold.png", N::None},
    {0x33, "UP_EDGE_SWIPE_HOLD", ":Images/UpEdgeSwipeHold.png", N::None},
    {0x34, "UP_DOUBLE_SWIPE", ":Images/UpDoubleSwipe.png", N::None},
    {0x35, "UP_DOUBLE_EDGE_SWIPE", ":Images/UpDoubleEdgeSwipe.png", N::None},
    {0x36, "UP_DOUBLE_SWIPE_HOLD", ":Images/UpDoubleSwipeHold.png", N::None},
    {0x37, "UP_DOUBLE_EDGE_SWIPE_HOLD", ":Images/UpDoubleEdgeSwipeHold.png", N::None},
    {0x40, "DOWN_SWIPE", ":Images/DownSwipe.png", N::None},
    {0x41, "DOWN_EDGE_SWIPE", ":Images/DownEdgeSwipe.png", N::None},
    {0x42, "DOWN_SWIPE_HOLD", ":Images/DownSwipeHold.png", N::None},
    {0x43, "DOWN_EDGE_SWIPE_HOLD", ":Images/DownEdgeSwipeHold.png", N::None},
    {0x44, "DOWN_DOUBLE_SWIPE", ":Images/DownDoubleSwipe.png", N::None},
    {0x45, "DOWN_DOUBLE_EDGE_SWIPE", ":Images/DownDoubleEdgeSwipe.png", N::None},
    {0x46, "DOWN_DOUBLE_SWIPE_HOLD", ":Images/DownDoubleSwipeHold.png", N::None},
    {0x47, "DOWN_DOUBLE_EDGE_SWIPE_HOLD", ":Images/DownDoubleEdgeSwipeHold.png", N::None},
    {0xA8, "GESTURE_RELEASED", nullptr, N::None},
    {0xC0, "PINCH", ":Images/pinch.png", N::SignedValue},
    {0xC1, "ZOOM", ":Images/zoom.png", N::SignedValue},
    {0xD0, "HOLD_TAP", ":Images/TapHold.png", N::None},
    {0xD4, "TWO_FINGER_HOLD_TAP", ":Images/TwoFingerTapHold.png", N::None},
    {0xF0, "CLOCKWISE_WHEEL", ":Images/WheelClockwise.png", N::None},
    {0xF1, "COUNTER_CLOCKWISE_WHEEL", ":Images/WheelCounterClockwise.png", N::None},
    {0xF4, "CLOCKWISE_WHEEL_DOUBLE", ":Images/WheelClockwiseDouble.png", N::None},
    {0xF5, "COUNTER_CLOCKWISE_WHEEL_DOUBLE", ":Images/WheelCounterClockwiseDouble.png", N::None},
};

// Table B IDs outside the list, tried in this order after a custom gesture.
const GestureTable::Entry palmGesture{0xB0, "PALM_GESTURE", ":Images/PalmGesture.png", N::None};
// The ID here belongs only to the entry; the count comes from the packet's own ID.
const GestureTable::Entry tapRule{0x90, "TAP", ":Images/TapSingle.png", N::LowNibble};
const GestureTable::Entry dualTapRule{0xA0, "TAP_Dual", ":Images/TwoFingerTapSingle.png", N::LowNibble};

// Empty and static, so entries(Table::None) returns a reference that stays valid.
const QVector<GestureTable::Entry> noEntries;

// Overwrites the name but appends the picture, so a custom picture added earlier stays first and
// is drawn underneath.
void take(const GestureTable::Entry &entry, quint8 id, quint8 value, GestureTable::Result *result)
{
    result->name = QString::fromLatin1(entry.name);
    if (entry.picture)
        result->pictures.append(QString::fromLatin1(entry.picture));
    switch (entry.number) {
    case N::None:
        break;
    case N::SignedValue:
        result->hasNumber = true;
        // A value byte of 0xFE gives -2.
        result->number = qint8(value);
        break;
    case N::LowNibble:
        result->hasNumber = true;
        // Packet ID 0x93 gives a count of 3.
        result->number = id & 0x0F;
        break;
    }
}

} // namespace

GestureTable::Table GestureTable::tableForDeviceMode(int deviceMode)
{
    // A traits value outside the listed cases falls through to Table::None.
    switch (DeviceModeTraits::of(deviceMode).gestureTable) {
    case DeviceModeTraits::GestureTable::A:
        return Table::A;
    case DeviceModeTraits::GestureTable::B:
        return Table::B;
    case DeviceModeTraits::GestureTable::None:
        break;
    }
    return Table::None;
}

const QVector<GestureTable::Entry> &GestureTable::entries(Table table)
{
    switch (table) {
    case Table::A:
        return tableA;
    case Table::B:
        return tableB;
    case Table::None:
        break;
    }
    return noEntries;
}

const GestureTable::Entry *GestureTable::find(Table table, quint8 id)
{
    for (const Entry &entry : entries(table)) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

GestureTable::Result GestureTable::lookup(int deviceMode, quint8 id, quint8 value, const CustomGestureFile *custom)
{
    Result result;
    const Table table = tableForDeviceMode(deviceMode);
    // An empty Result: no name, no pictures, no number, unique false.
    if (table == Table::None)
        return result;
    if (const Entry *entry = find(table, id)) {
        take(*entry, id, value, &result);
        return result;
    }
    // In table A an unlisted ID gets a name only; the custom file is never consulted.
    if (table == Table::A) {
        result.name = QStringLiteral("UNKNOWN_GESTURE");
        return result;
    }

    // A custom gesture's picture goes underneath whatever the rules add.
    if (custom) {
        // A later rule replaces this name with its own but keeps this picture ahead of its own.
        if (const CustomGestureFile::Entry *entry = custom->find(id)) {
            result.name = entry->name;
            result.pictures.append(custom->picturePath(*entry));
        }
    }
    // Catches 0xB0 to 0xBF and unlisted IDs with the same bits set, such as 0xF2; only 0xB0 itself
    // gets the palm entry, and the others return with whatever the custom entry gave and unique
    // false.
    if ((id & 0xB0) == 0xB0) {
        if (id == 0xB0)
            take(palmGesture, id, value, &result);
        return result;
    }
    // Reached only without all of the 0xB0 bits: 0x90 to 0x9F and unlisted IDs such as 0xD1, which
    // becomes TAP with number 1.
    if ((id & 0x90) == 0x90) {
        take(tapRule, id, value, &result);
        return result;
    }
    // Catches 0xA0 to 0xAF other than the listed 0xA8, and unlisted IDs such as 0xE2, which
    // becomes TAP_Dual with number 2.
    if ((id & 0xA0) == 0xA0) {
        take(dualTapRule, id, value, &result);
        return result;
    }
    // Any other ID, such as 0x50, lands here, marked unique even when a custom entry supplied its
    // name and picture.
    result.unique = true;
    return result;
}

QStringList GestureTable::allPictures()
{
    QStringList pictures;
    const auto add = [&pictures](const Entry &entry) {
        // Duplicates are dropped and first appearances keep their order, so TapHold, listed in
        // both tables, appears once.
        if (entry.picture && !pictures.contains(QLatin1String(entry.picture)))
            pictures.append(QString::fromLatin1(entry.picture));
    };
    for (const Entry &entry : tableA)
        add(entry);
    for (const Entry &entry : tableB)
        add(entry);
    // The rule entries come last, after both tables.
    add(palmGesture);
    add(tapRule);
    add(dualTapRule);
    return pictures;
}
