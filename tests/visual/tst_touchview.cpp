// The touch view rendered into images and checked at the pixels that carry
// meaning. The view is 400 x 300: pad 300 x 225, with 9 x 6 channels cells of
// 33.3 x 37.5, signal strips of 60 (right) and 45 (bottom) from x = 340 and
// y = 255, default full scale 576 x 384.

#include "visual/viewpanel.h"

#include <memory>
#include "visual/repaintthrottle.h"
#include "visual/touchview.h"
#include "tests/support/pixels.h"
#include "tests/support/touchpacket.h"
#include "tests/support/paintcounter.h"
#include "tests/support/widgetimage.h"

#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QtTest>

namespace {

const int kWidth = 400;
const int kHeight = 300;

QByteArray dualTouchPacket(quint8 flags, int x1, int y1, int x2, int y2)
{
    return touchPacket(flags, x1, y1) + touchPacket(0, x2, y2).mid(1);
}

bool isLightGray(QRgb c)
{
    return qRed(c) > 150 && qRed(c) < 235 && qAbs(qRed(c) - qBlue(c)) < 8 && qAbs(qRed(c) - qGreen(c)) < 8;
}
bool isWhite(QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; }

const QRect kPad(0, 0, 300, 225);

// Pixel of a controller position in modes 5 and 6 (Y up), full scale 576 x 384.
QPoint mappedUp(int x, int y)
{
    return QPoint(int(x / 576.0f * 300.0f), int(225.0f - y / 384.0f * 225.0f));
}

// How strongly blue the most blue pixel near a point is.
int maxBlueness(const QImage &image, const QPoint &centre)
{
    int best = -255;
    for (int y = centre.y() - 2; y <= centre.y() + 2; ++y)
        for (int x = centre.x() - 2; x <= centre.x() + 2; ++x)
            best = qMax(best, qBlue(image.pixel(x, y)) - qRed(image.pixel(x, y)));
    return best;
}

} // namespace

class TestTouchVisualization : public QObject
{
    Q_OBJECT

private:
    // A fresh view without a link: device mode from the setter, default
    // counts, full scale 576 x 384.
    void prepare(TouchView &view, int mode)
    {
        view.resize(kWidth, kHeight);
        view.setDeviceMode(mode);
        view.setResolution(9 * 64, 6 * 64);
        // Leave the shared finger state at "two fingers" so that the first
        // single-finger packet of a test is a change of state.
        view.touchDataSlot(touchPacket(0x04, 0, 0));
        view.touchDataSlot(touchPacket(0x00, 0, 0));
    }

private slots:
    void dotAndCrosshairAtMappedPixel_data();
    void dotAndCrosshairAtMappedPixel();
    void secondFingerDrawnRedInModeSix();
    void barColourAgainstThreshold_data();
    void barColourAgainstThreshold();
    void firstYBarFollowsDeviceMode_data();
    void firstYBarFollowsDeviceMode();
    void shortNormalizedDataDrawsNoBars();
    void thresholdLineFollowsTheThreshold();
    void legendFollowsTheMode();
    void noTouchPacket_data();
    void noTouchPacket();
    void releaseRepaintsOnlyWhatItChanges_data();
    void releaseRepaintsOnlyWhatItChanges();
    void textBlockIgnoresWidgetFont_data();
    void textBlockIgnoresWidgetFont();
    void fingerStateFromFlags_data();
    void fingerStateFromFlags();
    void pointHistoryCap_data();
    void pointHistoryCap();
    void changeOfFingerStateRestartsTrace();
    void zeroScaleOrChannelsDrawNothing_data();
    void zeroScaleOrChannelsDrawNothing();
    void pinConfigurationAppliesPendingCounts();
    void framesIntoTheWindowShowWholeFrames_data();
    void framesIntoTheWindowShowWholeFrames();
    void signalsKeepTheirPaceWhileAFingerMoves();
    void changedGeometryPaintsAsAFreshView_data();
    void changedGeometryPaintsAsAFreshView();
    void coordinateBitsGiveTheFullScale_data();
    void coordinateBitsGiveTheFullScale();
    void panelFormAndForwarding();
};

