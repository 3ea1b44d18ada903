#pragma once

class QPainter;
class QRectF;

// One channel's signal bar as the touch and sensor views draw it: a dark
// grey outline, a blue body when the signal is above the touch threshold
// and a red one otherwise, shaded across and given a sheen along its length.
// Bars in cells only a pixel or two wide go without the outline, which would
// hide their colour.
class SignalBar
{
public:
    static void draw(QPainter &painter, const QRectF &bar, bool aboveThreshold, bool outlined = true);
};
