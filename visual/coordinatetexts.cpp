/*
 * Draws text rows whose digits change often by reusing one layout per row shape. draw turns each
 * digit into '0', gets the cached layout of that zero form from shape, and, if that layout is
 * usable, swaps each zero glyph in each run for the glyph of the real digit before drawing the
 * run; otherwise it falls back to drawText. follow runs before the cache is consulted and empties
 * it whenever the painter's font or logical DPI changes. drawBelow adds the cached ascent to turn
 * a top edge into a baseline.
 */
#include "visual/coordinatetexts.h"

#include "visual/pixelgrid.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

const CoordinateTexts::Shape &CoordinateTexts::shape(const QString &shapeText, QPaintDevice *device)
{
    auto found = m_shapes.constFind(shapeText);
    if (found != m_shapes.constEnd())
        return found.value();
    // The cache is emptied all at once when full, not trimmed one entry at a time.
    if (m_shapes.size() >= MaxShapes)
        m_shapes.clear();

    Shape laidOut;
    QTextLayout layout(shapeText, m_font, device);
    layout.beginLayout();
    // The row is laid out as a single line with no width limit; that line's ascent fixes where the
    // glyph runs are placed.
    QTextLine line = layout.createLine();
    layout.endLayout();
    laidOut.runs = layout.glyphRuns();
    laidOut.ascent = line.ascent();

    static const QString digits = QStringLiteral("0123456789");
    int zeros = 0;
    bool even = true;
    for (const QGlyphRun &run : qAsConst(laidOut.runs)) {
        const QRawFont raw = run.rawFont();
        const QVector<quint32> glyphs = raw.glyphIndexesForString(digits);
        const QVector<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        // A layout is usable only if every digit has a glyph (index 0 meaning none) and all ten
        // digits advance equally. Then swapping one digit for another moves nothing after it.
        for (int d = 0; d < glyphs.size(); ++d)
            even = even && glyphs.at(d) != 0 && advances.at(d) == advances.first();
        laidOut.zeroGlyphs << glyphs.value(0);
        laidOut.digitGlyphs << glyphs;
        // Counts the run's glyphs equal to its '0' glyph. If shaping merged or split digits, this
        // count differs from the number of digit characters.
        for (quint32 glyph : run.glyphIndexes())
            zeros += glyph == glyphs.value(0) ? 1 : 0;
    }
    // Example: "x 00 y 000" has 5 digits, so usable needs exactly five zero glyphs across all
    // runs.
    const int digitCount = int(std::count_if(shapeText.cbegin(), shapeText.cend(), isDigit));
    // Each digit must be one glyph of its own, in the row's order.
    laidOut.usable = even && zeros == digitCount && !shapeText.isRightToLeft();
    return m_shapes.insert(shapeText, laidOut).value();
}

void CoordinateTexts::follow(const QPainter &painter)
{
    // Glyph sizes follow the device's resolution.
    const QPaintDevice *device = painter.device();
    const QSize dpi = device ? QSize(device->logicalDpiX(), device->logicalDpiY()) : QSize();
    // Example: going from 9 pt to 10 pt, or to a screen with another logical DPI, empties the
    // cache and measures the ascent again.
    if (painter.font() != m_font || dpi != m_dpi) {
        m_shapes.clear();
        m_font = painter.font();
        m_dpi = dpi;
        m_ascent = QFontMetricsF(m_font).ascent();
    }
}

void CoordinateTexts::drawBelow(QPainter &painter, qreal left, qreal top, const QString &text)
{
    // Measuring the font anew at every row took as long as drawing it.
    follow(painter);
    draw(painter, QPointF(left, top + m_ascent), text);
}

void CoordinateTexts::draw(QPainter &painter, const QPointF &baseline, const QString &text)
{
    // The cached layout is used only when movesByWholePixels accepts the painter; in every other
    // case drawText lays the row out itself.
    if (!movesByWholePixels(painter)) {
        painter.drawText(baseline, text);
        return;
    }
    follow(painter);
    QPaintDevice *device = painter.device();
    QString shapeText = text;
    for (QChar &c : shapeText) {
        if (isDigit(c))
            c = QLatin1Char('0');
    }
    const Shape &laidOut = shape(shapeText, device);
    if (!laidOut.usable) {
        painter.drawText(baseline, text);
        return;
    }

    // The glyph runs are placed relative to the layout's top, so the origin is the baseline raised
    // by the layout's ascent.
    const QPointF origin(baseline.x(), baseline.y() - laidOut.ascent);
    // digit walks the real text in step with the zero glyphs, run by run and in order. usable
    // ensures both counts match.
    auto digit = std::find_if(text.cbegin(), text.cend(), isDigit);
    for (int r = 0; r < laidOut.runs.size(); ++r) {
        QGlyphRun run = laidOut.runs.at(r);
        QVector<quint32> glyphs = run.glyphIndexes();
        for (quint32 &glyph : glyphs) {
            if (glyph != laidOut.zeroGlyphs.at(r))
                continue;
            // Example: "x 42" shapes as "x 00". The first zero glyph becomes the run's glyph for
            // '4' and the second the glyph for '2'.
            glyph = laidOut.digitGlyphs.at(r).at(digit->unicode() - '0');
            digit = std::find_if(digit + 1, text.cend(), isDigit);
        }
        run.setGlyphIndexes(glyphs);
        painter.drawGlyphRun(origin, run);
    }
}