void TestTouchVisualization::dotAndCrosshairAtMappedPixel_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("reportedY");
    QTest::addColumn<int>("storedY");
    QTest::addColumn<int>("pixelY");

    // X = 200 maps to 200 / 576 x 300 = 104 in every row; Y = 120 to 70.3.
    QTest::newRow("mode 0, Y down") << 0 << 120 << 120 << 70;
    QTest::newRow("mode 2, Y down") << 2 << 120 << 120 << 70;
    // Modes 1 and 4 report Y from the other edge: 384 - 120 = 264 -> 154.
    QTest::newRow("mode 1, Y replaced") << 1 << 120 << 264 << 154;
    QTest::newRow("mode 4, Y replaced") << 4 << 120 << 264 << 154;
    QTest::newRow("mode 1, Y 0 at the bottom") << 1 << 0 << 384 << 225;
    // A Y past the full scale lands on the edge instead of wrapping around.
    QTest::newRow("mode 1, Y past full scale") << 1 << 500 << 0 << 0;
    // Modes 5 and 6 draw Y growing upwards: 225 - 70.3 -> 154.
    QTest::newRow("mode 5, Y up") << 5 << 120 << 120 << 154;
    QTest::newRow("mode 6, Y up") << 6 << 120 << 120 << 154;
}

void TestTouchVisualization::dotAndCrosshairAtMappedPixel()
{
    QFETCH(int, mode);
    QFETCH(int, reportedY);
    QFETCH(int, storedY);
    QFETCH(int, pixelY);

    TouchView view;
    prepare(view, mode);
    view.touchDataSlot(touchPacket(0x01, 200, reportedY));
    QCOMPARE(view.fingerOnePoints().size(), 1);
    QCOMPARE(view.fingerOnePoints().first(), QPoint(200, storedY));
    QCOMPARE(view.fingerState(), 1u);

    const QImage image = render(view);
    const int dotY = qBound(0, pixelY, 224);
    QVERIFY2(isBlue(image.pixel(104, dotY)), "finger dot at the mapped pixel");
    // The dot is 4 pixels wide, so 10 pixels away is outside it.
    QVERIFY(!isBlue(image.pixel(104, qBound(0, pixelY + 10, 224))) || pixelY + 10 > 224);
    QVERIFY(!isBlue(image.pixel(104, qBound(0, pixelY - 10, 224))) || pixelY - 10 < 0);
    QCOMPARE(countPixels(image, kPad.adjusted(0, 0, -1, -1), isBlue) > 0, true);

    // Crosshair: light grey through the dot, clear of the channel grid lines
    // (x = 16, 50, 83, ... and y = 18, 56, 93, ...).
    QVERIFY2(isLightGray(image.pixel(104, dotY < 100 ? 150 : 40)), "vertical crosshair line");
    if (pixelY > 0 && pixelY < 225) {
        QVERIFY2(isLightGray(image.pixel(30, pixelY)), "horizontal crosshair line");
        QVERIFY2(isWhite(image.pixel(30, pixelY + 5)), "crosshair is thin");
    }
    QVERIFY2(isWhite(image.pixel(110, 40)) || dotY < 50, "nothing beside the vertical line");
}

void TestTouchVisualization::secondFingerDrawnRedInModeSix()
{
    TouchView view;
    prepare(view, 6);
    view.touchDataSlot(touchPacket(0x01, 0, 0));
    view.touchDataSlot(dualTouchPacket(0x04, 200, 96, 400, 288));
    QCOMPARE(view.fingerState(), 2u);
    QCOMPARE(view.fingerTwoPoints().first(), QPoint(400, 288));

    QImage image = render(view);
    QVERIFY(isBlue(image.pixel(104, 168)));
    // 400 / 576 x 300 = 208; Y up: 225 - 168.75 = 56.
    QVERIFY2(isPureRed(image.pixel(208, 56)), "second finger dot");

    // Back to one finger: the second finger is no longer drawn.
    view.touchDataSlot(touchPacket(0x01, 200, 96));
    image = render(view);
    QVERIFY(!isPureRed(image.pixel(208, 56)));
}

