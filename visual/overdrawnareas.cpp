#include "visual/overdrawnareas.h"

#include "visual/pixelgrid.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegion>

#include <algorithm>

const QImage *OverdrawnAreas::placeOf(const QPainter &painter, const QRect &view, const QPixmap &background,
                                      Place *place)
{
    const QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || !takesStamps(painter))
        return nullptr;
    const auto *image = static_cast<const QImage *>(device);
    if (image->devicePixelRatioF() != 1.0 || background.devicePixelRatioF() != 1.0)
        return nullptr;
    // The high half of the key names the image's pixels for their lifetime.
    place->image = image->cacheKey() >> 32;
    place->imageSize = image->size();
    const QTransform &transform = painter.deviceTransform();
    place->offset = QPoint(int(transform.dx()), int(transform.dy()));
    place->view = view.size();
    place->background = background.cacheKey();
    return image;
}

bool OverdrawnAreas::keptLastFrame(const QImage &image, const QRect &view, const QPixmap &background)
{
    // Some windows' images are cleared where they are about to be painted
    // (those of translucent windows, and on some platforms every one with
    // an alpha channel). A corner of the view that the last frame left as
    // the background must still show the background.
    if (m_cornersOf != background.cacheKey()) {
        const QImage picture = background.toImage();
        const QPoint corners[4] = {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()};
        for (int i = 0; i < 4; ++i)
            m_corners[i] = picture.valid(corners[i]) ? picture.pixel(corners[i]) : 0;
        m_cornersOf = background.cacheKey();
    }
    const QPoint corners[4] = {view.topLeft(), view.topRight(), view.bottomLeft(), view.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        const bool drawnOver = std::any_of(m_areas.cbegin(), m_areas.cend(),
                                           [&](const Area &area) { return area.rect.contains(corners[i]); });
        const QPoint inImage = corners[i] + m_place.offset;
        if (!drawnOver && image.valid(inImage))
            return image.pixel(inImage) == m_corners[i];
    }
    return false;
}

bool OverdrawnAreas::topCanStay(const QVector<QRect> &comingMarks) const
{
    bool anyTop = false;
    for (const Area &top : m_areas) {
        if (top.layer != Layer::Top)
            continue;
        anyTop = true;
        for (const Area &mark : m_areas) {
            if (mark.layer == Layer::Marks && mark.rect.intersects(top.rect))
                return false;
        }
        for (const QRect &mark : comingMarks) {
            if (mark.intersects(top.rect))
                return false;
        }
    }
    return anyTop;
}

bool OverdrawnAreas::drawBackground(QPainter &painter, const QRegion &region, const QRect &view,
                                    const QPixmap &background, const QVector<QRect> *comingMarks)
{
    Place place;
    const QImage *image = placeOf(painter, view, background, &place);
    const bool whole = QRegion(view).subtracted(region).isEmpty();
    m_restoredAreasOnly = image && whole && m_known && place == m_place && keptLastFrame(*image, view, background);
    const bool topStays = m_restoredAreasOnly && comingMarks && topCanStay(*comingMarks);
    QVector<Area> staying;
    if (m_restoredAreasOnly) {
        for (const Area &area : qAsConst(m_areas)) {
            if (topStays && area.layer == Layer::Top) {
                staying.append(area);
                continue;
            }
            const QRect inside = area.rect & view;
            if (!inside.isEmpty())
                painter.drawPixmap(inside.topLeft(), background, inside);
        }
    } else {
        painter.drawPixmap(0, 0, background);
    }
    // A frame into another device leaves what is known of the window's image.
    m_recording = image != nullptr;
    if (m_recording) {
        // The top layer left in place is still drawn over the background.
        m_areas = staying;
        m_place = place;
        // A frame of part of the view leaves the rest of the last frame.
        m_known = whole;
    }
    return topStays;
}

void OverdrawnAreas::add(const QRect &area, Layer layer)
{
    if (m_recording)
        m_areas.append({area, layer});
}
