// One full paint of the touch view at the main window's size: 15 channels of
// signal bars, two fingers and a full trace of 101 points per finger (device
// mode 6, the busiest), rendered into a QImage. Prints the median and spread
// of many paints; it is a figure to quote, not a pass/fail test.

#include "visual/touchview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray dualTouchPacket(int x1, int y1, int x2, int y2)
{
    QByteArray packet(7, '\0');
    packet[0] = char(0x04);
    packet[1] = char(x1 >> 4);
    packet[2] = char(y1 >> 4);
    packet[3] = char(((x1 & 0x0F) << 4) | (y1 & 0x0F));
    packet[4] = char(x2 >> 4);
    packet[5] = char(y2 >> 4);
    packet[6] = char(((x2 & 0x0F) << 4) | (y2 & 0x0F));
    return packet;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

void run(TouchView &view, QImage &image, int mode, int paints)
{
    view.setDeviceMode(mode);
    std::vector<double> ms;
    ms.reserve(size_t(paints));
    for (int i = 0; i < 20; ++i)
        view.render(&image);
    QElapsedTimer timer;
    for (int i = 0; i < paints; ++i) {
        timer.start();
        view.render(&image);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("mode %d: %d paints of %dx%d, median %.3f ms, p10 %.3f ms, p90 %.3f ms\n", mode, paints,
                image.width(), image.height(), percentile(ms, 0.5), percentile(ms, 0.1), percentile(ms, 0.9));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int paints = argc > 1 ? std::max(10, atoi(argv[1])) : 500;

    TouchView view;
    view.resize(1000, 620);
    view.setDeviceMode(6);
    view.setNumberOfXChannels(9);
    view.setNumberOfYChannels(6);
    view.applyPinConfigurationSlot();
    view.setResolution(4095, 4095);

    QByteArray normalized(15, '\0');
    for (int i = 0; i < normalized.size(); ++i)
        normalized[i] = char((i * 37) % 256);
    view.selfNormalizedDataSlot(normalized);

    // A sweep, newest last: two fingers moving apart diagonally.
    for (int i = 0; i < 150; ++i)
        view.touchDataSlot(dualTouchPacket(1000 + 10 * i, 1000 + 8 * i, 3000 - 9 * i, 1200 + 11 * i));
    std::printf("finger-1 points %d, finger-2 points %d\n", view.fingerOnePoints().size(),
                view.fingerTwoPoints().size());

    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    run(view, image, 6, paints);
    run(view, image, 5, paints);
    run(view, image, 0, paints);
    return 0;
}
