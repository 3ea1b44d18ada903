/*
 * Paints a translucent grey layer with a centred "link closed" over its container; showStale
 * stretches it over the container and raises it above its siblings, and fresh hides it.
 */
#include "app/staledataveil.h"

#include <QPainter>

namespace {
const QColor Veil(128, 128, 128, 120);
const QColor TextColour(40, 40, 40);
}

StaleDataVeil::StaleDataVeil(QWidget* container)
    : QWidget(container)
{
    setObjectName(QStringLiteral("staleDataVeil"));
    // Clicks and wheel turns pass through to the views beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(container->rect());
    hide();
}

void StaleDataVeil::showStale()
{
    // The container may have been resized while the veil was hidden, so its size is taken again
    // each time.
    setGeometry(parentWidget()->rect());
    raise();
    show();
}

// Called for every packet: nothing to do once the veil is gone.
void StaleDataVeil::fresh()
{
    if (!isHidden())
        hide();
}

void StaleDataVeil::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Veil);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.5);
    painter.setFont(font);
    painter.setPen(TextColour);
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("link closed"));
}
