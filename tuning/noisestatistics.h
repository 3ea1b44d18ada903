#pragma once

#include <QString>

#include "tuning/baselinetrend.h"
#include "tuning/channelblocks.h"
#include "tuning/channelhistogram.h"
#include "tuning/channelresult.h"

// The statistics of the measurement, free of any widget or link so that they
// can be checked on channel data made from a known truth.
//
// Noise: sigma, the standard deviation of the untouched noise. A spike is a
// sample further from the channel's median than six robust standard
// deviations (1.4826 times the median absolute deviation, which never
// collapses to 0, see ChannelHistogram), and never closer than SpikeFloor
// counts, so that a quiet channel's ordinary one-count steps are never
// called spikes. Up to UntouchedNoise::MaxSpikePercent of the samples,
// spikes are set aside; above it they are noise, and the channel fails.
// Sigma and the untouched level are those of the Gaussian that best explains
// the counts of each byte value (maximum likelihood): each byte stands for
// the signals within half a count of it, 0 for everything below 0.5 and 255
// for everything above 254.5, so neither the rounding nor a level clipped at
// 0 makes the noise look smaller than it is. The drift line through the step
// is taken out of sigma. A noise figure needs UntouchedNoise::MinimumSamples.
// The peak-to-peak noise is 6 sigma: a fixed basis, whatever the length of
// the recording.
//
// Signal: the weakest touch above the untouched level. The touched step is
// taken in 16-frame blocks (ChannelBlocks); the touched blocks are the steady
// ones at least half-way from the level to the channel's firmest block, so
// that a finger on a neighbouring channel, the rise and fall of a touch and
// bursts of a frame or two do not count. The touch delta is the 10th
// percentile of their deltas, with the scatter a block's noise adds to such
// a low percentile taken back out: it stands for the weakest of the touches,
// not the firmest.
//
// Signal to noise: delta / (6 sigma). The verdict needs confidence: pass when
// the SNR is at least the minimum with ConfidencePercent confidence, fail
// when it is below DecisionMargin x the minimum with the same confidence;
// between the two the recording was too short to tell, and the verdict says
// how many untouched frames would decide it.
class NoiseStatistics
{
public:
    static constexpr int SpikeFloor = 8;
    static constexpr double SpikeSpreads = 6.0;
    static constexpr double DefaultMinimumSnr = 5.0;
    static constexpr double TouchPercentile = 0.10;
    static constexpr double ConfidenceZ = 1.2816;  // one-sided 90 %
    static constexpr int ConfidencePercent = 90;
    static constexpr double DecisionMargin = 1.1;

    // trend: the untouched samples against time (seconds); blocks: the same
    // step in 16-frame blocks.
    static UntouchedNoise untouched(const ChannelHistogram& histogram, const BaselineTrend& trend,
                                    const ChannelBlocks& blocks);
    // touched: the channel's touched step, started with this noise; trend:
    // the untouched step's, for the drift over both steps.
    static ChannelResult evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise,
                                  const BaselineTrend& untouchedTrend, const ChannelBlocks& touched,
                                  double minimumSnr);
    // "pass", "SNR below 5.0", "no touch seen", "too few samples",
    // "spike rate above 1.0 %", "record longer: ...", "finger ...".
    static QString verdictText(const ChannelResult& result, double minimumSnr);
    // The flags in words, "" when none.
    static QString flagsText(const ChannelResult& result);
    // "0.3 %"
    static QString percent(double rate);
    // The channel's spike rate in tenths of a percent, rounded up, so that a
    // rate above the limit never shows as the limit itself.
    static QString spikeRateText(const UntouchedNoise& noise);
    // The SNR cut (not rounded) to the decimals shown, so that a channel
    // failing a minimum of 5.0 never shows "5.0".
    static QString snrText(double snr, int decimals = 1);
    // The definitions of the figures, one sentence each, for the window's
    // tool tips, the report and the README.
    static QString definitionOfNoise();
    static QString definitionOfPeakToPeak();
    static QString definitionOfDelta();
    static QString definitionOfSnr(double minimumSnr);
    static QString definitionOfFlags();
};
