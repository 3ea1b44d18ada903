#include "visual/signalbarstamps.h"

#include "visual/pixelgrid.h"
#include "visual/signalbar.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

uint qHash(const SignalBarStamps::Key &key, uint seed)
{
    const quint64 place = quint64(quint32(key.left)) << 32 | quint32(key.top);
    const quint64 size = quint64(quint32(key.width)) << 32 | quint32(key.height);
    return qHash(place, seed) ^ qHash(size * 31 + uint(key.aboveThreshold) * 2 + uint(key.outlined), seed + 1);
}

void SignalBarStamps::draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined)
{
    if (bar.isEmpty() || !(painter.renderHints() & QPainter::Antialiasing) || !takesStamps(painter)) {
        SignalBar::draw(painter, bar, aboveThreshold, outlined);
        return;
    }

    // The outline's half pixel reaches one pixel past the bar on every side.
    const QPoint origin(int(std::floor(bar.left())) - 1, int(std::floor(bar.top())) - 1);
    const QRectF placed = bar.translated(-origin);
    const auto fixed = [](qreal v) { return qint32(std::lround(v * 256)); };
    const Key key{fixed(placed.left()), fixed(placed.top()), fixed(placed.width()), fixed(placed.height()),
                  aboveThreshold, outlined};
    auto found = m_stamps.constFind(key);
    if (found == m_stamps.constEnd()) {
        if (m_seen.size() >= MaxSeen)
            m_seen.clear();
        if (!m_seen.contains(key)) {
            m_seen.insert(key);
            SignalBar::draw(painter, bar, aboveThreshold, outlined);
            return;
        }
        QImage stamp(int(std::ceil(placed.right())) + 2, int(std::ceil(placed.bottom())) + 2,
                     QImage::Format_ARGB32_Premultiplied);
        if (m_bytes + stamp.sizeInBytes() > MaxBytes) {
            m_stamps.clear();
            m_bytes = 0;
        }
        stamp.fill(Qt::transparent);
        QPainter stampPainter(&stamp);
        stampPainter.setRenderHint(QPainter::Antialiasing, true);
        SignalBar::draw(stampPainter, placed, aboveThreshold, outlined);
        stampPainter.end();
        m_bytes += stamp.sizeInBytes();
        found = m_stamps.insert(key, stamp);
    }
    painter.drawImage(origin, found.value());
}
