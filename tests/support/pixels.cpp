/*
 * Helpers for checking painted images: colour classes by channel thresholds, counting matches in a
 * rectangle, the largest channel difference between two images, and painting on a white
 * antialiased canvas.
 */
#include "tests/support/pixels.h"

#include <QPainter>
#include <QSize>

#include <algorithm>
#include <cstdlib>

bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }
bool isPureRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80 && qGreen(c) < 80; }
// The bar tests compare channels with each other instead of fixed thresholds, so tinted or
// antialiased pixels still count.
bool isRedBar(QRgb c) { return qRed(c) > qBlue(c) + 40; }
bool isBlueBar(QRgb c) { return qBlue(c) > qRed(c) + 40; }

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    // bottom() and right() are inclusive in QRect, hence the <= bounds.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

int largestDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    // Walks a's size and reads b at the same coordinates, so b must be at least as large; alpha is
    // ignored.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

QImage paintedOnWhite(const QSize& size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    draw(painter);
    return image;
}
