/*
 * Implements a fixed ring of per-channel signal frames. append writes each frame into the slot
 * after the newest one, or over the oldest once the ring is full, and clamps its time stamp so
 * that times never decrease. lowerBound relies on that order for its binary search. copyFrom takes
 * a snapshot of another ring into this ring's preallocated storage.
 */
#include "tuning/signalhistory.h"

#include <algorithm>
#include <cstring>

// A capacity below 1 becomes 1, so slot() and the full-ring path always have a slot to use. Each
// slot reserves MaxChannels bytes, whatever the width of the frame.
SignalHistory::SignalHistory(int capacity)
    : m_capacity(qMax(1, capacity))
    , m_times(size_t(m_capacity), 0)
    , m_counts(size_t(m_capacity), 0)
    , m_values(size_t(m_capacity) * MaxChannels, 0)
{
}

void SignalHistory::clear()
{
    // Only the indices are reset. The stored bytes stay in place until later appends overwrite
    // them, so clearing neither allocates nor frees.
    m_first = 0;
    m_size = 0;
}

void SignalHistory::append(qint64 timeUs, const quint8 *values, int count)
{
    count = qBound(0, count, int(MaxChannels));
    // Clamping keeps times non-decreasing: frames stamped 1000 and then 900 µs are stored as 1000
    // and 1000, which is the order lowerBound's search needs.
    if (m_size > 0)
        timeUs = qMax(timeUs, newestTime());
    int s;
    if (m_size < m_capacity) {
        s = slot(m_size);
        ++m_size;
    } else {
        // Full: the oldest frame's slot becomes the newest.
        s = m_first;
        m_first = m_first + 1 == m_capacity ? 0 : m_first + 1;
    }
    m_times[size_t(s)] = timeUs;
    m_counts[size_t(s)] = quint8(count);
    // Bytes past count in a reused slot still hold an older frame's values, so readers must stop
    // at channelCountAt.
    if (count > 0)
        std::memcpy(&m_values[size_t(s) * MaxChannels], values, size_t(count));
}

int SignalHistory::channelCount() const
{
    return m_size == 0 ? 0 : channelCountAt(m_size - 1);
}

qint64 SignalHistory::oldestTime() const
{
    return m_size == 0 ? 0 : timeAt(0);
}

qint64 SignalHistory::newestTime() const
{
    return m_size == 0 ? 0 : timeAt(m_size - 1);
}

int SignalHistory::lowerBound(qint64 timeUs) const
{
    int lo = 0;
    int hi = m_size;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (timeAt(mid) < timeUs)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void SignalHistory::copyFrom(const SignalHistory &other)
{
    if (&other == this)
        return;
    // With equal capacities, the indices and all three vectors are copied element by element into
    // the existing storage, so slot mapping matches the source exactly.
    if (other.m_capacity != m_capacity) {
        // Keep the newest frames that fit.
        clear();
        const int n = qMin(other.m_size, m_capacity);
        for (int i = other.m_size - n; i < other.m_size; ++i)
            append(other.timeAt(i), other.valuesAt(i), other.channelCountAt(i));
        return;
    }
    m_first = other.m_first;
    m_size = other.m_size;
    std::copy(other.m_times.begin(), other.m_times.end(), m_times.begin());
    std::copy(other.m_counts.begin(), other.m_counts.end(), m_counts.begin());
    std::copy(other.m_values.begin(), other.m_values.end(), m_values.begin());
}
