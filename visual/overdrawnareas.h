#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QImage;
class QPainter;
class QPixmap;
class QRegion;

// The areas a view's frame draws over its cached background, so that the
// next frame painted into the window's image restores only those areas from
// the background instead of copying the background over the whole view (a
// copy of every pixel of the view for each frame at the data's pace).
//
// The window's image keeps what was last painted into it; a paint that is
// not of the whole view, into another device (a grab), into an image that
// was cleared before the paint (a translucent window's), at another place,
// or over another background, draws the whole background instead.
// The view says when other pixels may have taken its place (hidden, shown).
class OverdrawnAreas
{
public:
    // What a frame draws falls in two layers: the marks, drawn first, and
    // a top layer that a frame may leave as the last frame drew it.
    enum class Layer { Marks, Top };

    // Draws the background for a paint of the view (its rectangle in its
    // own coordinates) over the given region, whole or over the last
    // frame's areas only, and begins this frame's list of areas.
    //
    // With the areas this frame's marks will cover (comingMarks), the last
    // frame's top layer stays where it is, neither drawn over again nor to
    // be drawn, if the frame restores areas only and no mark of the last
    // frame or of this one touches it. Returns whether it stays.
    bool drawBackground(QPainter &painter, const QRegion &region, const QRect &view, const QPixmap &background,
                        const QVector<QRect> *comingMarks = nullptr);

    // This frame draws over the area (in the view's coordinates; a pixel or
    // two too large is harmless).
    void add(const QRect &area, Layer layer = Layer::Marks);

    // What is in the window's image at the view's place is not known.
    void forget() { m_known = false; }

    // Whether the frame being painted goes into the window's image (its
    // areas are kept for the next one).
    bool recording() const { return m_recording; }

    // Whether the last drawBackground drew only the areas.
    bool restoredAreasOnly() const { return m_restoredAreasOnly; }

private:
    struct Place
    {
        qint64 image = 0;
        QSize imageSize;
        QPoint offset;
        QSize view;
        qint64 background = 0;
        bool operator==(const Place &other) const
        {
            return image == other.image && imageSize == other.imageSize && offset == other.offset
                   && view == other.view && background == other.background;
        }
    };
    // The image a paint goes into, if one this can keep track of.
    static const QImage *placeOf(const QPainter &painter, const QRect &view, const QPixmap &background,
                                 Place *place);
    bool keptLastFrame(const QImage &image, const QRect &view, const QPixmap &background);
    bool topCanStay(const QVector<QRect> &comingMarks) const;

    // The place of the last frame painted into a window's image and the
    // areas it drew; known only when that frame was whole.
    bool m_known = false;
    Place m_place;
    struct Area
    {
        QRect rect;
        Layer layer;
    };
    QVector<Area> m_areas;
    // The frame being painted goes into that image: its areas are kept.
    bool m_recording = false;
    bool m_restoredAreasOnly = false;
    // The background's colours at the view's four corners.
    qint64 m_cornersOf = 0;
    QRgb m_corners[4] = {};
};