void TestTouchVisualization::barColourAgainstThreshold_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("blue");
    QTest::newRow("below threshold") << 99 << false;
    QTest::newRow("at threshold") << 100 << false;
    QTest::newRow("just above") << 101 << true;
    QTest::newRow("full scale") << 255 << true;
}

void TestTouchVisualization::barColourAgainstThreshold()
{
    QFETCH(int, value);
    QFETCH(bool, blue);

    TouchView view;
    prepare(view, 0);
    view.setTouchThresholdX(100);
    view.setTouchThresholdY(100);
    QByteArray normalized(15, char(0));
    normalized[4] = char(value);   // X channel 4: the bar at x 133..166 under the pad
    normalized[10] = char(value);  // Y channel 1 in mode 0: the bar at y 37..75 right of the pad
    view.selfNormalizedDataSlot(normalized);

    const QImage image = render(view);
    const QRgb xBar = image.pixel(150, 262);
    const QRgb yBar = image.pixel(348, 56);
    QVERIFY2(blue ? isBlueBar(xBar) : isRedBar(xBar), qPrintable(QColor(xBar).name()));
    QVERIFY2(blue ? isBlueBar(yBar) : isRedBar(yBar), qPrintable(QColor(yBar).name()));
    // A zero value draws no bar beside it.
    QVERIFY(isWhite(image.pixel(116, 262)));
}

void TestTouchVisualization::firstYBarFollowsDeviceMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("blue");
    // Byte 9 (first Y channel) is 90, the last byte 200; the threshold is 100.
    QTest::newRow("mode 0: byte 9 on top") << 0 << false;
    QTest::newRow("mode 2: last byte on top") << 2 << true;
}

void TestTouchVisualization::firstYBarFollowsDeviceMode()
{
    QFETCH(int, mode);
    QFETCH(bool, blue);

    TouchView view;
    prepare(view, mode);
    QByteArray normalized(15, char(0));
    normalized[9] = char(90);
    normalized[14] = char(200);
    view.selfNormalizedDataSlot(normalized);

    const QRgb top = render(view).pixel(348, 18);
    QVERIFY2(blue ? isBlueBar(top) : isRedBar(top), qPrintable(QColor(top).name()));
}

void TestTouchVisualization::shortNormalizedDataDrawsNoBars()
{
    TouchView view;
    prepare(view, 0);
    view.selfNormalizedDataSlot(QByteArray(14, char(200)));
    QImage image = render(view);
    QCOMPARE(countPixels(image, QRect(0, 256, 300, 14), isBlueBar), 0);
    QCOMPARE(countPixels(image, QRect(341, 0, 50, 220), isBlueBar), 0);
    // The X threshold line (y = 255 + 100 / 255 x 45 = 272) stays.
    QVERIFY(countPixels(image, QRect(0, 271, 300, 2), isRedBar) > 50);

    view.selfNormalizedDataSlot(QByteArray(15, char(200)));
    image = render(view);
    QVERIFY(countPixels(image, QRect(0, 256, 300, 14), isBlueBar) > 1000);
    QVERIFY(countPixels(image, QRect(341, 0, 40, 220), isBlueBar) > 1000);
}

void TestTouchVisualization::thresholdLineFollowsTheThreshold()
{
    // The line moves with its threshold from one paint to the next, and
    // no line stays behind where it was.
    TouchView view;
    prepare(view, 0);
    QImage image = render(view);
    QVERIFY(countPixels(image, QRect(0, 271, 300, 2), isRedBar) > 50);
    QCOMPARE(countPixels(image, QRect(0, 289, 300, 3), isRedBar), 0);

    view.setTouchThresholdX(200); // y = 255 + 200 / 255 x 45 = 290
    image = render(view);
    QCOMPARE(countPixels(image, QRect(0, 271, 300, 2), isRedBar), 0);
    QVERIFY(countPixels(image, QRect(0, 289, 300, 3), isRedBar) > 50);
}

