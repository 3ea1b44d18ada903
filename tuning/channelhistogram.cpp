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
    std::array<quint64, 256> deviations{};
    for (int v = 0; v < 256; ++v)
        deviations[std::size_t(std::abs(v - m))] += counts[std::size_t(v)];
    const quint64 half = (total + 1) / 2;
    quint64 seen = 0;
    for (int d = 0; d < 256; ++d) {
        seen += deviations[std::size_t(d)];
        if (seen >= half)
            return d;
    }
    return 255.0;
}
