#pragma once

#include <QPaintDevice>
#include <QPainter>
#include <QTransform>

#include <cmath>

// Whether what a painter draws lands on the device's pixel grid as it would
// at the origin: no transformation but a move by whole pixels (a widget's
// painter is moved to the widget's place in its window). Then something
// drawn once into an image at its offset within a pixel can be stamped
// again anywhere a whole number of pixels away.
inline bool movesByWholePixels(const QPainter &painter)
{
    const QTransform &transform = painter.deviceTransform();
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx())
           && transform.dy() == std::floor(transform.dy());
}

// ... and a stamp blends there as the drawing would: painted over at full
// opacity, on a device of one pixel per unit.
inline bool takesStamps(const QPainter &painter)
{
    const QPaintDevice *device = painter.device();
    return movesByWholePixels(painter) && painter.compositionMode() == QPainter::CompositionMode_SourceOver
           && painter.opacity() == 1.0 && (!device || device->devicePixelRatioF() == 1.0);
}
