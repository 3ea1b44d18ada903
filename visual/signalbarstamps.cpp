#include "visual/signalbarstamps.h"

#include "visual/signalbar.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace {

// A widget's painter is moved to the widget's place in its window; that
// leaves the pixel grid where it was.
bool movesByWholePixels(const QTransform &transform)
{
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
           && transform.dy() == std::floor(transform.dy());
}

} // namespace

uint qHash(const SignalBarStamps::Key &key, uint seed)
{
    return qHash(key.bar.x(), seed) ^ qHash(key.bar.y(), seed << 1) ^ qHash(key.bar.width(), seed << 2)
           ^ qHash(key.bar.height(), seed << 3) ^ uint(key.aboveThreshold) << 1 ^ uint(key.outlined);
}

void SignalBarStamps::draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined)
{
    const QPaintDevice *device = painter.device();
    if (bar.isEmpty() || !(painter.renderHints() & QPainter::Antialiasing)
        || !movesByWholePixels(painter.deviceTransform())
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0
        || (device && device->devicePixelRatioF() != 1.0)) {
        SignalBar::draw(painter, bar, aboveThreshold, outlined);
        return;
    }

    // The outline's half pixel reaches one pixel past the bar on every side.
    const QPoint origin(int(std::floor(bar.left())) - 1, int(std::floor(bar.top())) - 1);
    const Key key{bar.translated(-origin), aboveThreshold, outlined};
    auto found = m_stamps.constFind(key);
    if (found == m_stamps.constEnd()) {
        if (m_stamps.size() >= MaxStamps)
            m_stamps.clear();
        QImage stamp(int(std::ceil(key.bar.right())) + 2, int(std::ceil(key.bar.bottom())) + 2,
                     QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter stampPainter(&stamp);
        stampPainter.setRenderHint(QPainter::Antialiasing, true);
        SignalBar::draw(stampPainter, key.bar, aboveThreshold, outlined);
        stampPainter.end();
        found = m_stamps.insert(key, stamp);
    }
    painter.drawImage(origin, found.value());
}
