#include "kitsim/kit/finger.h"

#include <cmath>

namespace kitsim {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr qint64 RepeatMs = 100; // wheel and pinch report every 100 ms

// The routine, in milliseconds within one cycle.
constexpr qint64 PathEnd = 3000;
constexpr qint64 TapLength = 80, TapGap = 100;
constexpr qint64 SingleTap = 3500, DoubleTap = 4000, TripleTap = 4700;
constexpr qint64 TwoFingerTap = 5600, TwoFingerDoubleTap = 6100;
constexpr qint64 HoldStart = 6800, TwoFingerHoldStart = 8000, HoldLength = 800;
constexpr qint64 SwipeStart = 9300, SwipeSlot = 900, SwipeLength = 350, SwipeHoldLength = 400;
constexpr int SwipeCount = 32;
constexpr qint64 WheelStart = 38500, WheelLength = 2000, WheelPause = 300;
constexpr qint64 PinchStart = 49300, PinchTurn = 50300, PinchEnd = 51300;
constexpr qint64 PalmStart = 47900, PalmEnd = 48900;

// Swipe directions in the order right, left, towards smaller Y, towards
// larger Y: a unit step and the set-A and set-B base codes. Set B adds 1 for
// an edge start, 2 for a hold at the end and 4 for two fingers. The set-A
// firmwares show Y growing downwards, so a move towards smaller Y is up for
// them; the set-B firmwares show it growing upwards (modes 1 and 4 count it
// from the other edge, modes 5 and 6 draw it upwards), so there it is down.
struct Direction
{
    double dx, dy;
    quint8 codeA, holdCodeA, codeB;
};
constexpr Direction directions[4] = {
    {1, 0, 0x41, 0x42, 0x10},
    {-1, 0, 0x61, 0x62, 0x20},
    {0, -1, 0x51, 0x52, 0x40},
    {0, 1, 0x31, 0x32, 0x30},
};

// Variant bits of a swipe slot, in the order they are played.
constexpr int Edge = 1, Hold = 2, Double = 4;

double lerp(double a, double b, double f) { return a + (b - a) * f; }

bool within(qint64 c, qint64 start, qint64 length) { return c >= start && c < start + length; }

// Touches of a tap sequence: count taps of TapLength with TapGap between.
bool tapping(qint64 c, qint64 start, int count)
{
    for (int k = 0; k < count; ++k) {
        if (within(c, start + k * (TapLength + TapGap), TapLength))
            return true;
    }
    return false;
}

qint64 tapsEnd(qint64 start, int count) { return start + count * TapLength + (count - 1) * TapGap; }

// Wheels are set-B gestures, seen on screens where Y grows upwards: a turn
// clockwise there is a turn of falling angle in the pad's own coordinates.
struct Wheel
{
    qint64 start;
    bool clockwise;
    bool twoFingers;
    quint8 code;
};
constexpr Wheel wheels[4] = {
    {WheelStart, true, false, 0xF0},
    {WheelStart + (WheelLength + WheelPause), false, false, 0xF1},
    {WheelStart + 2 * (WheelLength + WheelPause), true, true, 0xF4},
    {WheelStart + 3 * (WheelLength + WheelPause), false, true, 0xF5},
};

// Where a swipe slot's fingers are, f from 0 (start) to 1 (end of the move).
void swipeFingers(int slot, double f, FingerSample* s)
{
    const Direction& d = directions[slot / 8];
    const int variant = slot % 8;
    // From the pad's edge (inside the controller's edge band) or from well
    // inside it, across most of the pad.
    const double from = (variant & Edge) ? 0.01 : 0.2;
    const double to = (variant & Edge) ? 0.7 : 0.8;
    const double along = lerp(from, to, f);
    // Position along the direction of travel, mirrored for left and up.
    const double a = (d.dx + d.dy) > 0 ? along : 1.0 - along;
    const double across[2] = {(variant & Double) ? 0.38 : 0.5, 0.62};
    s->touch1 = true;
    s->touch2 = (variant & Double) != 0;
    if (d.dx != 0) {
        s->x1 = s->x2 = a;
        s->y1 = across[0];
        s->y2 = across[1];
    } else {
        s->y1 = s->y2 = a;
        s->x1 = across[0];
        s->x2 = across[1];
    }
}

}

