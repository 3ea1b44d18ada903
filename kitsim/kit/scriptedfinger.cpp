/*
 * Parses the fault settings and plays the scripted finger as a function of clock time alone.
 * sample folds t into one cycle, picks the phase the time falls in and places one or two touches.
 * It then adds jitter from gaussian, which hashes (t, stream) instead of keeping a generator, so
 * repeated or out-of-order calls give the same sample.
 */
#include "kitsim/kit/scriptedfinger.h"

#include <QList>

#include <cmath>

namespace kitsim {

namespace {

// A standard normal value that is a pure function of (t, stream): two hashed
// uniforms through Box-Muller, so the same clock gives the same jitter.
double gaussian(qint64 t, int stream)
{
    const auto uniform = [](quint64 x) {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        x ^= x >> 31;
        // The top 53 bits plus a half step give a value strictly between 0 and 1, so the logarithm
        // below stays finite.
        return (double(x >> 11) + 0.5) / double(1ull << 53);
    };
    // Streams 0 to 3 give keys t*8 to t*8+7 with no overlap: stream 1 at t 2 uses keys 18 and 19.
    const quint64 key = quint64(t) * 8 + quint64(stream) * 2;
    const double u1 = uniform(key);
    const double u2 = uniform(key + 1);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.14159265358979323846 * u2);
}

}

bool ScriptedFinger::parse(const QByteArray& text, Settings& settings, QString& error)
{
    // Works on a copy so that a failed parse leaves the caller's settings as they were. A later
    // repeat of a key overrides an earlier one.
    Settings parsed = settings;
    for (const QByteArray& item : text.split(',')) {
        const QByteArray entry = item.trimmed();
        if (entry.isEmpty())
            continue;
        const int equals = entry.indexOf('=');
        const QByteArray key = entry.left(equals).trimmed();
        // An entry without '=' gets an empty value, which fails the number test below.
        const QByteArray value = equals < 0 ? QByteArray() : entry.mid(equals + 1).trimmed();
        bool ok = false;
        const double number = value.toDouble(&ok);
        // Checked before the number test, since none is not a number.
        if (key == "ghost" && value == "none") {
            parsed.ghostSeconds = -1;
            continue;
        }
        if (!ok || number < 0) {
            error = QStringLiteral("'%1' is not key=number (jitter, sagitta, merge, ghost)").arg(QString::fromLatin1(entry));
            return false;
        }
        if (key == "jitter")
            parsed.jitter = number;
        else if (key == "sagitta")
            parsed.sagitta = number;
        else if (key == "merge")
            parsed.merge = number;
        else if (key == "ghost")
            parsed.ghostSeconds = number;
        else {
            error = QStringLiteral("unknown setting '%1' (jitter, sagitta, merge, ghost)").arg(QString::fromLatin1(key));
            return false;
        }
    }
    settings = parsed;
    return true;
}

FingerSample ScriptedFinger::sample(qint64 t) const
{
    // Folds negative times into range too: t -1 gives c 79999.
    const qint64 c = ((t % CycleMs) + CycleMs) % CycleMs;
    FingerSample s;
    const auto jittered = [&](double& x, double& y, int finger) {
        x += settings.jitter * gaussian(t, finger * 2);
        y += settings.jitter * gaussian(t, finger * 2 + 1);
    };
    if (c >= 500 && c < 4500) {
        s.touch1 = true;
        s.x1 = 0.5;
        s.y1 = 0.5;
    } else if (c >= 5500 && c < 9500) {
        // v runs from -1 at c 5500 (x 0.2, y 0.5), through 0 at c 7500 where the bow is deepest at
        // y 0.5 + sagitta, to just under 1.
        const double v = (c - 5500) / 2000.0 - 1.0;
        s.touch1 = true;
        s.x1 = 0.5 + 0.3 * v;
        s.y1 = 0.5 + settings.sagitta * (1 - v * v);
    } else if (c >= 10500 && c < 16500) {
        // The gap shrinks from 0.4 at c 10500 to 0 at c 15500 and stays 0 after that. With merge
        // 0.08 the two touches become one from just past c 14500.
        const double gap = std::max(0.0, 0.4 * (1.0 - (c - 10500) / 5000.0));
        s.touch1 = true;
        s.y1 = s.y2 = 0.5;
        if (gap >= settings.merge) {
            s.touch2 = true;
            s.x1 = 0.5 - gap / 2;
            s.x2 = 0.5 + gap / 2;
        } else {
            s.x1 = 0.5;
        }
    } else if (settings.ghostSeconds >= 0) {
        // ghost 30 places the touch at c 48000 to 48019; a start at or past QuietToMs gives no
        // touch.
        const qint64 ghost = QuietFromMs + qint64(std::llround(settings.ghostSeconds * 1000));
        if (ghost < QuietToMs && c >= ghost && c < ghost + 20) {
            s.touch1 = true;
            s.x1 = 0.7;
            s.y1 = 0.3;
        }
    }
    if (s.touch1)
        jittered(s.x1, s.y1, 0);
    if (s.touch2)
        jittered(s.x2, s.y2, 1);
    // Approach is 1 while any finger touches and 0.25 otherwise.
    s.approach = s.touch1 || s.touch2 ? 1.0 : 0.25;
    return s;
}

}
