#pragma once

#include <QString>
#include <QtGlobal>

// The noise of one channel with no finger on the pad. A sample that stands
// far out of the channel's own spread is a spike. Spikes are rare by nature:
// as long as they are at most MaxSpikePercent of the samples, they are counted
// and kept out of the noise figures (one stray sample says nothing about the
// band a channel's noise fills); more often than that they are part of the
// noise and stay in every figure, and the channel fails.
struct UntouchedNoise
{
    static constexpr quint64 MinimumSamples = 100;  // fewer give no noise figure
    static constexpr quint64 MaxSpikePercent = 1;

    quint64 samples = 0;  // every untouched sample of the channel
    quint64 spikes = 0;   // of them, the samples standing out as spikes
    bool spikesSetAside = true;  // false: too many spikes, the figures include them
    double mean = 0.0;
    double standardDeviation = 0.0;  // sample standard deviation (n - 1)
    int minimum = 0;
    int maximum = 0;
    int peakToPeak = 0;
    int highest = 0;  // highest untouched sample, spikes included

    bool valid() const { return samples >= MinimumSamples; }
    bool tooManySpikes() const { return spikes * 100 > MaxSpikePercent * samples; }
};

// One channel's line of the measurement result.
struct ChannelResult
{
    enum class Verdict { Pass, LowSnr, NoTouch, TooFewSamples, SpikeRate };

    QString name;          // "X1".."X22", "Y1".."Y22"
    bool xAxis = true;
    UntouchedNoise noise;
    // The touched step, through a three-sample median: the highest level
    // (-1: no frame seen), and the samples taken as touched with their mean.
    int touchPeak = -1;
    quint64 touchSamples = 0;
    double touchLevel = -1.0;  // mean level while touched; -1: not touched
    double delta = 0.0;        // touchLevel - untouched mean
    double snr = 0.0;          // delta / peak-to-peak noise (at least one count)
    Verdict verdict = Verdict::TooFewSamples;

    bool passes() const { return verdict == Verdict::Pass; }
    // A touch that never left the untouched band is no touch at all.
    bool touchSeen() const { return touchSamples > 0 && delta > qMax(1, noise.peakToPeak); }
};