void TestTouchVisualization::legendFollowsTheMode()
{
    // A view whose mode changes shows that mode's legend and layout, as a
    // view made in that mode does.
    TouchView switched;
    prepare(switched, 1);
    const QImage before = render(switched);
    switched.setDeviceMode(5);
    TouchView fresh;
    prepare(fresh, 5);
    const QImage expected = render(fresh);
    QVERIFY(expected != before);
    QCOMPARE(render(switched), expected);
}

void TestTouchVisualization::noTouchPacket_data()
{
    QTest::addColumn<bool>("autoClear");
    QTest::newRow("auto clear on: back to the N/A texts") << true;
    QTest::newRow("auto clear off: last position stays") << false;
}

void TestTouchVisualization::noTouchPacket()
{
    QFETCH(bool, autoClear);

    TouchView fresh;
    prepare(fresh, 0);
    const QImage noTouchImage = render(fresh);

    TouchView view;
    prepare(view, 0);
    view.graphAutoClear(autoClear);
    view.touchDataSlot(touchPacket(0x01, 200, 96));
    const QImage touchImage = render(view);
    view.touchDataSlot(touchPacket(0x00, 300, 300));
    const QImage afterImage = render(view);

    // The coordinate and finger-state rows in the lower right corner.
    const QRect textRows(kWidth - 105, kHeight - 54, 105, 26);
    QVERIFY(touchImage.copy(textRows) != noTouchImage.copy(textRows));
    if (autoClear) {
        // "X: N/A, Y: N/A" and "No Touch", no marks: as a view that never saw a finger.
        QCOMPARE(afterImage, noTouchImage);
        QCOMPARE(view.fingerState(), 0u);
        QVERIFY(view.fingerOnePoints().isEmpty());
    } else {
        QCOMPARE(afterImage, touchImage);
        QCOMPARE(view.fingerState(), 1u);
        QCOMPARE(view.fingerOnePoints().size(), 1);
    }
}

void TestTouchVisualization::releaseRepaintsOnlyWhatItChanges_data()
{
    QTest::addColumn<bool>("autoClear");
    QTest::newRow("auto clear on: the first release clears") << true;
    QTest::newRow("auto clear off: a release changes nothing") << false;
}

void TestTouchVisualization::releaseRepaintsOnlyWhatItChanges()
{
    // The touch job goes on reporting while no finger is on the pad; those
    // reports show nothing new and cost no repaint.
    QFETCH(bool, autoClear);
    TouchView view;
    prepare(view, 0);
    view.graphAutoClear(autoClear);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    PaintCounter counter;
    view.installEventFilter(&counter);
    const int settleMs = RepaintThrottle::FrameMs + RepaintThrottle::LastDataMs + 10;

    view.touchDataSlot(touchPacket(0x01, 200, 96));
    QTRY_VERIFY(counter.paints > 0);
    QTest::qWait(settleMs);
    int paints = counter.paints;
    view.touchDataSlot(touchPacket(0x00, 200, 96));
    QTest::qWait(settleMs);
    QCOMPARE(counter.paints, paints + (autoClear ? 1 : 0));

    paints = counter.paints;
    for (int i = 0; i < 5; ++i) {
        view.touchDataSlot(touchPacket(0x00, 200, 96));
        QTest::qWait(RepaintThrottle::FrameMs + 2);
    }
    QTest::qWait(settleMs);
    QCOMPARE(counter.paints, paints);
}

void TestTouchVisualization::textBlockIgnoresWidgetFont_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 0") << 0;
    QTest::newRow("mode 5") << 5;
    QTest::newRow("mode 6") << 6;
}

void TestTouchVisualization::textBlockIgnoresWidgetFont()
{
    QFETCH(int, mode);

    // The lower-right block has a fixed row pitch and 105 (125) pixels of
    // width: whatever font the platform gives the widget, the rows must come
    // out the same and stay clear of the right edge, widest coordinates included.
    QImage images[2];
    const qreal pointSizes[2] = {6, 24};
    for (int k = 0; k < 2; ++k) {
        TouchView view;
        QFont font = view.font();
        font.setPointSizeF(pointSizes[k]);
        view.setFont(font);
        prepare(view, mode);
        view.setResolution(4095, 4095);
        view.touchDataSlot(dualTouchPacket(0x04, 4095, 4095, 4095, 4095));
        images[k] = render(view);
    }

    const QRect block(kWidth - 125, kHeight - 90, 125, 90);
    QCOMPARE(images[1].copy(block), images[0].copy(block));
    const auto isInk = [](QRgb c) { return qGray(c) < 160; };
    QVERIFY(countPixels(images[1], block, isInk) > 100);
    QCOMPARE(countPixels(images[1], QRect(kWidth - 2, kHeight - 90, 2, 90), isInk), 0);
}

