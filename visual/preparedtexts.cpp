/*
 * Draws short texts as QPainter::drawText would, but lays each out once as a QStaticText kept per
 * text for the current font. Where the painter allows, it also draws the text once into an image
 * keyed by text, sub-pixel offset and pen colour, and blends that image on later draws. draw
 * chooses the path. prepared runs before stamp on every stamped draw, and it is what empties both
 * stores when the font changes.
 */
#include "visual/preparedtexts.h"

#include "visual/pixelgrid.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cmath>

uint qHash(const PreparedTexts::StampKey &key, uint seed)
{
    // Every field that operator== compares goes into the hash, so equal keys hash alike.
    return qHash(key.text, seed) ^ qHash(key.offset.x(), seed << 1) ^ qHash(key.offset.y(), seed << 2)
           ^ key.colour;
}

const QStaticText &PreparedTexts::prepared(const QPainter &painter, const QString &text)
{
    // A new font makes every layout and stamp stale, and a full store is dropped whole rather than
    // trimmed. Clearing the stamps here keeps them tied to m_font, which their key leaves out. The
    // margin is measured again for the new font.
    if (painter.font() != m_font || m_texts.size() >= MaxTexts || m_stamps.size() >= MaxTexts) {
        m_texts.clear();
        m_stamps.clear();
        m_font = painter.font();
        m_stampMargin = -1;
    }
    auto found = m_texts.find(text);
    if (found == m_texts.end()) {
        QStaticText laidOut(text);
        // Plain text, so a string that looks like markup is still drawn literally.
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
    // Example: a 40 by 20 rectangle at (0, 0) and a 25 by 13 text give a top left of (7.5, 3.5).
    // Such fractional corners are why stamps key on the offset.
    if (centred)
        topLeft += QPointF((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2);
    // The comparison is in floating point, so a text that overhangs by any fraction goes to
    // drawText.
    if (!QRectF(rect).contains(QRectF(topLeft, size))) {
        painter.drawText(rect, int(flags), text);
        return;
    }
    stamp(painter, topLeft, text, laidOut);
}

void PreparedTexts::stamp(QPainter &painter, const QPointF &topLeft, const QString &text,
                          const QStaticText &laidOut)
{
    const QPaintDevice *device = painter.device();
    if (!takesStamps(painter)) {
        painter.drawStaticText(topLeft, laidOut);
        return;
    }
    if (m_stampMargin < 0)
        m_stampMargin = 2 + QFontMetrics(m_font).height() / 4;
    const int margin = m_stampMargin;
    // Example: topLeft (10.3, 20.75) with margin 6 gives origin (4, 14) and offset (6.3, 6.75).
    // Texts that differ only by whole pixels share one stamp.
    const QPoint origin(int(std::floor(topLeft.x())) - margin, int(std::floor(topLeft.y())) - margin);
    const StampKey key{text, topLeft - origin, painter.pen().color().rgba()};
    auto found = m_stamps.constFind(key);
    if (found == m_stamps.constEnd()) {
        const QSizeF size = laidOut.size();
        // Sized as offset plus text plus the margin again, so the margin pads all four sides.
        QImage image(int(std::ceil(key.offset.x() + size.width())) + margin,
                     int(std::ceil(key.offset.y() + size.height())) + margin, QImage::Format_ARGB32_Premultiplied);
        // Dots per metre come from the device's logical DPI (96 DPI gives 3780), so a point-sized
        // font renders at the size it has on the device.
        image.setDotsPerMeterX(device ? qRound(device->logicalDpiX() / 0.0254) : image.dotsPerMeterX());
        image.setDotsPerMeterY(device ? qRound(device->logicalDpiY() / 0.0254) : image.dotsPerMeterY());
        image.fill(Qt::transparent);
        QPainter stampPainter(&image);
        // Hints and pen follow the target painter; of the pen, only its colour is part of the key.
        stampPainter.setRenderHints(painter.renderHints());
        stampPainter.setFont(m_font);
        stampPainter.setPen(painter.pen());
        stampPainter.drawStaticText(key.offset, laidOut);
        stampPainter.end();
        found = m_stamps.insert(key, image);
    }
    // The image lands on a whole pixel, so its pixels line up with the device's.
    painter.drawImage(origin, found.value());
}

void PreparedTexts::drawCentred(QPainter &painter, const QRect &rect, const QString &text)
{
    draw(painter, rect, text, true);
}

void PreparedTexts::drawTopLeft(QPainter &painter, const QRect &rect, const QString &text)
{
    draw(painter, rect, text, false);
}
