#pragma once

#include <QCache>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QRectF>

class QPainter;

// Signal bars drawn once and stamped again. A bar's two gradients and its
// smoothed outline cost more to rasterise than the few hundred pixels they
// cover: at the data rate the bars took a tenth of a touch-view paint. A
// bar that comes back (a quiet channel's few noise values, a held finger's)
// is drawn into a transparent image at its offset within the pixel grid,
// kept under its geometry, and from then on is one image blend. It comes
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
    // Whether the bar is stamped from a kept image when it comes next.
    bool holds(const QRectF &bar, bool aboveThreshold, bool outlined = true) const;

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
    // The bar's key, and the pixel its stamp is drawn at.
    static Key keyOf(const QRectF &bar, bool aboveThreshold, bool outlined, QPoint *origin);

    // A quiet pad's bars come back from a few dozen stamps; under a moving
    // finger each channel goes through most of its lengths. A bar is
    // stamped when it comes the second time: a length seen once is drawn
    // directly, as making its stamp costs more than drawing it. Past this
    // many kilobytes of stamps the ones used longest ago are dropped, and
    // past this many bars seen the record of them starts afresh.
    static constexpr int MaxKilobytes = 16 * 1024;
    static constexpr int MaxSeen = 16384;

    QSet<Key> m_seen;
    QCache<Key, QImage> m_stamps{MaxKilobytes};
};
