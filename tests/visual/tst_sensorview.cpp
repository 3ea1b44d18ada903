// The sensor view rendered into images and checked at the pixels that carry
// meaning. The view is 400 x 300: pad 300 x 225, with 9 x 6 channels cells of
// 33.3 x 37.5, X labels in the band y 225..255 under the pad, Y labels in the
// band x 300..340 beside it, bars from x = 340 and y = 255.

#include "visual/viewpanel.h"

#include <memory>
#include "visual/sensorview.h"
#include "tests/support/pixels.h"
#include "tests/support/touchpacket.h"
#include "tests/support/widgetimage.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtTest>

namespace {

const int kWidth = 400;
const int kHeight = 300;

// The label text alone, drawn as the view draws it, on white.
QImage expectedLabel(const QWidget &view, const QRect &rect, const QString &text)
{
    QImage image = canvasLike(view);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setFont(view.font());
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter, text);
    return image;
}

bool isInk(QRgb c) { return qGray(c) < 160; }

} // namespace

class TestSensorVisualization : public QObject
{
    Q_OBJECT

private:
    void prepare(SensorView &view, int mode)
    {
        // Small enough that the labels fit their 33-pixel cells as they are.
        QFont font = view.font();
        font.setPointSizeF(7);
        view.setFont(font);
        view.resize(kWidth, kHeight);
        view.setDeviceMode(mode);
    }

private slots:
    void labelsFollowAppliedPinMap();
    void barColourAndYOrder_data();
    void barColourAndYOrder();
    void shortNormalizedDataDrawsNothing();
    void touchPath_data();
    void touchPath();
    void firstFingerBitAlone();
    void labelFontShrinksToFit();
    void zeroOrManyChannels_data();
    void zeroOrManyChannels();
    void panelFormAndForwarding();
};

void TestSensorVisualization::labelsFollowAppliedPinMap()
{
    SensorView view;
    prepare(view, 1);
    view.selfNormalizedDataSlot(QByteArray(15, char(50)));
    const QImage before = render(view);

    view.setPinMapRegister(0x75, 5);   // channel 0
    view.setPinMapRegister(0x7E, 12);  // channel 9, the first Y channel
    view.setPinMapRegister(0x8B, 40);  // the last register the routing hands on
    // Reports alone change nothing on screen.
    QCOMPARE(render(view), before);
    QCOMPARE(view.channelLabel(0), QStringLiteral("0\nAN00"));

    view.applyPinConfigurationSlot();
    QCOMPARE(view.channelLabel(0), QStringLiteral("0\nAN05"));
    QCOMPARE(view.channelLabel(9), QStringLiteral("9\nAN12"));
    QCOMPARE(view.channelLabel(22), QStringLiteral("22\nAN40"));
    QCOMPARE(view.channelLabel(14), QStringLiteral("14\nAN00"));
    const QImage after = render(view);

    // X channel 0's label under the first cell; the bottom Y row's label
    // (channel 9) beside the lowest cell. The outermost pixels of each
    // rectangle are left out: the pad's edge and the bar outlines touch them.
    const QRect xLabel(0, 225, 33, 30);
    const QRect yLabel(300, 187, 40, 37);
    for (const auto &check : {qMakePair(xLabel, QStringLiteral("0\nAN05")),
                              qMakePair(yLabel, QStringLiteral("9\nAN12"))}) {
        const QRect inner = check.first.adjusted(1, 1, -1, -1);
        const QImage expected = expectedLabel(view, check.first, check.second).copy(inner);
        QVERIFY(countPixels(expected, expected.rect(), isInk) > 20);
        QCOMPARE(after.copy(inner), expected);
        QVERIFY(before.copy(inner) != expected);
    }
}

void TestSensorVisualization::barColourAndYOrder_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("topBlue");
    // Byte 9 is 90 (below the threshold of 100), byte 14 is 200.
    QTest::newRow("mode 0: byte 9 on top") << 0 << false;
    QTest::newRow("mode 1: byte 14 on top") << 1 << true;
    QTest::newRow("mode 5: byte 14 on top") << 5 << true;
}

