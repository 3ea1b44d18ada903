/*
 * Paints one signal bar in two layers. The first is a body whose hue depends on the threshold
 * flag, shaded across the bar. The second is a sheen over its height. The pen and brush stay set
 * on the painter afterwards.
 */
#include "visual/signalbar.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

void SignalBar::draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined)
{
    const qreal hue = aboveThreshold ? 160.0 / 255.0 : 0.0;
    // The gradient runs from the right edge to the left, so stop 0.0 lies at the right edge.
    QLinearGradient body(bar.right(), bar.top(), bar.left(), bar.top());
    body.setColorAt(0.0, QColor::fromHslF(hue, 120.0 / 255.0, 204.0 / 255.0));
    body.setColorAt(0.3, QColor::fromHslF(hue, 144.0 / 255.0, 150.0 / 255.0));
    body.setColorAt(0.7, QColor::fromHslF(hue, 144.0 / 255.0, 120.0 / 255.0));
    body.setColorAt(1.0, QColor::fromHslF(hue, 72.0 / 255.0, 84.0 / 255.0));
    if (outlined)
        painter.setPen(QPen(QColor(Qt::darkGray), 1, Qt::SolidLine));
    else
        painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRect(bar);

    // fillRect uses no pen, so the sheen covers the body and the outline's inner half alike,
    // lightening the bottom and darkening the top.
    QLinearGradient sheen(bar.left(), bar.bottom(), bar.left(), bar.top());
    sheen.setColorAt(0.0, QColor::fromRgbF(1, 1, 1, 0.3));
    sheen.setColorAt(0.1, QColor::fromRgbF(1, 1, 1, 0.05));
    sheen.setColorAt(0.5, QColor::fromRgbF(0.5, 0.5, 0.5, 0));
    sheen.setColorAt(0.9, QColor::fromRgbF(0, 0, 0, 0.05));
    sheen.setColorAt(1.0, QColor::fromRgbF(0, 0, 0, 0.3));
    painter.fillRect(bar, sheen);
}
