#include "visual/preparedtexts.h"

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

const QStaticText &PreparedTexts::prepared(const QPainter &painter, const QString &text)
{
    if (painter.font() != m_font || m_texts.size() >= MaxTexts) {
        m_texts.clear();
        m_font = painter.font();
    }
    auto found = m_texts.find(text);
    if (found == m_texts.end()) {
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), m_font);
        found = m_texts.insert(text, laidOut);
    }
    return found.value();
}

void PreparedTexts::draw(QPainter &painter, const QRect &rect, const QString &text, bool centred)
{
    const Qt::Alignment flags = centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop);
    // A transformed painter lays prepared text out again on every draw, so
    // nothing would be saved there.
    if (painter.transform().type() != QTransform::TxNone) {
        painter.drawText(rect, int(flags), text);
        return;
    }
    const QStaticText &laidOut = prepared(painter, text);
    const QSizeF size = laidOut.size();
    // drawText's own placement: centred on the line's natural width and
    // height, or at the rectangle's corner.
    QPointF topLeft = rect.topLeft();
    if (centred)
        topLeft += QPointF((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2);
    if (!QRectF(rect).contains(QRectF(topLeft, size))) {
        painter.drawText(rect, int(flags), text);
        return;
    }
    painter.drawStaticText(topLeft, laidOut);
}

void PreparedTexts::drawCentred(QPainter &painter, const QRect &rect, const QString &text)
{
    draw(painter, rect, text, true);
}

void PreparedTexts::drawTopLeft(QPainter &painter, const QRect &rect, const QString &text)
{
    draw(painter, rect, text, false);
}