void TestSensorVisualization::barColourAndYOrder()
{
    QFETCH(int, mode);
    QFETCH(bool, topBlue);

    SensorView view;
    prepare(view, mode);
    QByteArray normalized(15, char(0));
    normalized[4] = char(101);  // X channel 4, just above the threshold
    normalized[5] = char(100);  // X channel 5, at the threshold
    normalized[9] = char(90);
    normalized[14] = char(200);
    view.selfNormalizedDataSlot(normalized);

    const QImage image = render(view);
    QVERIFY(isBlueBar(image.pixel(150, 262)));
    QVERIFY(isRedBar(image.pixel(183, 262)));
    const QRgb top = image.pixel(348, 18);
    const QRgb bottom = image.pixel(348, 206);
    QVERIFY2(topBlue ? isBlueBar(top) : isRedBar(top), qPrintable(QColor(top).name()));
    QVERIFY2(topBlue ? isRedBar(bottom) : isBlueBar(bottom), qPrintable(QColor(bottom).name()));
}

void TestSensorVisualization::shortNormalizedDataDrawsNothing()
{
    SensorView view;
    prepare(view, 1);
    view.selfNormalizedDataSlot(QByteArray(14, char(200)));
    QImage image = render(view);
    QCOMPARE(countPixels(image, QRect(0, 226, 300, 74), isInk), 0);
    QCOMPARE(countPixels(image, QRect(301, 0, 99, 224), isInk), 0);
    view.selfNormalizedDataSlot(QByteArray(15, char(200)));
    image = render(view);
    QVERIFY(countPixels(image, QRect(0, 256, 300, 40), isBlueBar) > 1000);
    QVERIFY(countPixels(image, QRect(0, 226, 300, 28), isInk) > 50);
}

void TestSensorVisualization::touchPath_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reportedY");
    QTest::addColumn<int>("storedY");
    QTest::addColumn<int>("pixelY");
    // X = 200 maps to 104; the scale is 576 x 384 in every mode.
    QTest::newRow("mode 5: Y 0 at the top") << 5 << 0 << 0 << 0;
    QTest::newRow("mode 1: Y 0 at the bottom") << 1 << 0 << 384 << 224;
    QTest::newRow("mode 4: Y replaced") << 4 << 120 << 264 << 154;
    QTest::newRow("mode 0: as reported") << 0 << 120 << 120 << 70;
}

void TestSensorVisualization::touchPath()
{
    QFETCH(int, mode);
    QFETCH(int, reportedY);
    QFETCH(int, storedY);
    QFETCH(int, pixelY);

    SensorView view;
    prepare(view, mode);
    view.touchDataSlot(touchPacket(0x01, 200, reportedY));
    QCOMPARE(view.touchPoints().first(), QPoint(200, storedY));
    QImage image = render(view);
    QVERIFY2(isBlue(image.pixel(104, qBound(0, pixelY, 223) + (pixelY == 0 ? 1 : 0))), "dot at the mapped pixel");

    // A path of two fingers is red; a single finger's is blue.
    for (int i = 1; i <= 20; ++i)
        view.touchDataSlot(touchPacket(0x05, 200 + 10 * i, 192));
    QCOMPARE(view.fingerState(), 2u);
    QCOMPARE(view.touchPoints().size(), 21);  // a change of finger state keeps the path
    image = render(view);
    // Half way along the path, clear of the newest dot: 300 -> 156, Y 192 -> 112.
    QVERIFY(countPixels(image, QRect(150, 108, 12, 8), isPureRed) > 5);

    for (int i = 0; i < 150; ++i)
        view.touchDataSlot(touchPacket(0x01, i, 100));
    QCOMPARE(view.touchPoints().size(), 101);
}

void TestSensorVisualization::firstFingerBitAlone()
{
    SensorView view;
    prepare(view, 1);
    view.touchDataSlot(touchPacket(0x01, 200, 100));
    view.touchDataSlot(touchPacket(0x01, 220, 100));
    QCOMPARE(view.touchPoints().size(), 2);
    // 0x04 (second finger only) counts as no touch here and empties the path.
    view.touchDataSlot(touchPacket(0x04, 300, 100));
    QVERIFY(view.touchPoints().isEmpty());
    QCOMPARE(view.fingerState(), 1u);
    QCOMPARE(countPixels(render(view), QRect(0, 0, 300, 225), isBlue), 0);
}

