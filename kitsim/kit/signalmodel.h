#pragma once

#include <QtGlobal>

namespace kitsim {

// How the controller turns the finger's bump on a channel into the signal it
// reports, with the imperfections a tuning assistant has to cope with:
//
// - an untouched level (default 10 counts), so that noise below it is not
//   cut off at 0; the touch delta is the signal above that level;
// - Gaussian noise of width sigma (default 1.5 counts), drawn afresh for
//   every millisecond of the kit's clock and every channel and rounded to
//   whole counts (floor(x + 0.5)). It is not held at a few sigma, as a real
//   sensor's is not: the span of a run grows with its length (some 5 sigma
//   over 100 samples, 7 over 3000), so a measurement that reads the noise
//   from the span is seen to depend on how long it recorded;
// - single-millisecond spikes of +80 counts, on average `spikeRate` per
//   second on each channel (default 0.05: one in 20 s);
// - one weak channel whose touch delta is scaled by a gain (default: index 2,
//   the third X channel, at 0.1, so it peaks at 20 where the others reach
//   200); index -1 means every channel is sound.
//
// The noise is a pure function of (clock ms, channel, seed): numbers hashed
// from those three, no generator state, so a deterministic clock gives the
// same signals on every run and in any order of reading.
//
// The defaults come from the kit's environment when set: KITSIM_NOISE
// (sigma), KITSIM_SPIKES (per second per channel), KITSIM_WEAK_CHANNEL
// ("index:gain" or "none"). A malformed setting is reported with qWarning
// and the built-in default used.
class SignalModel
{
public:
    static constexpr int DefaultUntouchedLevel = 10;
    static constexpr double DefaultSigma = 1.5;
    static constexpr double DefaultSpikeRate = 0.05;
    static constexpr int DefaultWeakChannel = 2;
    static constexpr double DefaultWeakGain = 0.1;
    static constexpr int SpikeCounts = 80;
    static constexpr double MaxSigma = 255.0;
    static constexpr quint32 DefaultSeed = 1;

    SignalModel();

    // The defaults above, or the environment's where it sets them.
    void restoreDefaults();

    void setSigma(double sigma);  // negative or not a number: 0; at most MaxSigma
    double sigma() const { return noiseSigma; }
    void setSpikeRate(double perSecondPerChannel);  // negative or not a number: 0
    double spikeRate() const { return spikesPerSecond; }
    // index < 0: no weak channel. The gain is at least 0.
    void setWeakChannel(int index, double gain);
    int weakChannel() const { return weakIndex; }
    double weakGain() const { return weakChannelGain; }
    void setUntouchedLevel(int counts);  // held to 0..255
    int untouchedLevel() const { return level; }
    void setSeed(quint32 seed) { noiseSeed = seed; }
    quint32 seed() const { return noiseSeed; }

    // Scale of the finger's effect on a channel (1 except on the weak one).
    double gain(int channel) const;
    // The finger's touch delta on a channel in whole counts (0..255).
    int touchDelta(double bump, int channel) const;
    // Noise and spike of a channel at instant t, in counts.
    int noise(qint64 t, int channel) const;
    // The normalized signal the controller reports (0..255).
    int signal(double bump, qint64 t, int channel) const;
    // The same without the noise (0..255): what the controller compares with
    // its touch thresholds once its repeated scans have filtered the noise
    // out.
    int filteredSignal(double bump, int channel) const;

private:
    int level = DefaultUntouchedLevel;
    double noiseSigma = DefaultSigma;
    double spikesPerSecond = DefaultSpikeRate;
    int weakIndex = DefaultWeakChannel;
    double weakChannelGain = DefaultWeakGain;
    quint32 noiseSeed = DefaultSeed;
};

}
