#pragma once

#include <QtGlobal>

#include <vector>

// The recent per-channel normalized signals, one frame per report of the
// self-normalized job: a time stamp in microseconds, the channel count of that
// report and one byte per channel (X channels first, then Y).
//
// The ring is allocated once, at construction, and never grows: once it is
// full, each new frame overwrites the oldest. Appending allocates nothing, so
// the 1 kHz job can fill it for hours at constant memory.
//
// Frames are kept in time order. A time stamp earlier than the newest one is
// taken as the newest one's, so that the window search (lowerBound) can rely
// on the order whatever the caller's clock does.
class SignalHistory
{
public:
    // The widest frame kept; bytes past it are dropped. The controller has at
    // most 22 X and 22 Y channels.
    static constexpr int MaxChannels = 64;
    // About 16 s of the fastest job (1 kHz).
    static constexpr int DefaultCapacity = 16384;

    explicit SignalHistory(int capacity = DefaultCapacity);

    int capacity() const { return m_capacity; }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear();

    // Appends one frame of count channel values (count may be 0; values past
    // MaxChannels are dropped).
    void append(qint64 timeUs, const quint8 *values, int count);

    // Frame i counts from the oldest frame held (0) to the newest (size() - 1).
    qint64 timeAt(int i) const { return m_times[size_t(slot(i))]; }
    int channelCountAt(int i) const { return m_counts[size_t(slot(i))]; }
    // MaxChannels bytes; only the first channelCountAt(i) carry values.
    const quint8 *valuesAt(int i) const { return &m_values[size_t(slot(i)) * MaxChannels]; }

    // The channel count of the newest frame; 0 when empty.
    int channelCount() const;
    qint64 oldestTime() const;
    qint64 newestTime() const;

    // Index of the first frame whose time is at or after timeUs (size() when
    // there is none), by binary search.
    int lowerBound(qint64 timeUs) const;

    // Makes this ring a copy of other without allocating (of its newest
    // frames, if other holds more than this ring can). Used to freeze what a
    // view shows while the live ring goes on filling.
    void copyFrom(const SignalHistory &other);

private:
    int slot(int i) const
    {
        const int s = m_first + i;
        return s >= m_capacity ? s - m_capacity : s;
    }

    int m_capacity;
    int m_first = 0;
    int m_size = 0;
    std::vector<qint64> m_times;
    std::vector<quint8> m_counts;
    std::vector<quint8> m_values;
};
