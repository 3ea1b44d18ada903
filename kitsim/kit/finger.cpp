#include "kitsim/kit/finger.h"

#include <cmath>

namespace kitsim {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The routine, in milliseconds within one cycle.
constexpr qint64 PathEnd = 3000;
constexpr qint64 TapStart = 3500, TapEnd = 3580;
constexpr qint64 DoubleTapFirst = 4000, DoubleTapGap = 4080, DoubleTapSecond = 4180, DoubleTapEnd = 4260;
constexpr qint64 SwipeStart = 4800, SwipeLength = 350, SwipePitch = 600;
constexpr qint64 WheelStart = 7500, WheelEnd = 10000;
constexpr qint64 PinchStart = 10500, PinchTurn = 11500, PinchEnd = 12500;
constexpr qint64 HoldStart = 13000, HoldEnd = 13800;
constexpr qint64 RepeatMs = 100; // wheel and pinch report every 100 ms

struct Swipe
{
    double fromX, fromY, toX, toY;
    quint8 codeA, codeB;
};
// right, left, up (towards smaller Y), down
constexpr Swipe swipes[4] = {
    {0.2, 0.5, 0.8, 0.5, 0x41, 0x10},
    {0.8, 0.5, 0.2, 0.5, 0x61, 0x20},
    {0.5, 0.8, 0.5, 0.2, 0x51, 0x30},
    {0.5, 0.2, 0.5, 0.8, 0x31, 0x40},
};

double lerp(double a, double b, double f) { return a + (b - a) * f; }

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
    } else if (c >= TapStart && c < TapEnd) {
        s.touch1 = true;
        s.x1 = 0.3;
        s.y1 = 0.4;
    } else if ((c >= DoubleTapFirst && c < DoubleTapGap) || (c >= DoubleTapSecond && c < DoubleTapEnd)) {
        s.touch1 = true;
        s.x1 = 0.7;
        s.y1 = 0.6;
    } else if (c >= SwipeStart && c < SwipeStart + 4 * SwipePitch) {
        const qint64 k = (c - SwipeStart) / SwipePitch;
        const qint64 in = (c - SwipeStart) % SwipePitch;
        if (in < SwipeLength) {
            const Swipe& w = swipes[k];
            const double f = double(in) / SwipeLength;
            s.touch1 = true;
            s.x1 = lerp(w.fromX, w.toX, f);
            s.y1 = lerp(w.fromY, w.toY, f);
        }
    } else if (c >= WheelStart && c < WheelEnd) {
        // two turns, clockwise on a screen whose Y grows downwards
        const double a = 2 * Pi * 2 * double(c - WheelStart) / double(WheelEnd - WheelStart);
        s.touch1 = true;
        s.x1 = 0.5 + 0.3 * std::cos(a);
        s.y1 = 0.5 + 0.3 * std::sin(a);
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
    } else if (c >= HoldStart && c < HoldEnd) {
        s.touch1 = true;
        s.x1 = 0.4;
        s.y1 = 0.3;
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
        emitIn(base, TapEnd, codeSetB ? 0x91 : 0x10, 0);
        emitIn(base, DoubleTapEnd, codeSetB ? 0x92 : 0x20, 0);
        for (int k = 0; k < 4; ++k)
            emitIn(base, SwipeStart + k * SwipePitch + SwipeLength, codeSetB ? swipes[k].codeB : swipes[k].codeA, 0);
        if (codeSetB) {
            // wheel position climbs over the two turns
            for (qint64 at = WheelStart + RepeatMs; at < WheelEnd; at += RepeatMs)
                emitIn(base, at, 0xF0, quint8((at - WheelStart) * 255 / (WheelEnd - WheelStart)));
            for (qint64 at = PinchStart + RepeatMs; at < PinchEnd; at += RepeatMs) {
                const bool pinch = at < PinchTurn;
                const int amount = int((pinch ? at - PinchStart : at - PinchTurn) / RepeatMs);
                emitIn(base, at, pinch ? 0xC0 : 0xC1, quint8(qint8(pinch ? -amount : amount)));
            }
        }
        emitIn(base, HoldEnd, codeSetB ? 0xD0 : 0x11, 0);
    }
    return out;
}

}
