/*
 * Fills the per-column min/max buffers from the frames of one time window in a single forward
 * pass. The pass starts at the first frame at or after the window's start and stops at the first
 * frame at or past its end. The buffers only grow, so repeated calls reuse memory. The accessors
 * read the first columns x channels cells.
 */
#include "tuning/minmaxdecimation.h"

#include "tuning/signalhistory.h"

#include <algorithm>
#include <limits>

void MinMaxDecimation::compute(const SignalHistory &history, qint64 fromUs, qint64 toUs, int columns, int channels)
{
    m_columns = qMax(0, columns);
    m_channels = qBound(0, channels, int(SignalHistory::MaxChannels));
    m_frames = 0;
    const size_t cells = size_t(m_columns) * size_t(m_channels);
    if (m_min.size() < cells) {
        m_min.resize(cells);
        m_max.resize(cells);
    }
    // Empty marks: min above max.
    std::fill_n(m_min.begin(), cells, quint8(255));
    std::fill_n(m_max.begin(), cells, quint8(0));
    // An empty or reversed window still leaves every cell marked empty and frameCount at 0.
    if (cells == 0 || toUs <= fromUs)
        return;

    const qint64 span = toUs - fromUs;
    // (t - from) x columns stays in 64 bits for any window up to ~70 years
    // at 4096 columns; past that, the column comes from floating point.
    const bool exact = span <= std::numeric_limits<qint64>::max() / m_columns;
    const int size = history.size();
    for (int i = history.lowerBound(fromUs); i < size; ++i) {
        const qint64 t = history.timeAt(i);
        if (t >= toUs)
            break;
        ++m_frames;
        const int column = exact ? int((t - fromUs) * m_columns / span)
                                 : qMin(m_columns - 1, int(double(t - fromUs) / double(span) * m_columns));
        // A frame with fewer channels leaves the other channels' cells of its column as they were,
        // empty unless another frame filled them.
        const int n = qMin(history.channelCountAt(i), m_channels);
        const quint8 *values = history.valuesAt(i);
        quint8 *lo = &m_min[size_t(column) * size_t(m_channels)];
        quint8 *hi = &m_max[size_t(column) * size_t(m_channels)];
        for (int c = 0; c < n; ++c) {
            const quint8 v = values[c];
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
        }
    }
}
