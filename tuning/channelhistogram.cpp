/*
 * Reads order statistics straight off the 256 byte-value counters: the lower median by a running
 * sum, a median absolute deviation that spreads each deviation's count over its half-count
 * interval, and the extreme values held. Each query is a fixed pass over 256 bins, whatever the
 * sample count.
 */
#include "tuning/channelhistogram.h"

#include <cstdlib>

void ChannelHistogram::clear()
{
    counts.fill(0);
    total = 0;
}

int ChannelHistogram::median() const
{
    if (total == 0)
        return 0;
    // With total 4, half is 2, and with total 5 it is 3, so an even count yields the lower of the
    // two middle values.
    const quint64 half = (total + 1) / 2;
    quint64 seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += counts[std::size_t(v)];
        if (seen >= half)
            return v;
    }
    return 255;
}

double ChannelHistogram::medianAbsoluteDeviation() const
{
    if (total == 0)
        return 0.0;
    const int m = median();
    // deviations[0]: the samples at the median, deviating 0..0.5; deviations[d]:
    // those d counts away, deviating d - 0.5 .. d + 0.5.
    std::array<quint64, 256> deviations{};
    for (int v = 0; v < 256; ++v)
        deviations[std::size_t(std::abs(v - m))] += counts[std::size_t(v)];
    const double half = double(total) / 2.0;
    double seen = 0.0;
    for (int d = 0; d < 256; ++d) {
        const double n = double(deviations[std::size_t(d)]);
        if (n > 0.0 && seen + n >= half) {
            const double from = d == 0 ? 0.0 : d - 0.5;
            const double width = d == 0 ? 0.5 : 1.0;
            // Example: total 10 with 6 samples at the median gives half 5; d = 0 holds 6, so the
            // result is 0.5 x 5 / 6, about 0.42.
            return from + width * (half - seen) / n;
        }
        seen += n;
    }
    return 255.0;
}

int ChannelHistogram::lowest() const
{
    for (int v = 0; v < 256; ++v)
        if (counts[std::size_t(v)])
            return v;
    return -1;
}

int ChannelHistogram::highest() const
{
    for (int v = 255; v >= 0; --v)
        if (counts[std::size_t(v)])
            return v;
    return -1;
}
