/*
 * Caches antialiased dot images keyed by diameter and colour, so each later dot of that kind is
 * one image blend placed at its centre minus the margin. Without antialiasing, or when takesStamps
 * refuses the painter, the point is drawn directly with the round-capped pen, which leaves that
 * pen set on the painter.
 */
#include "visual/dotstamps.h"

#include "visual/pixelgrid.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPoint>

namespace {

QPen dotPen(int diameter, const QColor &colour)
{
    return QPen(QBrush(colour), diameter, Qt::SolidLine, Qt::RoundCap);
}

} // namespace

void DotStamps::draw(QPainter &painter, const QPoint &centre, int diameter, const QColor &colour)
{
    if (!(painter.renderHints() & QPainter::Antialiasing) || !takesStamps(painter)) {
        painter.setPen(dotPen(diameter, colour));
        painter.drawPoint(centre);
        return;
    }
    // Half the dot and a pixel of smoothing on every side of the centre.
    const int margin = diameter / 2 + 2;
    // The diameter fills the upper 32 bits and the colour's ARGB value the lower 32, so each pair
    // gets its own key.
    const quint64 key = quint64(quint32(diameter)) << 32 | colour.rgba();
    auto found = m_stamps.constFind(key);
    if (found == m_stamps.constEnd()) {
        // When full, the whole cache is dropped and stamps are rebuilt as dots come in.
        if (m_stamps.size() >= MaxStamps)
            m_stamps.clear();
        QImage stamp(2 * margin + 1, 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
        stamp.fill(Qt::transparent);
        QPainter stampPainter(&stamp);
        stampPainter.setRenderHint(QPainter::Antialiasing, true);
        stampPainter.setPen(dotPen(diameter, colour));
        stampPainter.drawPoint(margin, margin);
        stampPainter.end();
        found = m_stamps.insert(key, stamp);
    }
    // Offsetting by the margin puts the stamp's centre pixel exactly on centre.
    painter.drawImage(centre - QPoint(margin, margin), found.value());
}
