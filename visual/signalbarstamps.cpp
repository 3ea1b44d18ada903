/*
 * Caches signal bars as images. keyOf reduces a bar to a whole-pixel origin and a fixed-point key.
 * A key seen once is drawn directly and recorded in m_seen. On its second sighting the bar is
 * drawn into an image held in a QCache costed in kilobytes, and later sightings blend that image.
 */
#include "visual/signalbarstamps.h"

#include "visual/pixelgrid.h"
#include "visual/signalbar.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

uint qHash(const SignalBarStamps::Key &key, uint seed)
{
    // Left and top share one 64-bit word, and width and height another.
    const quint64 place = quint64(quint32(key.left)) << 32 | quint32(key.top);
    const quint64 size = quint64(quint32(key.width)) << 32 | quint32(key.height);
    return qHash(place, seed) ^ qHash(size * 31 + uint(key.aboveThreshold) * 2 + uint(key.outlined), seed + 1);
}

SignalBarStamps::Key SignalBarStamps::keyOf(const QRectF &bar, bool aboveThreshold, bool outlined, QPoint *origin)
{
    // The outline's half pixel reaches one pixel past the bar on every side.
    *origin = QPoint(int(std::floor(bar.left())) - 1, int(std::floor(bar.top())) - 1);
    // Example: a bar at (10.4, 20.6) sized 5 by 30 gives origin (9, 19) and is placed at (1.4,
    // 1.6). Its key is 358, 410, 1280, 7680.
    const QRectF placed = bar.translated(-*origin);
    const auto fixed = [](qreal v) { return qint32(std::lround(v * 256)); };
    return Key{fixed(placed.left()), fixed(placed.top()), fixed(placed.width()), fixed(placed.height()),
               aboveThreshold, outlined};
}

bool SignalBarStamps::holds(const QRectF &bar, bool aboveThreshold, bool outlined) const
{
    QPoint origin;
    // contains leaves the cache's use order untouched.
    return m_stamps.contains(keyOf(bar, aboveThreshold, outlined, &origin));
}

void SignalBarStamps::draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined)
{
    // Bars taking this path are never recorded in m_seen.
    if (bar.isEmpty() || !(painter.renderHints() & QPainter::Antialiasing) || !takesStamps(painter)) {
        SignalBar::draw(painter, bar, aboveThreshold, outlined);
        return;
    }

    QPoint origin;
    const Key key = keyOf(bar, aboveThreshold, outlined, &origin);
    const QRectF placed = bar.translated(-origin);
    // object also marks the stamp as the most recently used.
    if (const QImage *kept = m_stamps.object(key)) {
        painter.drawImage(origin, *kept);
        return;
    }
    // Clearing the whole record means a bar seen before may be drawn directly once more before it
    // is stamped.
    if (m_seen.size() >= MaxSeen)
        m_seen.clear();
    if (!m_seen.contains(key)) {
        m_seen.insert(key);
        SignalBar::draw(painter, bar, aboveThreshold, outlined);
        return;
    }
    // Example: a placed right edge at 6.4 gives a width of 7 + 2 = 9, leaving room for the
    // outline's pixel past the bar.
    auto *stamp = new QImage(int(std::ceil(placed.right())) + 2, int(std::ceil(placed.bottom())) + 2,
                             QImage::Format_ARGB32_Premultiplied);
    stamp->fill(Qt::transparent);
    QPainter stampPainter(stamp);
    stampPainter.setRenderHint(QPainter::Antialiasing, true);
    SignalBar::draw(stampPainter, placed, aboveThreshold, outlined);
    stampPainter.end();
    // The store takes the stamp (and drops one larger than all of it).
    const QImage shown = *stamp;
    // The copy taken first stays valid even if insert deletes the stamp. The cost is the image's
    // size in kilobytes, at least 1.
    m_stamps.insert(key, stamp, int(qMax<qint64>(1, shown.sizeInBytes() / 1024)));
    painter.drawImage(origin, shown);
}
