#pragma once

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRgb>
#include <QStaticText>
#include <QString>

class QPainter;
class QPoint;
class QRect;

// Short texts that a view draws again at every repaint (the channel values
// beside the signal bars, the legend), laid out once for the painter's font
// and kept: laying the same few characters out anew took a sixth of a paint
// at the data rate. They come out pixel for pixel as QPainter::drawText
// draws them into the same rectangle with the same flags; a text that does
// not fit its rectangle, which drawText clips, is handed to drawText itself.
class PreparedTexts
{
public:
    // As drawText(rect, Qt::AlignCenter, text).
    void drawCentred(QPainter &painter, const QRect &rect, const QString &text);
    // As drawText(rect, Qt::AlignLeft | Qt::AlignTop, text).
    void drawTopLeft(QPainter &painter, const QRect &rect, const QString &text);

    int size() const { return m_texts.size(); }

    int stamps() const { return m_stamps.size(); }

private:
    // A text drawn once, by drawStaticText, into a transparent image at its
    // offset within the pixel grid and in its colour, and stamped again:
    // one image blend instead of a blend per glyph and the glyph cache's
    // look-ups, which took a tenth of a touch-view paint for the channel
    // values.
    struct StampKey
    {
        QString text;
        QPointF offset; // of the text within its stamp, whose origin is a whole pixel
        QRgb colour;
        bool operator==(const StampKey &other) const
        {
            return text == other.text && offset == other.offset && colour == other.colour;
        }
    };
    friend uint qHash(const StampKey &key, uint seed);

    const QStaticText &prepared(const QPainter &painter, const QString &text);
    void stamp(QPainter &painter, const QPointF &topLeft, const QString &text, const QStaticText &laidOut);
    void draw(QPainter &painter, const QRect &rect, const QString &text, bool centred);

    // A view's texts are a few hundred at most; anything beyond that is
    // dropped and laid out again as it comes.
    static constexpr int MaxTexts = 512;

    QFont m_font;
    // Glyphs may reach a little past the text's advance and line height;
    // measured for the font at its first stamp.
    int m_stampMargin = -1;
    QHash<QString, QStaticText> m_texts;
    QHash<StampKey, QImage> m_stamps;
};
