#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>
#include <QVector>

class QPainter;
class QPaintDevice;
class QPointF;

// Rows whose digits change at every paint (a finger's coordinates). Shaping
// such a row anew took a tenth of a touch-view paint. A row is laid out once
// for its shape, its digits taken as zeros, and each row of that shape is
// drawn from that layout with the zeros' glyphs exchanged for its own
// digits. That is what drawText lays out wherever the font gives all ten
// digits one advance and the shaping treats them alike; a font or row where
// it does not, or a transformed painter, gets drawText itself.
class CoordinateTexts
{
public:
    // As painter.drawText(baseline, text): the row's baseline starting at
    // baseline.
    void draw(QPainter &painter, const QPointF &baseline, const QString &text);
    // As draw with the baseline the painter's font's ascent below top.
    void drawBelow(QPainter &painter, qreal left, qreal top, const QString &text);

    int shapes() const { return m_shapes.size(); }

private:
    struct Shape
    {
        bool usable = false;
        QList<QGlyphRun> runs;
        qreal ascent = 0;
        // For each run, its zeros' glyph and the glyphs of '0' to '9'.
        QVector<quint32> zeroGlyphs;
        QVector<QVector<quint32>> digitGlyphs;
    };

    const Shape &shape(const QString &shapeText, QPaintDevice *device);
    // Keeps the layouts for the painter's font and device.
    void follow(const QPainter &painter);

    // Row shapes come in a handful (a coordinate's 1 to 4 digits, N/A);
    // past this many they are dropped and laid out again as they come.
    static constexpr int MaxShapes = 64;

    QFont m_font;
    QSize m_dpi;
    qreal m_ascent = 0;
    QHash<QString, Shape> m_shapes;
};
