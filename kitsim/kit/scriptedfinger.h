#pragma once

#include <QByteArray>
#include <QString>

#include "kitsim/kit/finger.h"

namespace kitsim {

// Fingers that play the touch quality test with known faults, so that the
// guided test can be run end to end against the kit and its figures checked
// against the truth: a resting finger with Gaussian jitter, a stroke bowed by
// a sagitta, two fingers converging until they merge at a set distance, and
// a sixty-second stretch without a touch broken by one ghost touch. A pure
// function of time over a CycleMs cycle:
//
//   0.5 s to 4.5 s    one finger resting at the centre
//   5.5 s to 9.5 s    a stroke from x 0.2 to 0.8 across the middle,
//                     bowed: y = 0.5 + sagitta (1 - v^2), v from -1 to 1
//   10.5 s to 16.5 s  two fingers from x 0.3 and 0.7 converging in 5 s;
//                     closer than the merge distance they read as one,
//                     which stays at their middle
//   18 s to 78 s      no touch, but for a 20 ms touch `ghost` s into it
//
// Positions are fractions of full scale, as FingerSample's; the jitter is
// added to every position on each axis (sigma as a fraction of full scale).
class ScriptedFinger
{
public:
    static constexpr qint64 CycleMs = 80000;
    static constexpr qint64 QuietFromMs = 18000;
    static constexpr qint64 QuietToMs = 78000;

    struct Settings
    {
        double jitter = 0.0005;   // sigma, of full scale
        double sagitta = 0.004;   // of full scale
        double merge = 0.08;      // of full scale
        double ghostSeconds = 30; // into the quiet stretch; < 0: no ghost
    };

    ScriptedFinger() = default;
    explicit ScriptedFinger(const Settings& settings) : settings(settings) {}

    // "jitter=0.0005,sagitta=0.004,merge=0.08,ghost=30" (any of them, in
    // any order; ghost=none for no ghost touch). False with the reason for
    // anything else; the settings are then unchanged.
    static bool parse(const QByteArray& text, Settings& settings, QString& error);

    const Settings& current() const { return settings; }
    FingerSample sample(qint64 t) const;

private:
    Settings settings;
};

}
