#pragma once

#include <QtGlobal>

#include <array>

// The untouched samples of one channel, kept as a histogram of their byte
// values: a normalized signal is one byte, so 256 counters hold a run of any
// length in fixed memory, and the median, the spread and the spikes all come
// out of it exactly.
class ChannelHistogram
{
public:
    void add(quint8 value)
    {
        ++counts[value];
        ++total;
    }
    void clear();

    quint64 samples() const { return total; }
    quint64 count(int value) const { return counts[std::size_t(value)]; }
    // The value below which half of the samples lie (the lower median).
    int median() const;
    // Median of the absolute deviations from the median.
    double medianAbsoluteDeviation() const;

private:
    std::array<quint64, 256> counts{};
    quint64 total = 0;
};
