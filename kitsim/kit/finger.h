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

// A finger that plays a fixed 14-second routine over and over: a path, a tap,
// a double tap, four swipes, a wheel, a pinch and zoom, and a held tap. The
// routine is a pure function of time, so the same clock gives the same touches.
// Gesture codes come in two sets: set A (firmwares of device modes 0 and 7,
// which know taps, swipes and holds only) and set B (device modes 1, 4, 5, 6).
class Finger
{
public:
    static constexpr qint64 CycleMs = 14000;

    FingerSample sample(qint64 t) const;
    // Gestures recognised in the interval (from, to].
    QList<GestureEvent> events(qint64 from, qint64 to, bool codeSetB) const;
};

}
