/*
 * Takes one channel's frames in 16-frame blocks. add counts frame-to-frame differences in the
 * untouched step and hands each full block to closeBlock, whose branch is set by the last start
 * call. Each start call resets only its own step's state.
 */
#include "tuning/channelblocks.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

void ChannelBlocks::startUntouched()
{
    m_filled = 0;
    m_touched = false;
    m_means = 0;
    m_largestStep = 0.0;
    m_differences.fill(0);
    m_differenceCount = 0;
    // -1 marks that there is no previous frame, so the first frame of the step adds no difference.
    m_lastValue = -1;
}

void ChannelBlocks::startTouched(const UntouchedNoise& noise)
{
    m_filled = 0;
    m_touched = true;
    m_noise = noise;
    m_recentCount = 0;
    m_recentNext = 0;
    m_trend.clear();
    m_deltas.fill(0);
    m_saturated = 0;
}

void ChannelBlocks::add(quint8 value, double seconds)
{
    if (!m_touched) {
        if (m_lastValue >= 0) {
            ++m_differences[std::size_t(std::abs(int(value) - m_lastValue))];
            ++m_differenceCount;
        }
        m_lastValue = value;
    }
    m_block[std::size_t(m_filled++)] = value;
    if (m_filled == BlockFrames) {
        closeBlock(seconds);
        m_filled = 0;
    }
}

double ChannelBlocks::differenceSigma() const
{
    if (m_differenceCount == 0)
        return 0.0;
    // The median |difference|, interpolated within its count (|d| = 0 stands
    // for 0..0.5, d for d - 0.5 .. d + 0.5). For Gaussian noise of sigma the
    // difference has sigma x sqrt 2, whose median absolute value is 0.954 sigma.
    const double half = double(m_differenceCount) / 2.0;
    double seen = 0.0;
    for (int d = 0; d < 256; ++d) {
        const double n = double(m_differences[std::size_t(d)]);
        if (n > 0.0 && seen + n >= half) {
            const double from = d == 0 ? 0.0 : d - 0.5;
            const double width = d == 0 ? 0.5 : 1.0;
            // Example: 100 differences with 40 at 0 and 30 at 1 give half = 50 and seen = 40 at d
            // = 1, so (0.5 + 10/30) / 0.9539 ≈ 0.87.
            return (from + width * (half - seen) / n) / 0.9539;
        }
        seen += n;
    }
    return 255.0;
}

void ChannelBlocks::closeBlock(double seconds)
{
    std::array<quint8, BlockFrames> sorted = m_block;
    std::sort(sorted.begin(), sorted.end());
    int plainSum = 0;
    for (quint8 v : sorted)
        plainSum += v;
    int trimmedSum = 0;
    // Skipping the two lowest and the two highest of the sorted 16 leaves the 12 middle values.
    for (int i = 2; i < BlockFrames - 2; ++i)
        trimmedSum += sorted[std::size_t(i)];
    const double plain = double(plainSum) / BlockFrames;
    const double trimmed = double(trimmedSum) / (BlockFrames - 4);

    if (!m_touched) {
        // Once two earlier means are stored, m_previousMeans[0] is the block two back, so the step
        // spans a gap of one block.
        if (m_means >= 2)
            m_largestStep = qMax(m_largestStep, std::abs(trimmed - m_previousMeans[0]));
        m_previousMeans[0] = m_previousMeans[1];
        m_previousMeans[1] = trimmed;
        ++m_means;
        return;
    }

    const double sigma = m_noise.standardDeviation;
    // A block is steady when its trimmed span sorted[13] - sorted[2] is within 5 sigma, with at
    // least 3 counts allowed; for sigma 0.4 the limit is 3.
    const bool steady = sorted[BlockFrames - 3] - sorted[2] <= qMax(5.0 * sigma, 3.0);
    double recent = m_noise.mean;
    if (m_recentCount > 0) {
        recent = 0.0;
        for (int i = 0; i < m_recentCount; ++i)
            recent += m_recent[std::size_t(i)];
        recent /= m_recentCount;
    }
    // A steady block within 2 sigma (at least 1 count) of the recent mean joins the ring of four
    // and the drift line.
    if (steady && std::abs(plain - recent) <= qMax(2.0 * sigma, 1.0)) {
        m_recent[std::size_t(m_recentNext)] = plain;
        m_recentNext = (m_recentNext + 1) % int(m_recent.size());
        m_recentCount = qMin(m_recentCount + 1, int(m_recent.size()));
        // Stamped with its last frame: 8 ms off its middle, nothing beside a
        // drift over seconds.
        m_trend.add(seconds, plain, BlockFrames);
        return;
    }
    // Against the level now: the untouched level measured in step one, moved
    // by what the plain means of the untouched blocks moved since (a level
    // clipped at 0 lifts both plain means alike).
    const double delta = trimmed - recent + (m_noise.mean - m_noise.level);
    // Only steady blocks more than 3 sigma (at least 2 counts) above the level count as touched.
    if (!steady || delta <= qMax(3.0 * sigma, 2.0))
        return;
    // Example: delta 3.6 gives round(14.4) = 14, the bin for 3.5 counts. Deltas past 255.75 go
    // into the last bin.
    const int bin = qBound(0, int(std::lround(delta * DeltaSteps)), DeltaBins - 1);
    ++m_deltas[std::size_t(bin)];
    for (quint8 v : sorted)
        m_saturated += v == 255;
}

quint64 ChannelBlocks::blocks(double fromDelta) const
{
    quint64 n = 0;
    // The first bin is rounded up, so only bins at or above fromDelta count: 3.1 starts at bin 13,
    // which is 3.25.
    for (int b = qMax(0, int(std::ceil(fromDelta * DeltaSteps))); b < DeltaBins; ++b)
        n += m_deltas[std::size_t(b)];
    return n;
}

double ChannelBlocks::highestDelta() const
{
    for (int b = DeltaBins - 1; b >= 0; --b)
        if (m_deltas[std::size_t(b)])
            return double(b) / DeltaSteps;
    return -1.0;
}

double ChannelBlocks::smallestDelta(quint64 k, double fromDelta) const
{
    quint64 seen = 0;
    for (int b = qMax(0, int(std::ceil(fromDelta * DeltaSteps))); b < DeltaBins; ++b) {
        seen += m_deltas[std::size_t(b)];
        // Requiring a non-empty bin makes the result a delta that some block actually has, even
        // when k is 0.
        if (seen >= k && m_deltas[std::size_t(b)])
            return double(b) / DeltaSteps;
    }
    return highestDelta();
}
