/*
 * Draws each channel's level, sigma and delta from the scenario at construction, then makes frames
 * of one byte per channel: untouchedFrames for the resting step, touchedFrames for the touches.
 * Both steps advance one frame counter, which is the drift's clock, so drift keeps rising from the
 * first step into the second. Every draw, the touch timings included, comes from the one seeded
 * engine, so the same seed and the same order of calls give the same bytes.
 */
#include "tests/support/channelgenerator.h"

#include <QtMath>

#include <cmath>

ChannelGenerator::ChannelGenerator(quint64 seed, const GeneratorScenario& scenario)
    : s(scenario)
    , engine(seed)
{
    truth.resize(s.channels);
    for (GeneratedChannel& c : truth) {
        // delta is derived from the drawn SNR so that trueSnr() returns it: sigma 2 and SNR 4 give
        // delta 4 * 6 * 2 = 48.
        c.sigma = s.sigmaLow + (s.sigmaHigh - s.sigmaLow) * uniform();
        const double snr = s.snrLow + (s.snrHigh - s.snrLow) * uniform();
        c.delta = snr * 6.0 * c.sigma;
        const double level = s.levelLow + (s.levelHigh - s.levelLow) * uniform();
        // With levelInSigmas set, a drawn level of 3 and a sigma of 2 give a level of 6 counts.
        c.level = s.levelInSigmas ? level * c.sigma : level;
    }
}

// mt19937_64 is fully specified and the normal deviates are made here
// (Box-Muller), so a seed gives the same channels on every library.
double ChannelGenerator::uniform()
{
    // The top 53 bits plus a half, scaled by 2^-53, so the result lies strictly inside (0, 1) and
    // log(u1) in normal() never gets zero.
    return (double(engine() >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

double ChannelGenerator::normal()
{
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

quint8 ChannelGenerator::sample(int channel, double touch)
{
    const GeneratedChannel& c = truth.at(channel);
    // The constant channel ignores drift, touch and noise: only its level, rounded and held to
    // 0..255.
    if (channel == s.constantChannel)
        return quint8(qBound(0, int(std::lround(c.level)), 255));
    // At 0.5 counts a second and 1000 frames a second, frame 2000 has drifted by 1 count.
    const double drift = s.driftPerSecond * double(frame) / s.frameRate;
    const double value = c.level + drift + touch + c.sigma * normal();
    // floor(v + 0.5) rounds halves up; the clamp makes values clip at 0 and 255 as a controller's
    // bytes do.
    return quint8(qBound(0.0, std::floor(value + 0.5), 255.0));
}

QVector<QByteArray> ChannelGenerator::untouchedFrames()
{
    QVector<QByteArray> frames;
    frames.reserve(s.untouchedFrames);
    for (int i = 0; i < s.untouchedFrames; ++i, ++frame) {
        QByteArray f(s.channels, 0);
        for (int k = 0; k < s.channels; ++k) {
            // With 300 untouched frames the resting finger is present from frame 150 on.
            const bool resting = k == s.restingFingerChannel && i >= s.untouchedFrames / 2;
            f[k] = char(sample(k, resting ? s.restingShare * truth.at(k).delta : 0.0));
        }
        frames << f;
    }
    return frames;
}

QVector<QByteArray> ChannelGenerator::touchedFrames()
{
    QVector<QByteArray> frames;
    for (int touched = 0; touched < s.channels; ++touched) {
        // A finger rises and falls over a few frames, as a hand moves.
        const int rise = 5 + int(uniform() * 16.0);
        const int fall = 5 + int(uniform() * 16.0);
        // The burst starts somewhere in the plateau; it needs plateauFrames of at least
        // burstFrames.
        const int burstAt = rise + int(uniform() * (s.plateauFrames - s.burstFrames));
        // The firmer part: a third to two thirds of the plateau, somewhere in it.
        const int firmLength = int(s.plateauFrames * (1.0 + uniform()) / 3.0);
        const int firmFrom = rise + int(uniform() * (s.plateauFrames - firmLength));
        const int length = s.gapFrames + rise + s.plateauFrames + fall;
        for (int i = 0; i < length; ++i, ++frame) {
            const int j = i - s.gapFrames;  // frames since the finger came
            double share = 0.0;
            // A 5-frame rise gives shares 1/6 to 5/6, so full share is reached only in the
            // plateau.
            if (j >= 0 && j < rise)
                share = double(j + 1) / (rise + 1);
            else if (j >= rise && j < rise + s.plateauFrames)
                share = 1.0;
            else if (j >= rise + s.plateauFrames)
                share = double(rise + s.plateauFrames + fall - j) / (fall + 1);
            if (s.firmerPress > 0.0 && j >= firmFrom && j < firmFrom + firmLength)
                share *= 1.0 + s.firmerPress;
            const bool burst = s.burstCounts != 0 && j >= burstAt && j < burstAt + s.burstFrames;
            QByteArray f(s.channels, 0);
            for (int k = 0; k < s.channels; ++k) {
                // Only the touched channel and its direct neighbours see the finger, each as a
                // share of its own delta.
                const double coupling = k == touched ? 1.0 : qAbs(k - touched) == 1 ? s.neighbourShare : 0.0;
                double touch = share * coupling * truth.at(k).delta;
                // The burst adds to every channel, coupled or not.
                if (burst)
                    touch += s.burstCounts;
                f[k] = char(sample(k, touch));
            }
            frames << f;
        }
    }
    // The finger gone at the end, as it was before each touch.
    for (int i = 0; i < s.gapFrames; ++i, ++frame) {
        QByteArray f(s.channels, 0);
        for (int k = 0; k < s.channels; ++k)
            f[k] = char(sample(k, 0.0));
        frames << f;
    }
    return frames;
}
