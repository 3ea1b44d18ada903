#pragma once
// Colour classes of the views' pixels, loose enough for antialiased edges.

#include <QImage>
#include <QRect>
#include <QRgb>

#include <functional>

class QPainter;
class QSize;

// The finger dot and crosshair (blue) and the second finger (pure red).
bool isBlue(QRgb c);
bool isPureRed(QRgb c);
// Signal bars: a red bar (hue 0) has far more red than blue, a blue bar (hue
// 160/255) the reverse.
bool isRedBar(QRgb c);
bool isBlueBar(QRgb c);

// How many pixels of the area (edges included) match.
int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match);

// The largest difference of one colour channel between two images of one
// size: 0 for the same picture, a few for edges blended in another order.
int largestDifference(const QImage& a, const QImage& b);

// A white opaque image, as a window's, with draw's smoothed painting on it.
QImage paintedOnWhite(const QSize& size, const std::function<void(QPainter&)>& draw);
