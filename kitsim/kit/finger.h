#pragma once

#include <QList>
#include <QtGlobal>

namespace kitsim {

// Where the synthetic fingers are at one instant, as fractions (0..1) of the
// pad's full scale, and how close a hand is (approach, 0..1).
struct FingerSample
{
    bool touch1 = false;
    double x1 = 0.5;
    double y1 = 0.5;
    bool touch2 = false;
    double x2 = 0.5;
    double y2 = 0.5;
    double approach = 0.0;
};

// A gesture the controller recognises at instant t.
struct GestureEvent
{
    qint64 t;
    quint8 id;
    quint8 value;
};

// Fingers that play a fixed 52-second routine over and over, so that every
// gesture the firmwares know can be seen: a free path; taps of one and two
// fingers, once, twice and three times; holds of one and two fingers; the
// four swipe directions each plain, from the edge, ending in a hold and with
// two fingers (and every mix of those); wheels both ways with one and two
// fingers; pinch and zoom; a palm. The routine is a pure function of time,
// so the same clock gives the same touches.
//
// Gesture codes come in two sets: set A (firmwares of device modes 0 and 7,
// which know one-finger taps, swipes and holds only) and set B (device modes
// 1, 4, 5, 6). A set-A firmware sees the same fingers and reports what it
// knows of them.
class Finger
{
public:
    static constexpr qint64 CycleMs = 52000;

    FingerSample sample(qint64 t) const;
    // Gestures recognised in the interval (from, to].
    QList<GestureEvent> events(qint64 from, qint64 to, bool codeSetB) const;
};

}
