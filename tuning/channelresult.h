#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The noise of one channel with no finger on the pad. A sample that stands
// far out of the channel's own spread is a spike. Spikes are rare by nature:
// as long as they are at most MaxSpikePercent of the samples, they are counted
// and kept out of the noise figures (one stray sample says nothing about the
// band a channel's noise fills); more often than that they are part of the
// noise and stay in every figure, and the channel fails.
//
// The noise figure is sigma, the standard deviation of the noise, which does
// not depend on how long the step was recorded (the span of the samples
// does: some 5 sigma over 100 samples, 7 over 3000). The peak-to-peak figure
// is given on a fixed basis, 6 sigma, whatever the length.
struct UntouchedNoise
{
    static constexpr quint64 MinimumSamples = 100;  // fewer give no noise figure
    static constexpr quint64 MaxSpikePercent = 1;
    // Below this the noise is finer than the byte shows: 6 sigma is then
    // taken as one count, the signal's resolution.
    static constexpr double SigmaFloor = 1.0 / 6.0;

    quint64 samples = 0;  // every untouched sample of the channel
    quint64 spikes = 0;   // of them, the samples standing out as spikes
    bool spikesSetAside = true;  // false: too many spikes, the figures include them
    double mean = 0.0;    // the samples' own mean (a level clipped at 0 lifts it)
    // The untouched level and the noise's standard deviation of the Gaussian
    // the samples were drawn from: fitted to the counts of each byte value
    // (rounding and clipping at 0 and 255 taken into account), the baseline
    // drift over the step taken out. standardDeviation is at least SigmaFloor.
    double level = 0.0;
    double standardDeviation = 0.0;
    double sigmaRelativeError = 0.0;  // standard error of standardDeviation over itself
    int minimum = 0;      // span of the samples (spikes set aside): grows with the length
    int maximum = 0;
    int highest = 0;      // highest untouched sample, spikes included
    quint64 atZero = 0;   // samples at 0 and at 255: the signal is clipped there
    quint64 atFull = 0;
    bool constant = false;     // every sample the same value
    bool fingerSeen = false;   // the level stepped during the step, as under a finger
    double fingerStep = 0.0;   // the largest such step of 16-frame means, counts
    double driftPerSecond = 0.0;  // slope of the untouched level over the step
    double driftError = 0.0;      // its standard error

    bool valid() const { return samples >= MinimumSamples; }
    bool tooManySpikes() const { return spikes * 100 > MaxSpikePercent * samples; }
    double peakToPeak() const { return 6.0 * standardDeviation; }
};

// One channel's line of the measurement result.
struct ChannelResult
{
    enum class Verdict { Pass, LowSnr, NoTouch, TooFewSamples, SpikeRate, RecordLonger, FingerUntouched };

    // Per-channel warnings beside the verdict.
    enum Flag {
        ClippedAtZero = 0x01,    // untouched samples at 0: the level sits too low for its noise
        SaturatedAtFull = 0x02,  // samples at 255: the touch (or the level) is cut off
        FingerWhileUntouched = 0x04,
        ConstantChannel = 0x08,  // one value all through the untouched step
        Drift = 0x10,            // the untouched level moves faster than DriftLimitPerMinute
    };
    static constexpr double DriftLimitPerMinute = 6.0;

    QString name;          // "X1".."X22", "Y1".."Y22"
    bool xAxis = true;
    UntouchedNoise noise;
    // The touched step, in 16-frame blocks: the blocks where the channel was
    // clearly touched (steady, and at least half-way to its firmest touch),
    // their frames, and the spread of their levels.
    int touchPeak = -1;          // highest touched level (a block's mean), -1: none seen
    quint64 touchSamples = 0;    // frames in the touched blocks
    double touchLevel = -1.0;    // level of the weakest touch; -1: not touched
    double touchLow = 0.0;       // the touched blocks' levels, 10th and 90th percentile
    double touchHigh = 0.0;
    double delta = 0.0;          // the weakest touch above the untouched level, drift corrected
    double snr = 0.0;            // delta / (6 x standard deviation)
    double snrError = 0.0;       // standard error of snr
    double driftPerMinute = 0.0; // untouched level's drift over both steps, counts per minute
    quint64 framesToDecide = 0;  // RecordLonger: untouched frames that would decide it
    int flags = 0;
    Verdict verdict = Verdict::TooFewSamples;

    bool passes() const { return verdict == Verdict::Pass; }
    bool hasFlag(Flag flag) const { return (flags & flag) != 0; }
    // A touch that never left the untouched band (6 sigma) is no touch at all.
    bool touchSeen() const { return touchSamples > 0 && delta > qMax(1.0, noise.peakToPeak()); }
};
