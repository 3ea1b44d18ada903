#pragma once

#include <QtGlobal>

#include <array>

#include "tuning/baselinetrend.h"
#include "tuning/channelresult.h"

// One channel's frames of a step taken 16 at a time. A block's trimmed mean
// (the 12 middle values of 16) is blind to a burst of up to two frames, and
// its trimmed span tells a steady block from one on the rise or fall of a
// finger. Fixed memory, nothing allocated per frame.
//
// Untouched step: the largest step between the trimmed means of blocks two
// apart (a finger arriving or leaving, not a drift nor a burst), and a
// robust noise figure from frame-to-frame differences, against which that
// step is judged.
//
// Touched step: each steady block either sits on the untouched level (it then
// keeps the level up to date, so that a drift during the step is not taken
// for touch, and adds to the drift line) or is touched: its delta above the
// level at that time goes into a histogram of quarter counts. The touched
// level is read from those: the weakest touch, robust to a firmer press in a
// part of the touch and to bursts.
class ChannelBlocks
{
public:
    static constexpr int BlockFrames = 16;
    static constexpr int DeltaSteps = 4;  // histogram steps per count
    static constexpr int DeltaBins = 256 * DeltaSteps;
    // A block's trimmed mean scatters by this many sigma of the frames' noise.
    static constexpr double BlockSpread = 0.26;

    void startUntouched();
    // The untouched level and noise the touched blocks are judged against.
    void startTouched(const UntouchedNoise& noise);
    void add(quint8 value, double seconds);

    // Untouched step.
    double largestStep() const { return m_largestStep; }
    // Noise sigma from the median frame-to-frame difference.
    double differenceSigma() const;

    // Touched step.
    const BaselineTrend& untouchedTrend() const { return m_trend; }
    quint64 blocks(double fromDelta) const;            // touched blocks at or above fromDelta
    double highestDelta() const;                       // -1: no touched block
    // The k-th smallest delta (1-based) of the blocks at or above fromDelta.
    double smallestDelta(quint64 k, double fromDelta) const;
    quint64 saturatedFrames() const { return m_saturated; }

private:
    void closeBlock(double seconds);

    std::array<quint8, BlockFrames> m_block{};
    int m_filled = 0;
    bool m_touched = false;
    // Untouched step.
    std::array<double, 2> m_previousMeans{};
    int m_means = 0;
    double m_largestStep = 0.0;
    std::array<quint64, 256> m_differences{};
    quint64 m_differenceCount = 0;
    int m_lastValue = -1;
    // Touched step.
    UntouchedNoise m_noise;
    std::array<double, 4> m_recent{};  // plain means of the last untouched blocks
    int m_recentCount = 0;
    int m_recentNext = 0;
    BaselineTrend m_trend;
    std::array<quint32, DeltaBins> m_deltas{};
    quint64 m_saturated = 0;
};