void TestTouchVisualization::fingerStateFromFlags_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<uint>("state");
    QTest::newRow("0x01 single") << 0x01 << 1u;
    QTest::newRow("0x04 dual") << 0x04 << 2u;
    QTest::newRow("0x05 dual") << 0x05 << 2u;
    QTest::newRow("0x02 no touch") << 0x02 << 0u;
    QTest::newRow("0xFA no touch") << 0xFA << 0u;
}

void TestTouchVisualization::fingerStateFromFlags()
{
    QFETCH(int, flags);
    QFETCH(uint, state);

    TouchView view;
    prepare(view, 0);
    view.touchDataSlot(touchPacket(quint8(flags), 100, 100));
    QCOMPARE(view.fingerState(), state);
    QCOMPARE(view.fingerOnePoints().size(), state ? 1 : 0);
}

void TestTouchVisualization::pointHistoryCap_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("autoClear");
    QTest::addColumn<int>("expected");
    QTest::newRow("mode 5, auto clear on") << 5 << true << 101;
    QTest::newRow("mode 5, auto clear off") << 5 << false << 150;
    QTest::newRow("mode 6, auto clear on") << 6 << true << 101;
}

void TestTouchVisualization::pointHistoryCap()
{
    QFETCH(int, mode);
    QFETCH(bool, autoClear);
    QFETCH(int, expected);

    TouchView view;
    prepare(view, mode);
    view.graphAutoClear(autoClear);
    for (int i = 0; i < 150; ++i)
        view.touchDataSlot(dualTouchPacket(0x01, 3 * i, 2 * i, 0, 0));
    QCOMPARE(view.fingerOnePoints().size(), expected);
    // Newest first.
    QCOMPARE(view.fingerOnePoints().first(), QPoint(3 * 149, 2 * 149));
    QCOMPARE(view.fingerOnePoints().last().x(), 3 * (150 - expected));
    if (mode == 6)
        QCOMPARE(view.fingerTwoPoints().size(), expected);

    // The trace: segment 10 (from the newest) is strong; with auto clear on,
    // segment 90 has faded to a trace of its colour.
    const QImage image = render(view);
    const int recent = maxBlueness(image, mappedUp(3 * 139, 2 * 139));
    const int old = maxBlueness(image, mappedUp(3 * 59, 2 * 59));
    QVERIFY2(recent > 100, qPrintable(QString::number(recent)));
    if (autoClear)
        QVERIFY2(old < recent - 60, qPrintable(QStringLiteral("%1 vs %2").arg(old).arg(recent)));
    else
        QVERIFY2(old > 100, qPrintable(QString::number(old)));
}

void TestTouchVisualization::changeOfFingerStateRestartsTrace()
{
    TouchView view;
    prepare(view, 5);
    for (int i = 0; i < 10; ++i)
        view.touchDataSlot(touchPacket(0x01, 10 * i, 10));
    QCOMPARE(view.fingerOnePoints().size(), 10);
    view.touchDataSlot(touchPacket(0x05, 300, 300));
    QCOMPARE(view.fingerOnePoints().size(), 1);
    QCOMPARE(view.fingerState(), 2u);

    // clearGraph() empties the lists but the old picture stays until a repaint.
    view.clearGraph();
    QVERIFY(view.fingerOnePoints().isEmpty());

    // With auto clear off a change of state keeps the trace.
    view.graphAutoClear(false);
    view.touchDataSlot(touchPacket(0x01, 1, 1));
    view.touchDataSlot(touchPacket(0x04, 2, 2));
    QCOMPARE(view.fingerOnePoints().size(), 2);
}

