// One full paint of the sensor view, the gesture-tab view and the current
// gesture window at 1000 x 620, each in its busiest state, rendered into a
// QImage. Prints the median and spread of many paints; a figure to quote,
// not a pass/fail test.
//
//   sensor view:   22 X and 22 Y channels with bars and two-line pin labels,
//                  a full red two-finger path of 101 points;
//   gesture tab:   device mode 5 (drawn mirrored), four swipe boxes with
//                  crossed sides and arrows, a full stroke of 101 points;
//   gesture window: a custom picture under the palm picture (two pictures
//                  loaded and scaled at every paint), and a tap count.

#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/gesturewindowwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray touchPacket(quint8 flags, int x, int y)
{
    QByteArray packet(4, '\0');
    packet[0] = char(flags);
    packet[1] = char(x >> 4);
    packet[2] = char(y >> 4);
    packet[3] = char(((x & 0x0F) << 4) | (y & 0x0F));
    return packet;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[size_t(p * double(values.size() - 1))];
}

void run(const char *name, QWidget &view, int paints)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (int i = 0; i < 20; ++i)
        view.render(&image);
    std::vector<double> ms;
    ms.reserve(size_t(paints));
    QElapsedTimer timer;
    for (int i = 0; i < paints; ++i) {
        timer.start();
        view.render(&image);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // PADSCOPE_BENCH_SAVE=<folder> keeps the last paint of each view, to see what was measured.
    const QString folder = qEnvironmentVariable("PADSCOPE_BENCH_SAVE");
    if (!folder.isEmpty())
        image.save(QStringLiteral("%1/%2.png").arg(folder, QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-'))));
    std::printf("%-15s %d paints of %dx%d, median %.3f ms, p10 %.3f ms, p90 %.3f ms\n", name, paints,
                image.width(), image.height(), percentile(ms, 0.5), percentile(ms, 0.1), percentile(ms, 0.9));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int paints = argc > 1 ? std::max(10, atoi(argv[1])) : 500;

    SensorView sensor;
    sensor.resize(1000, 620);
    sensor.setDeviceMode(1);
    sensor.setNumberOfXChannels(22);
    sensor.setNumberOfYChannels(22);
    for (quint32 row = 0; row < 22; ++row)
        sensor.setPinMapRegister(0x75 + row, 10 + row % 20);
    sensor.applyPinConfigurationSlot();
    QByteArray normalized(44, '\0');
    for (int i = 0; i < normalized.size(); ++i)
        normalized[i] = char((i * 37) % 256);
    sensor.selfNormalizedDataSlot(normalized);
    for (int i = 0; i < 150; ++i)
        sensor.touchDataSlot(touchPacket(0x05, 100 + 7 * i, 100 + 5 * i));
    run("sensor view", sensor, paints);

    GestureReplayView gestures;
    gestures.resize(1000, 620);
    gestures.setDeviceMode(5);
    gestures.setResolution(1023, 1023);
    gestures.setEdgeAreaBoundary(40);
    gestures.setXSwipeDistanceThreshold(60);
    gestures.setYSwipeDistanceThreshold(60);
    // A stroke rightwards and then downwards: five anchors (four kept).
    for (int i = 0; i < 75; ++i)
        gestures.touchDataSlot(touchPacket(0x05, 200 + 6 * i, 300));
    for (int i = 0; i < 75; ++i)
        gestures.touchDataSlot(touchPacket(0x05, 650, 300 + 6 * i));
    std::printf("gesture tab: %d stroke points, %d anchors\n", gestures.strokePoints().size(),
                gestures.swipeAnchors().size());
    run("gesture tab", gestures, paints);

    QTemporaryDir folder;
    QImage custom(215, 215, QImage::Format_ARGB32);
    custom.fill(QColor(200, 230, 255));
    custom.save(folder.filePath(QStringLiteral("wave.png")));
    QFile file(folder.filePath(QStringLiteral("customGesture.txt")));
    file.open(QIODevice::WriteOnly);
    file.write("176,Wave,wave\n");
    file.close();
    GestureWindowWidget window(folder.path(), nullptr);
    window.resize(1000, 620);
    window.setDeviceMode(1);
    window.setGestureData(QByteArray::fromHex("b000"));
    run("gesture window", window, paints);
    window.setGestureData(QByteArray::fromHex("93"));
    run("gesture window (tap count)", window, paints);
    return 0;
}
