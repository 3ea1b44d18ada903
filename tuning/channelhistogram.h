#pragma once

#include <QtGlobal>

#include <array>

// The samples of one channel in one step, kept as a histogram of their byte
// values: a normalized signal is one byte, so 256 counters hold a run of any
// length in fixed memory, and the median, the spread, the spikes and the
// touched level all come out of it exactly.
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
    // Median of the absolute deviations from the median, each byte value v
    // taken as the signals in [v - 0.5, v + 0.5] that it stands for (the
    // median deviation is interpolated within its one-count step). So the
    // spread never collapses to 0 when most samples share one value: it is
    // at least a quarter of a count, the rounding the byte itself carries.
    double medianAbsoluteDeviation() const;
    int lowest() const;   // smallest value held; -1 when empty
    int highest() const;  // largest value held; -1 when empty

private:
    std::array<quint64, 256> counts{};
    quint64 total = 0;
};