void TestTouchVisualization::zeroScaleOrChannelsDrawNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("xChannels");
    QTest::addColumn<uint>("yChannels");
    // Mode 5 without a coordinate answer: 0 bits, full scale 0.
    QTest::newRow("mode 5, failed coordinate query") << 5 << 9u << 6u;
    QTest::newRow("mode 0, no channels") << 0 << 0u << 0u;
    QTest::newRow("mode 0, no X channels") << 0 << 0u << 6u;
    QTest::newRow("mode 2, no Y channels") << 2 << 9u << 0u;
}

void TestTouchVisualization::zeroScaleOrChannelsDrawNothing()
{
    QFETCH(int, mode);
    QFETCH(uint, xChannels);
    QFETCH(uint, yChannels);

    TouchView view;
    prepare(view, mode);
    view.setNumberOfXChannels(xChannels);
    view.setNumberOfYChannels(yChannels);
    view.applyPinConfigurationSlot();
    view.selfNormalizedDataSlot(QByteArray(15, char(200)));
    for (int i = 0; i < 20; ++i)
        view.touchDataSlot(touchPacket(0x01, 40 * i, 40 * i));
    // Packets too short to hold a position are dropped.
    view.touchDataSlot(QByteArray(1, char(0x01)));
    view.touchDataSlot(QByteArray());
    QCOMPARE(view.fingerOnePoints().size(), 20);

    const QImage image = render(view);
    QCOMPARE(countPixels(image, kPad, isBlue), 0);
    if (xChannels == 0)
        QCOMPARE(countPixels(image, QRect(0, 256, 300, 14), isBlueBar), 0);
    if (yChannels == 0)
        QCOMPARE(countPixels(image, QRect(341, 0, 50, 220), isBlueBar), 0);
    if (xChannels && yChannels == 0)
        QVERIFY(countPixels(image, QRect(0, 256, 300, 14), isBlueBar) > 1000);
}

void TestTouchVisualization::pinConfigurationAppliesPendingCounts()
{
    TouchView view;
    prepare(view, 0);
    view.touchDataSlot(touchPacket(0x01, 10, 10));
    view.setNumberOfXChannels(12);
    view.setNumberOfYChannels(8);
    // Reported counts wait for the pin configuration to be applied.
    QCOMPARE(view.numberOfXChannels(), 9u);
    QCOMPARE(view.fingerOnePoints().size(), 1);

    view.applyPinConfigurationSlot();
    QCOMPARE(view.numberOfXChannels(), 12u);
    QCOMPARE(view.numberOfYChannels(), 8u);
    QCOMPARE(view.xResolution(), 12u * 64u);
    QCOMPARE(view.yResolution(), 8u * 64u);
    QVERIFY(view.fingerOnePoints().isEmpty());

    // 12 X channels: cells of 25 pixels, grid lines at 12.5, 37.5, ... -> 12, 37.
    const QImage image = render(view);
    QVERIFY(isLightGray(image.pixel(37, 100)) || isLightGray(image.pixel(38, 100)));
    QVERIFY(isWhite(image.pixel(45, 100)));
}

void TestTouchVisualization::framesIntoTheWindowShowWholeFrames_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 1: crosshair and dot") << 1;
    QTest::newRow("mode 5: one finger's trace") << 5;
    QTest::newRow("mode 6: two fingers' traces") << 6;
}

