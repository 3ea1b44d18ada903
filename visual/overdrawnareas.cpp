#include "visual/overdrawnareas.h"

#include "visual/pixelgrid.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

bool OverdrawnAreas::placeOf(const QPainter &painter, const QRect &view, const QPixmap &background, Place *place)
{
    const QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || !takesStamps(painter))
        return false;
    const auto *image = static_cast<const QImage *>(device);
    // A window image with an alpha channel is cleared where it is painted.
    if (image->hasAlphaChannel() || image->devicePixelRatioF() != 1.0 || background.devicePixelRatioF() != 1.0)
        return false;
    // The high half of the key names the image's pixels for their lifetime.
    place->image = image->cacheKey() >> 32;
    place->imageSize = image->size();
    const QTransform &transform = painter.deviceTransform();
    place->offset = QPoint(int(transform.dx()), int(transform.dy()));
    place->view = view.size();
    place->background = background.cacheKey();
    return true;
}

void OverdrawnAreas::drawBackground(QPainter &painter, const QRegion &region, const QRect &view,
                                    const QPixmap &background)
{
    Place place;
    const bool intoImage = placeOf(painter, view, background, &place);
    const bool whole = QRegion(view).subtracted(region).isEmpty();
    m_restoredAreasOnly = intoImage && whole && m_known && place == m_place;
    if (m_restoredAreasOnly) {
        for (const QRect &area : qAsConst(m_areas)) {
            const QRect inside = area & view;
            if (!inside.isEmpty())
                painter.drawPixmap(inside.topLeft(), background, inside);
        }
    } else {
        painter.drawPixmap(0, 0, background);
    }
    // A frame into another device leaves what is known of the window's image.
    m_recording = intoImage;
    if (intoImage) {
        m_areas.clear();
        m_place = place;
        // A frame of part of the view leaves the rest of the last frame.
        m_known = whole;
    }
}

void OverdrawnAreas::add(const QRect &area)
{
    if (m_recording)
        m_areas.append(area);
}