FingerSample Finger::sample(qint64 t) const
{
    const qint64 c = ((t % CycleMs) + CycleMs) % CycleMs;
    FingerSample s;
    if (c < PathEnd) {
        const double u = double(c) / 1000.0;
        s.touch1 = true;
        s.x1 = 0.5 + 0.35 * std::sin(2 * Pi * u / 1.5);
        s.y1 = 0.5 + 0.3 * std::sin(2 * Pi * u + Pi / 4);
    } else if (tapping(c, SingleTap, 1)) {
        s.touch1 = true;
        s.x1 = 0.3;
        s.y1 = 0.4;
    } else if (tapping(c, DoubleTap, 2)) {
        s.touch1 = true;
        s.x1 = 0.7;
        s.y1 = 0.6;
    } else if (tapping(c, TripleTap, 3)) {
        s.touch1 = true;
        s.x1 = 0.5;
        s.y1 = 0.3;
    } else if (tapping(c, TwoFingerTap, 1) || tapping(c, TwoFingerDoubleTap, 2)) {
        s.touch1 = s.touch2 = true;
        s.x1 = 0.4;
        s.x2 = 0.6;
        s.y1 = s.y2 = 0.5;
    } else if (within(c, HoldStart, HoldLength)) {
        s.touch1 = true;
        s.x1 = 0.4;
        s.y1 = 0.3;
    } else if (within(c, TwoFingerHoldStart, HoldLength)) {
        s.touch1 = s.touch2 = true;
        s.x1 = 0.35;
        s.x2 = 0.55;
        s.y1 = s.y2 = 0.6;
    } else if (within(c, SwipeStart, SwipeCount * SwipeSlot)) {
        const int slot = int((c - SwipeStart) / SwipeSlot);
        const qint64 in = (c - SwipeStart) % SwipeSlot;
        const bool hold = (slot % 8) & Hold;
        if (in < SwipeLength)
            swipeFingers(slot, double(in) / SwipeLength, &s);
        else if (hold && in < SwipeLength + SwipeHoldLength)
            swipeFingers(slot, 1.0, &s); // resting where the swipe ended
    } else if (c >= WheelStart && c < WheelStart + 4 * (WheelLength + WheelPause)) {
        const int k = int((c - WheelStart) / (WheelLength + WheelPause));
        const qint64 in = c - wheels[k].start;
        if (in < WheelLength) {
            // two turns; clockwise with Y growing upwards is a falling angle
            const double turn = 2 * Pi * 2 * double(in) / double(WheelLength);
            const double a = wheels[k].clockwise ? -turn : turn;
            s.touch1 = true;
            s.x1 = 0.5 + 0.3 * std::cos(a);
            s.y1 = 0.5 + 0.3 * std::sin(a);
            if (wheels[k].twoFingers) {
                s.touch2 = true;
                s.x2 = 0.5 + 0.3 * std::cos(a + Pi);
                s.y2 = 0.5 + 0.3 * std::sin(a + Pi);
            }
        }
    } else if (c >= PalmStart && c < PalmEnd) {
        // A hand laid flat: the report holds the two outermost contacts.
        s.touch1 = s.touch2 = true;
        s.x1 = 0.2;
        s.y1 = 0.35;
        s.x2 = 0.8;
        s.y2 = 0.7;
    } else if (c >= PinchStart && c < PinchEnd) {
        // fingers come together, then move apart again
        const double f = c < PinchTurn ? double(c - PinchStart) / (PinchTurn - PinchStart)
                                       : 1.0 - double(c - PinchTurn) / (PinchEnd - PinchTurn);
        const double half = lerp(0.3, 0.08, f);
        s.touch1 = s.touch2 = true;
        s.x1 = 0.5 - half;
        s.y1 = 0.5 - half * 0.5;
        s.x2 = 0.5 + half;
        s.y2 = 0.5 + half * 0.5;
    }
    // A hand hovers near the pad between touches.
    s.approach = (s.touch1 || s.touch2) ? 1.0 : 0.25;
    return s;
}

QList<GestureEvent> Finger::events(qint64 from, qint64 to, bool codeSetB) const
{
    QList<GestureEvent> out;
    if (to <= from)
        return out;
    if (to - from > CycleMs)
        from = to - CycleMs; // nobody looks further back than one cycle

    auto emitIn = [&](qint64 base, qint64 at, quint8 id, quint8 value) {
        const qint64 t = base + at;
        if (t > from && t <= to)
            out.append(GestureEvent{t, id, value});
    };
    const qint64 firstCycle = (from >= 0 ? from / CycleMs : -1) * CycleMs;
    for (qint64 base = firstCycle; base <= to; base += CycleMs) {
        // Taps: set B counts them in the low nibble (0x9n one finger, 0xAn two).
        emitIn(base, tapsEnd(SingleTap, 1), codeSetB ? 0x91 : 0x10, 0);
        emitIn(base, tapsEnd(DoubleTap, 2), codeSetB ? 0x92 : 0x20, 0);
        if (codeSetB) {
            emitIn(base, tapsEnd(TripleTap, 3), 0x93, 0);
            emitIn(base, tapsEnd(TwoFingerTap, 1), 0xA1, 0);
            emitIn(base, tapsEnd(TwoFingerDoubleTap, 2), 0xA2, 0);
        }
        emitIn(base, HoldStart + HoldLength, codeSetB ? 0xD0 : 0x11, 0);
        if (codeSetB)
            emitIn(base, TwoFingerHoldStart + HoldLength, 0xD4, 0);

        for (int slot = 0; slot < SwipeCount; ++slot) {
            const Direction& d = directions[slot / 8];
            const int variant = slot % 8;
            const bool hold = variant & Hold;
            const qint64 at = SwipeStart + slot * SwipeSlot + SwipeLength + (hold ? SwipeHoldLength : 0);
            if (codeSetB)
                emitIn(base, at, quint8(d.codeB + variant), 0);
            else if (!(variant & Double)) // set A knows one finger, no edges
                emitIn(base, at, hold ? d.holdCodeA : d.codeA, 0);
        }

        if (codeSetB) {
            // The wheel position climbs over two turns clockwise and falls
            // counter-clockwise.
            for (const Wheel& w : wheels) {
                for (qint64 in = RepeatMs; in < WheelLength; in += RepeatMs) {
                    const int climb = int(in * 255 / WheelLength);
                    emitIn(base, w.start + in, w.code, quint8(w.clockwise ? climb : 255 - climb));
                }
            }
            emitIn(base, PalmEnd, 0xB0, 0);
            for (qint64 at = PinchStart + RepeatMs; at < PinchEnd; at += RepeatMs) {
                const bool pinch = at < PinchTurn;
                const int amount = int((pinch ? at - PinchStart : at - PinchTurn) / RepeatMs);
                emitIn(base, at, pinch ? 0xC0 : 0xC1, quint8(qint8(pinch ? -amount : amount)));
            }
        }
    }
    return out;
}

}