void TestTouchVisualization::framesIntoTheWindowShowWholeFrames()
{
    // A frame painted into the window restores only what the last one drew
    // over the background. After a run of frames in which the finger moves,
    // lifts and comes back, the bars grow and shrink and a status message
    // comes and goes, the window must show what a whole paint shows.
    QFETCH(int, mode);
    TouchView view;
    prepare(view, mode);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QBackingStore *store = view.backingStore();
    QVERIFY(store && store->paintDevice()->devType() == QInternal::Image);
    const auto shown = [&] {
        const QImage window = static_cast<QImage *>(store->paintDevice())->copy(view.rect());
        return window.convertToFormat(QImage::Format_RGB32);
    };

    for (int frame = 0; frame < 40; ++frame) {
        const int x = 40 + frame * 13 % 500;
        const int y = 30 + frame * 29 % 330;
        if (frame % 9 == 8)
            view.touchDataSlot(touchPacket(0x00, x, y));
        else if (mode == 6 && frame % 3 == 0)
            view.touchDataSlot(dualTouchPacket(0x04, x, y, 560 - x, 380 - y));
        else
            view.touchDataSlot(touchPacket(0x01, x, y));
        QByteArray normalized(15, char(0));
        for (int i = 0; i < normalized.size(); ++i)
            normalized[i] = char((frame * 37 + i * 53) % (frame % 4 == 0 ? 40 : 256));
        view.selfNormalizedDataSlot(normalized);
        view.setStatusMessage(frame % 7 == 3 ? QStringLiteral("Mode changed") : QStringLiteral(" "));
        if (frame == 25)
            view.clearGraph();
        view.repaint();
        // A bar stamped in one and drawn in the other blends its edges in
        // one step instead of two (a few levels at most); anything left over
        // from an earlier frame differs by far more.
        QVERIFY2(largestDifference(shown(), render(view).convertToFormat(QImage::Format_RGB32)) <= 4,
                 qPrintable(QStringLiteral("frame %1").arg(frame)));
    }
}

void TestTouchVisualization::signalsKeepTheirPaceWhileAFingerMoves()
{
    // The finger is shown at the display's rate, the bars and values at
    // a third of it: a frame between two of theirs leaves them as the window
    // shows them, and the signals that came meanwhile follow at their pace
    // even when nothing else comes. At the demo's size, where the marks
    // and the signals lie apart.
    const QSize size(520, 549);
    const auto signalsOf = [](int level) {
        QByteArray normalized(15, char(0));
        for (int i = 0; i < normalized.size(); ++i)
            normalized[i] = char(level + 7 * i);
        return normalized;
    };
    const auto showing = [&](const QByteArray &normalized, const QVector<QByteArray> &touches) {
        TouchView reference;
        prepare(reference, 1);
        reference.resize(size);
        for (const QByteArray &touch : touches)
            reference.touchDataSlot(touch);
        reference.selfNormalizedDataSlot(normalized);
        return render(reference).convertToFormat(QImage::Format_RGB32);
    };

    TouchView view;
    prepare(view, 1);
    view.resize(size);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QBackingStore *store = view.backingStore();
    QVERIFY(store && store->paintDevice()->devType() == QInternal::Image);
    const auto shown = [&] {
        return static_cast<QImage *>(store->paintDevice())->copy(view.rect()).convertToFormat(QImage::Format_RGB32);
    };
    const QByteArray first = touchPacket(0x01, 200, 96);
    const QByteArray second = touchPacket(0x01, 330, 250);
    const QImage firstFrame = showing(signalsOf(25), {first});
    const QImage fingerMoved = showing(signalsOf(25), {first, second});

    // Shown, and then long enough ago for the next signals to be drawn at once.
    view.touchDataSlot(first);
    view.selfNormalizedDataSlot(signalsOf(20));
    QTest::qWait(2 * RepaintThrottle::SignalsFrameMs + 5);
    view.selfNormalizedDataSlot(signalsOf(25));
    // Started before the view's own clock for the signals, so never short of it.
    QElapsedTimer sinceSignals;
    sinceSignals.start();
    view.repaint();
    const QImage signalsDrawn = shown();
    view.touchDataSlot(second);
    view.selfNormalizedDataSlot(signalsOf(90));
    view.repaint();
    const QImage between = shown();
    const bool inTime = sinceSignals.elapsed() < RepaintThrottle::SignalsFrameMs - RepaintThrottle::FrameSlackMs;

    QVERIFY(largestDifference(signalsDrawn, firstFrame) <= 4);
    if (inTime)
        QVERIFY(largestDifference(between, fingerMoved) <= 4);
    QTRY_VERIFY(largestDifference(shown(), showing(signalsOf(90), {first, second})) <= 4);
}

void TestTouchVisualization::changedGeometryPaintsAsAFreshView_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("xChannels");
    QTest::addColumn<int>("yChannels");
    QTest::newRow("wider") << QSize(kWidth + 77, kHeight) << 9 << 6;
    QTest::newRow("taller") << QSize(kWidth, kHeight + 51) << 9 << 6;
    QTest::newRow("more channels") << QSize(kWidth, kHeight) << 12 << 8;
    QTest::newRow("fewer channels") << QSize(kWidth, kHeight) << 4 << 3;
}

