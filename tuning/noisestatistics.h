#pragma once

#include <QString>

#include "tuning/channelhistogram.h"
#include "tuning/channelresult.h"

// The statistics of the measurement, free of any widget or link so that they
// can be checked on fixed sample sets.
//
// Noise: mean, standard deviation and peak-to-peak of the untouched samples.
// A spike is a sample further from the channel's median than six robust
// standard deviations (1.4826 times the median absolute deviation, which
// never collapses to 0, see ChannelHistogram), and never closer than
// SpikeFloor counts, so that a quiet channel's ordinary one-count steps are
// never called spikes. Up to UntouchedNoise::MaxSpikePercent of the samples,
// spikes are set aside from the noise figures; above it they are noise, and
// the channel fails. A noise figure needs UntouchedNoise::MinimumSamples.
//
// Signal: mean touched level - mean untouched level. The touched level is
// the mean of the channel's three-sample medians while it is touched: above
// its untouched band (the noise maximum) and at least half-way from its
// untouched mean to its highest level, so that a finger on a neighbouring
// channel, the edges of a touch and a single spike do not count.
//
// Signal to noise: the signal over the peak-to-peak noise, the conservative
// definition; the noise is taken as at least one count, the resolution of
// the signal.
class NoiseStatistics
{
public:
    static constexpr int SpikeFloor = 8;
    static constexpr double SpikeSpreads = 6.0;
    static constexpr double DefaultMinimumSnr = 5.0;

    static UntouchedNoise untouched(const ChannelHistogram& histogram);
    // touched: the channel's three-sample medians over the touched step.
    static ChannelResult evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise,
                                  const ChannelHistogram& touched, double minimumSnr);
    // "pass", "SNR below 5.0", "no touch seen", "too few samples",
    // "spike rate above 1.0 %".
    static QString verdictText(const ChannelResult& result, double minimumSnr);
    // "0.3 %"
    static QString percent(double rate);
    // The channel's spike rate in tenths of a percent, rounded up, so that a
    // rate above the limit never shows as the limit itself.
    static QString spikeRateText(const UntouchedNoise& noise);
    // The SNR cut (not rounded) to the decimals shown, so that a channel
    // failing a minimum of 5.0 never shows "5.0".
    static QString snrText(double snr, int decimals = 1);
};