void TestSensorVisualization::labelFontShrinksToFit()
{
    // A large widget font is brought down until the labels fit their cells.
    SensorView view;
    prepare(view, 1);
    QFont big = view.font();
    big.setPointSizeF(24);
    const QStringList labels{QStringLiteral("0\nAN05"), QStringLiteral("14\nAN29")};
    QFont chosen;
    QVERIFY(SensorView::labelFont(big, QSize(33, 30), labels, &chosen));
    QVERIFY(chosen.pointSizeF() < 24 && chosen.pointSizeF() >= 6);
    const QFontMetrics metrics(chosen);
    QVERIFY(metrics.boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignCenter, labels.last()).width() <= 33);
    QVERIFY(!SensorView::labelFont(big, QSize(3, 30), labels, &chosen));

    view.setFont(big);
    view.selfNormalizedDataSlot(QByteArray(15, char(50)));
    const QImage image = render(view);
    QVERIFY(countPixels(image, QRect(0, 227, 300, 26), isInk) > 50);
    // No label spills into its neighbour's cell: the gap between cells 0 and 1 stays clear.
    QCOMPARE(countPixels(image, QRect(32, 227, 2, 26), isInk), 0);
}

void TestSensorVisualization::zeroOrManyChannels_data()
{
    QTest::addColumn<uint>("xChannels");
    QTest::addColumn<uint>("yChannels");
    QTest::newRow("no channels") << 0u << 0u;
    QTest::newRow("no Y channels") << 9u << 0u;
    // More channels than the pin map has rows, and more than there are pixels.
    QTest::newRow("255 x 255 channels") << 255u << 255u;
}

void TestSensorVisualization::zeroOrManyChannels()
{
    QFETCH(uint, xChannels);
    QFETCH(uint, yChannels);

    SensorView view;
    prepare(view, 1);
    view.setNumberOfXChannels(xChannels);
    view.setNumberOfYChannels(yChannels);
    view.applyPinConfigurationSlot();
    view.selfNormalizedDataSlot(QByteArray(int(xChannels + yChannels), char(200)));
    view.touchDataSlot(touchPacket(0x01, 40, 40));
    view.touchDataSlot(touchPacket(0x01, 80, 80));
    const QImage image = render(view);

    if (yChannels == 0 || xChannels == 0)
        QCOMPARE(countPixels(image, QRect(0, 0, 300, 225), isBlue), 0);
    if (xChannels == 9)
        QVERIFY(countPixels(image, QRect(0, 256, 300, 40), isBlueBar) > 1000);
    if (xChannels > 45) {
        // Channels past the pin map are labelled with their number alone.
        QCOMPARE(view.channelLabel(44), QStringLiteral("44\nAN00"));
        QCOMPARE(view.channelLabel(45), QStringLiteral("45"));
        // Bars show without their outlines; labels that cannot fit are left out.
        QVERIFY(countPixels(image, QRect(0, 256, 300, 40), isBlueBar) > 1000);
        QCOMPARE(countPixels(image, QRect(0, 227, 300, 26), isInk), 0);
    }
}

void TestSensorVisualization::panelFormAndForwarding()
{
    const std::unique_ptr<ViewPanel> holder(ViewPanel::sensor());
    ViewPanel &panel = *holder;
    QCOMPARE(panel.objectName(), QStringLiteral("ConfigureSensorTabMainVisualization"));
    auto *title = panel.findChild<QLabel *>(QStringLiteral("mainVisualizationTitleTextLabel"));
    auto *icon = panel.findChild<QLabel *>(QStringLiteral("mainVisualizationTitleIconLabel"));
    QVERIFY(title && icon);
    QCOMPARE(title->text(), QStringLiteral("Main Visualization"));
    QVERIFY(!icon->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(panel.findChild<QObject *>(QStringLiteral("configureSensorTabBodyFrameGridLayout")));

    SensorView *view = panel.view<SensorView>();
    QCOMPARE(view->objectName(), QStringLiteral("graphWidget"));
    view->setNumberOfXChannels(7);
    view->setNumberOfYChannels(5);
    view->setPinMapRegister(0x76, 21);
    QCOMPARE(view->numberOfXChannels(), 9u);
    view->applyPinConfigurationSlot();
    QCOMPARE(view->numberOfXChannels(), 7u);
    QCOMPARE(view->numberOfYChannels(), 5u);
    QCOMPARE(view->appliedPinTable().at(1), 21u);
    view->selfRawDataSlot(QVector<quint32>{1, 2, 3});
    QCOMPARE(view->selfRawData().size(), 3);
    view->touchDataSlot(touchPacket(0x01, 5, 6));
    QCOMPARE(view->touchPoints().size(), 1);
}

QTEST_MAIN(TestSensorVisualization)
#include "tst_sensorview.moc"
