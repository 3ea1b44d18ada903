#pragma once

#include <QString>
#include <QtGlobal>

// The noise of one channel with no finger on the pad. Samples that stand
// far out of the channel's own spread (an isolated spike) are counted, not
// taken into the noise: one stray sample says nothing about the band a
// threshold has to clear, while the spike count still shows on the result.
struct UntouchedNoise
{
    quint64 samples = 0;  // samples the figures below are taken from
    quint64 spikes = 0;   // samples left out as spikes
    double mean = 0.0;
    double standardDeviation = 0.0;  // sample standard deviation (n - 1)
    int minimum = 0;
    int maximum = 0;
    int peakToPeak = 0;

    bool valid() const { return samples >= 2; }
};

// One channel's line of the measurement result.
struct ChannelResult
{
    enum class Verdict { Pass, LowSnr, NoTouch, TooFewSamples };

    QString name;          // "X1".."X22", "Y1".."Y22"
    bool xAxis = true;
    UntouchedNoise noise;
    int touchLevel = -1;   // highest filtered level while touched; -1: no frame seen
    double delta = 0.0;    // touchLevel - untouched mean
    double snr = 0.0;      // delta / peak-to-peak noise (at least one count)
    Verdict verdict = Verdict::TooFewSamples;

    bool passes() const { return verdict == Verdict::Pass; }
};
