#include "tests/support/pixels.h"

bool isBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; }
bool isPureRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80 && qGreen(c) < 80; }
bool isRedBar(QRgb c) { return qRed(c) > qBlue(c) + 40; }
bool isBlueBar(QRgb c) { return qBlue(c) > qRed(c) + 40; }

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QRgb)>& match)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}
