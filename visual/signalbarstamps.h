#pragma once

#include <QHash>
#include <QImage>
#include <QRectF>

class QPainter;

// Signal bars drawn once and stamped again. A bar's two gradients and its
// smoothed outline cost more to rasterise than the few hundred pixels they
// cover: at the data rate the bars took a tenth of a touch-view paint. A
// bar is drawn into a transparent image at its offset within the pixel grid
// and kept under its exact geometry, so a bar that comes back (a quiet
// channel's few noise values, a held finger's) is one image blend. It comes
// out as SignalBar::draw draws it, up to the rounding of blending its edge
// pixels in one step instead of two; a painter that is transformed, not
// painting source-over at full opacity, or without smoothing draws the bar
// itself.
class SignalBarStamps
{
public:
    // As SignalBar::draw(painter, bar, aboveThreshold, outlined).
    void draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined = true);

    int size() const { return m_stamps.size(); }

private:
    // The bar's place within its stamp and its size, in 1/256 pixel: bars
    // closer than that share a stamp, which no eye can tell apart.
    struct Key
    {
        qint32 left;
        qint32 top;
        qint32 width;
        qint32 height;
        bool aboveThreshold;
        bool outlined;
        bool operator==(const Key &other) const
        {
            return left == other.left && top == other.top && width == other.width && height == other.height
                   && aboveThreshold == other.aboveThreshold && outlined == other.outlined;
        }
    };
    friend uint qHash(const Key &key, uint seed);

    // A quiet pad's bars come back from a few dozen stamps; under a moving
    // finger each channel goes through most of its lengths, a few thousand
    // stamps of a few kilobytes. Past this many bytes the stamps are
    // dropped and made again as they come.
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;

    qint64 m_bytes = 0;
    QHash<Key, QImage> m_stamps;
};
