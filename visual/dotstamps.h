#pragma once

#include <QHash>
#include <QImage>

class QColor;
class QPainter;
class QPoint;

// The touch view's finger dots: a point drawn with a round-capped pen of the
// dot's diameter, smoothed. Such a dot goes through the stroker at every
// paint; drawn once into an image for its diameter and colour, it is one
// image blend, and lands on the same pixels, its centre being a whole
// pixel. A painter that does not take stamps draws the point itself.
class DotStamps
{
public:
    // As painter.setPen(QPen(colour, diameter, Qt::SolidLine, Qt::RoundCap))
    // and painter.drawPoint(centre), but for the painter's pen.
    void draw(QPainter &painter, const QPoint &centre, int diameter, const QColor &colour);

    int size() const { return m_stamps.size(); }

private:
    // A view shows two colours at one diameter at a time; past this many
    // (a view resized again and again) they are made again as they come.
    static constexpr int MaxStamps = 16;

    QHash<quint64, QImage> m_stamps;
};
