#pragma once

#include <QtGlobal>

#include <vector>

class SignalHistory;

// Per-pixel min/max decimation of a SignalHistory: the time window
// [fromUs, toUs) is cut into N equal columns, and each column keeps the
// smallest and the largest value of each channel among the frames that fall
// into it. Drawing a vertical span from min to max per column shows every
// sample's extreme, so a one-sample spike stays visible however many samples
// share a pixel, at a cost that depends on the pixel count, not the sample
// count.
//
// A frame at time t falls into column floor((t - fromUs) * N / (toUs - fromUs)).
// A column with no frame carrying a channel is empty for that channel
// (frames may carry fewer channels than asked for, e.g. after the channel
// counts changed).
//
// compute() makes one pass over the frames in the window, found by binary
// search; the buffers grow to the largest size asked for and are then reused.
class MinMaxDecimation
{
public:
    void compute(const SignalHistory &history, qint64 fromUs, qint64 toUs, int columns, int channels);

    int columns() const { return m_columns; }
    int channels() const { return m_channels; }
    // Frames that fell into the window in the last compute().
    int frameCount() const { return m_frames; }

    bool isEmpty(int column, int channel) const { return minimum(column, channel) > maximum(column, channel); }
    // Meaningful only where the column is not empty for the channel.
    quint8 minimum(int column, int channel) const { return m_min[size_t(column * m_channels + channel)]; }
    quint8 maximum(int column, int channel) const { return m_max[size_t(column * m_channels + channel)]; }

private:
    int m_columns = 0;
    int m_channels = 0;
    int m_frames = 0;
    // Column-major: the channels of one column side by side, as a frame
    // holds them, so the inner loop runs over contiguous bytes.
    std::vector<quint8> m_min;
    std::vector<quint8> m_max;
};