void TestTouchVisualization::changedGeometryPaintsAsAFreshView()
{
    // The body and grid are kept from one paint to the next: a view painted
    // before its size or channel counts changed must not keep the old grid.
    QFETCH(QSize, size);
    QFETCH(int, xChannels);
    QFETCH(int, yChannels);
    const auto configure = [&](TouchView &view) {
        view.setNumberOfXChannels(quint32(xChannels));
        view.setNumberOfYChannels(quint32(yChannels));
        view.applyPinConfigurationSlot();
        view.resize(size);
    };

    TouchView changed;
    prepare(changed, 0);
    render(changed);
    configure(changed);

    TouchView fresh;
    prepare(fresh, 0);
    configure(fresh);

    QCOMPARE(render(changed), render(fresh));
}

void TestTouchVisualization::coordinateBitsGiveTheFullScale_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("bits");
    QTest::addColumn<uint>("fullScale");
    QTest::newRow("mode 5, 12 bits") << 5 << 12u << 4095u;
    QTest::newRow("mode 4, no answer") << 4 << 0u << 0u;
    // The register is a byte; positions are ints.
    QTest::newRow("mode 6, more bits than an int holds") << 6 << 200u << 0x7FFFFFFFu;
    QTest::newRow("mode 0 keeps the channel scale") << 0 << 12u << 9u * 64u;
}

// The link controller hands the answer of the opening over; applying the pin
// configuration takes it, however often, without asking the kit again.
void TestTouchVisualization::coordinateBitsGiveTheFullScale()
{
    QFETCH(int, mode);
    QFETCH(uint, bits);
    QFETCH(uint, fullScale);
    TouchView view;
    prepare(view, mode);
    view.setCoordinateBits(bits);
    view.applyPinConfigurationSlot();
    QCOMPARE(view.xResolution(), fullScale);
    QCOMPARE(view.yResolution(), mode == 0 ? 6u * 64u : fullScale);
}

void TestTouchVisualization::panelFormAndForwarding()
{
    const std::unique_ptr<ViewPanel> holder(ViewPanel::touch());
    ViewPanel &panel = *holder;
    QCOMPARE(panel.objectName(), QStringLiteral("ConfigureTouchTabMainVisualization"));
    auto *title = panel.findChild<QLabel *>(QStringLiteral("mainVisualizationTitleTextLabel"));
    auto *icon = panel.findChild<QLabel *>(QStringLiteral("mainVisualizationTitleIconLabel"));
    QVERIFY(title && icon);
    QCOMPARE(title->text(), QStringLiteral("Main Visualization"));
    QVERIFY2(!icon->pixmap(Qt::ReturnByValue).isNull(), "title icon comes from the resource tree");

    TouchView *view = panel.view<TouchView>();
    QCOMPARE(view->objectName(), QStringLiteral("graphWidget"));
    QCOMPARE(view->statusMessage(), QStringLiteral(" "));
    view->setStatusMessage(QStringLiteral("Serial Port Connected"));
    QCOMPARE(view->statusMessage(), QStringLiteral("Serial Port Connected"));

    view->graphAutoClear(false);
    QVERIFY(!view->isGraphAutoClear());
    view->setNumberOfXChannels(7);
    view->setNumberOfYChannels(5);
    view->applyPinConfigurationSlot();
    QCOMPARE(view->numberOfXChannels(), 7u);
    QCOMPARE(view->numberOfYChannels(), 5u);
    view->selfRawDataSlot(QVector<quint32>{1, 2, 3});
    QCOMPARE(view->selfRawData().size(), 3);
    view->touchDataSlot(touchPacket(0x01, 5, 6));
    QCOMPARE(view->fingerOnePoints().size(), 1);
    view->clearGraph();
    QVERIFY(view->fingerOnePoints().isEmpty());
}

QTEST_MAIN(TestTouchVisualization)
#include "tst_touchview.moc"
