#pragma once

#include <QString>

#include "tuning/channelhistogram.h"
#include "tuning/channelresult.h"

// The statistics of the measurement, free of any widget or link so that they
// can be checked on fixed sample sets.
//
// Noise: mean, standard deviation and peak-to-peak of the untouched samples
// after the spikes are set aside. A spike is a sample further from the
// channel's median than six robust standard deviations (1.4826 times the
// median absolute deviation), and never closer than SpikeFloor counts, so
// that a quiet channel's ordinary one-count steps are never called spikes.
//
// Signal to noise: the touch delta over the peak-to-peak noise, the
// conservative definition; the noise is taken as at least one count, the
// resolution of the signal.
class NoiseStatistics
{
public:
    static constexpr int SpikeFloor = 8;
    static constexpr double DefaultMinimumSnr = 5.0;

    static UntouchedNoise untouched(const ChannelHistogram& histogram);
    // touchLevel: the channel's highest filtered level while touched, or -1
    // when no touched frame reached it.
    static ChannelResult evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise, int touchLevel,
                                  double minimumSnr);
    // "pass", "SNR below 5.0", "no touch seen", "too few samples".
    static QString verdictText(const ChannelResult& result, double minimumSnr);
};
