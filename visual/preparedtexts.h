#pragma once

#include <QFont>
#include <QHash>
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

private:
    const QStaticText &prepared(const QPainter &painter, const QString &text);
    void draw(QPainter &painter, const QRect &rect, const QString &text, bool centred);

    // A view's texts are a few hundred at most; anything beyond that is
    // dropped and laid out again as it comes.
    static constexpr int MaxTexts = 512;

    QFont m_font;
    QHash<QString, QStaticText> m_texts;
};
