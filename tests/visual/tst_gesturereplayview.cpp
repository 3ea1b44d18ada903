// The gesture-tab view rendered into images and checked at the pixels that
// carry meaning. The view is 400 x 300 and the pad fills it; with the default
// full scale of 576 x 384 a controller unit is 0.694 pixels across and 0.781
// down, so the default swipe box (48 x 48) is 66 x 75 pixels and the tap box
// (20) 27 x 31. Timers are fired by calling their slots.

#include "visual/viewpanel.h"

#include <memory>
#include "visual/gesturereplayview.h"
#include "tests/support/touchpacket.h"
#include "tests/support/widgetimage.h"

#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QtTest>

using View = GestureReplayView;

namespace {

const int kWidth = 400;
const int kHeight = 300;

QPoint pixelOf(int x, int y) { return QPoint(int(x / 576.0 * 400), int(y / 384.0 * 300)); }

// A thin line on whole pixels is spread over two pixel columns by the
// antialiasing; look at the strongest of a small neighbourhood.
enum Family { Green, Olive, Red, Blue, Dark };
int strength(const QImage &image, const QPoint &at, Family family, int radius = 1)
{
    int best = 0;
    for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
        for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QRgb c = image.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            int s = 0;
            switch (family) {
            case Green: s = qMin(g - r, g - b); break;
            case Olive: s = qMin(qMin(r, g) - b, 60 - qAbs(r - g)); break;
            case Red: s = qMin(r - g, r - b); break;
            case Blue: s = qMin(b - r, b - g); break;
            case Dark: s = 255 - qMax(qMax(r, g), b); break;
            }
            best = qMax(best, s);
        }
    }
    return best;
}

} // namespace

class TestGesturesVisualization : public QObject
{
    Q_OBJECT

private:
    void prepare(View &view, int mode)
    {
        view.resize(kWidth, kHeight);
        view.setDeviceMode(mode);
        view.setResolution(576, 384);
        // Leave the shared finger state at "two fingers" and end that stroke,
        // so that every test starts a fresh stroke with one finger.
        view.touchDataSlot(touchPacket(0x04, 0, 0));
        view.touchDataSlot(touchPacket(0x00, 0, 0));
        view.tapTimeoutTimedout();
    }

private slots:
    void timerIntervals_data();
    void timerIntervals();
    void timersStartWithStroke_data();
    void timersStartWithStroke();
    void tapBoxColourFollowsTiming();
    void multiTapAreaAfterRelease();
    void idleReportsDoNotRestartTapTimer();
    void swipeChain();
    void startNearEdgeKeepsTap();
    void mirroredInModesFiveAndSix();
    void modeZeroDrawsPathOnly();
    void degenerateScales();
    void periodBytes_data();
    void periodBytes();
    void panelFormAndForwarding();
};

void TestGesturesVisualization::timerIntervals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("period");
    QTest::addColumn<uint>("timeout");
    QTest::addColumn<int>("interval");
    // ceil((period - 1) x 31 / 1000 x timeout) outside modes 5 and 6.
    QTest::newRow("tap at stroke start") << 1 << 645u << 25u << 500;
    QTest::newRow("tap hold at stroke start") << 1 << 645u << 60u << 1198;
    QTest::newRow("tap after release") << 1 << 1290u << 25u << 999;
    QTest::newRow("mode 7") << 7 << 645u << 25u << 500;
    QTest::newRow("exact product stays exact") << 0 << 1001u << 1000u << 31000;
    QTest::newRow("period 1") << 1 << 1u << 25u << 0;
    QTest::newRow("period 0 counts as none") << 1 << 0u << 25u << 0;
    QTest::newRow("largest registers") << 1 << 65535u << 255u << 518047;
    // trunc(period x timeout) in modes 5 and 6.
    QTest::newRow("mode 5") << 5 << 645u << 25u << 16125;
    QTest::newRow("mode 6") << 6 << 3u << 7u << 21;
    QTest::newRow("mode 6, zero timeout") << 6 << 645u << 0u << 0;
}

void TestGesturesVisualization::timerIntervals()
{
    QFETCH(int, mode);
    QFETCH(uint, period);
    QFETCH(uint, timeout);
    QFETCH(int, interval);
    QCOMPARE(View::timerInterval(mode, period, timeout), interval);
}

void TestGesturesVisualization::timersStartWithStroke_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("tap");
    QTest::addColumn<int>("tapHold");
    QTest::addColumn<int>("afterRelease");
    QTest::newRow("mode 1") << 1 << 500 << 1198 << 999;
    // Modes 5 and 6 let a running timer run on: the release does not restart it.
    QTest::newRow("mode 5") << 5 << 16125 << 38700 << 16125;
}

void TestGesturesVisualization::timersStartWithStroke()
{
    QFETCH(int, mode);
    QFETCH(int, tap);
    QFETCH(int, tapHold);
    QFETCH(int, afterRelease);

    View view;
    prepare(view, mode);
    view.touchDataSlot(touchPacket(0x01, 288, 192));
    QVERIFY(view.tapTimer()->isActive() && view.tapHoldTimer()->isActive());
    QCOMPARE(view.tapTimer()->interval(), tap);
    QCOMPARE(view.tapHoldTimer()->interval(), tapHold);
    view.touchDataSlot(touchPacket(0x00, 288, 192));
    QVERIFY(!view.tapHoldTimer()->isActive());
    QVERIFY(view.tapTimer()->isActive());
    QCOMPARE(view.tapTimer()->interval(), afterRelease);
}

void TestGesturesVisualization::tapBoxColourFollowsTiming()
{
    View view;
    prepare(view, 1);
    // Mode 1 counts Y from the other edge: 192 stays 192 with a full scale of 384.
    view.touchDataSlot(touchPacket(0x01, 288, 192));
    view.touchDataSlot(touchPacket(0x01, 290, 193));
    QCOMPARE(view.swipeAnchors().size(), 1);

    // Tap box left side at 200 - 13.9 = 186, swipe box left side at 166.
    const QPoint tapSide(186, 140);
    const QPoint swipeSide(166, 140);
    QImage image = render(view);
    QVERIFY(strength(image, tapSide, Green) > 60);
    QVERIFY(strength(image, swipeSide, Red) > 60);

    view.tapTimeoutTimedout();
    image = render(view);
    QVERIFY2(strength(image, tapSide, Olive) > 30, "olive once only a hold is possible");
    QVERIFY(strength(image, tapSide, Green) < 20);

    view.tapHoldTimeoutTimedout();
    image = render(view);
    QVERIFY(strength(image, tapSide, Red) > 60);
    QVERIFY(strength(image, tapSide, Olive) < 20);

    // Leaving the tap area ends the tap at once.
    View moved;
    prepare(moved, 1);
    moved.touchDataSlot(touchPacket(0x01, 288, 192));
    moved.touchDataSlot(touchPacket(0x01, 288 + 21, 192));
    QVERIFY(!moved.isTapPossible() && !moved.isTapHoldPending());
    QVERIFY(strength(render(moved), tapSide, Red) > 60);
}

void TestGesturesVisualization::multiTapAreaAfterRelease()
{
    View view;
    prepare(view, 1);
    view.touchDataSlot(touchPacket(0x01, 288, 192));
    view.touchDataSlot(touchPacket(0x00, 288, 192));
    QVERIFY(view.strokePoints().isEmpty() && view.swipeAnchors().isEmpty());
    QVERIFY(view.isTapPossible());

    // The multi-tap box (64): left side at 200 - 44.4 = 155; the tap and
    // swipe boxes and the path are gone.
    QImage image = render(view);
    QVERIFY(strength(image, QPoint(155, 140), Green) > 60);
    QVERIFY(strength(image, QPoint(166, 140), Red) < 20);
    QVERIFY(strength(image, QPoint(200, 150), Blue, 3) < 20);

    view.tapTimeoutTimedout();
    image = render(view);
    QVERIFY(strength(image, QPoint(155, 140), Green) < 20);
}

void TestGesturesVisualization::idleReportsDoNotRestartTapTimer()
{
    // The bridge reports every few milliseconds while nothing touches; the
    // area for a further tap must still go when the release's timer runs out.
    View view;
    prepare(view, 1);
    view.setIdlePeriod(0x27, 33);
    view.setIdlePeriod(0x28, 0);
    view.setTapTimeout(10); // ceil(32 x 31 / 1000 x 10) = 10 ms after release
    view.touchDataSlot(touchPacket(0x01, 288, 192));
    view.touchDataSlot(touchPacket(0x00, 288, 192));
    QCOMPARE(view.tapTimer()->interval(), 10);
    QElapsedTimer clock;
    clock.start();
    while (view.isTapPossible() && clock.elapsed() < 2000) {
        view.touchDataSlot(touchPacket(0x00, 288, 192));
        QTest::qWait(2);
    }
    QVERIFY2(!view.isTapPossible(), "the tap timer fired while idle reports kept coming");
}

void TestGesturesVisualization::swipeChain()
{
    View view;
    prepare(view, 1);
    // Three steps right of more than the X swipe distance (48), then a fourth.
    const int xs[] = {100, 160, 220, 280, 340};
    for (int i = 0; i < 4; ++i)
        view.touchDataSlot(touchPacket(0x01, xs[i], 192));
    QCOMPARE(view.swipeAnchors().size(), 4);
    QCOMPARE(view.directionCodes(), (QVector<int>{View::Right, View::Right, View::Right, View::InsideStart}));

    const QImage image = render(view);
    // Left sides of the swipe boxes, newest first, at alphas 255, 150, 100, 50.
    const int alphas[] = {255, 150, 100, 50};
    int reds[4];
    for (int k = 0; k < 4; ++k) {
        const int left = int(pixelOf(xs[3 - k], 0).x() - 48 / 576.0 * 400);
        reds[k] = strength(image, QPoint(left, 128), Red);
    }
    for (int k = 1; k < 4; ++k) {
        const double ratio = double(reds[k]) / reds[0];
        QVERIFY2(qAbs(ratio - alphas[k] / 255.0) < 0.1,
                 qPrintable(QStringLiteral("box %1: %2 of the newest").arg(k).arg(ratio)));
    }
    // The three older boxes have their right side, which the finger crossed,
    // drawn once more in the next newer box's red: stronger than the
    // uncrossed left side of the same box.
    for (int k = 1; k < 4; ++k) {
        const int left = int(pixelOf(xs[3 - k], 0).x() - 48 / 576.0 * 400);
        const int right = int(pixelOf(xs[3 - k], 0).x() + 48 / 576.0 * 400);
        const int crossed = strength(image, QPoint(right, 128), Red);
        const int uncrossed = strength(image, QPoint(left, 128), Red);
        QVERIFY2(crossed > uncrossed + 20,
                 qPrintable(QStringLiteral("box %1: crossed side %2, uncrossed side %3").arg(k).arg(crossed).arg(uncrossed)));
    }
    // The newest arrow points right: its barbs trail to the left of the tip.
    const QPoint tip = pixelOf(280, 192);
    QVERIFY(strength(image, tip + QPoint(-10, -10), Dark) > 100);
    QVERIFY(strength(image, tip + QPoint(-10, 10), Dark) > 100);
    QVERIFY(strength(image, tip + QPoint(10, -10), Dark) < 30);

    // A fifth anchor drops the oldest.
    view.touchDataSlot(touchPacket(0x01, xs[4], 192));
    QCOMPARE(view.swipeAnchors().size(), 4);
    QCOMPARE(view.swipeAnchors().last(), QPoint(160, 192));

    // A step down gives code 3.
    view.touchDataSlot(touchPacket(0x01, xs[4], 192 - 60));
    QCOMPARE(view.directionCodes().first(), int(View::Down));
}

void TestGesturesVisualization::startNearEdgeKeepsTap()
{
    // A stroke that starts nearer the edge than the tap or swipe distance
    // must not end its tap or leave its swipe box on the first small move.
    View view;
    prepare(view, 1);
    view.setEdgeAreaBoundary(30);
    view.touchDataSlot(touchPacket(0x01, 5, 380));
    QCOMPARE(view.directionCodes(), QVector<int>{View::EdgeStart});
    view.touchDataSlot(touchPacket(0x01, 6, 379));
    QVERIFY(view.isTapPossible());
    QCOMPARE(view.swipeAnchors().size(), 1);
}

void TestGesturesVisualization::mirroredInModesFiveAndSix()
{
    // Mode 7 draws Y down, mode 5 Y up; otherwise they draw alike.
    QImage images[2];
    const int modes[2] = {7, 5};
    for (int i = 0; i < 2; ++i) {
        View view;
        prepare(view, modes[i]);
        view.touchDataSlot(touchPacket(0x01, 288, 96));
        view.touchDataSlot(touchPacket(0x01, 289, 96));
        images[i] = render(view);
    }
    // The tap box's left side beside the start point: y 75 in mode 7, 225 in mode 5.
    QVERIFY(strength(images[0], QPoint(186, 70), Green) > 60);
    QVERIFY(strength(images[0], QPoint(186, 230), Green) < 20);
    QVERIFY(strength(images[1], QPoint(186, 230), Green) > 60);
    QVERIFY(strength(images[1], QPoint(186, 70), Green) < 20);
    QVERIFY(strength(images[1], QPoint(200, 225), Blue, 2) > 100);
}

void TestGesturesVisualization::modeZeroDrawsPathOnly()
{
    View view;
    prepare(view, 0);
    view.setEdgeAreaBoundary(40);
    for (int i = 0; i < 10; ++i)
        view.touchDataSlot(touchPacket(0x01, 100 + 30 * i, 192));
    const QImage image = render(view);
    int coloured = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            coloured += (strength(image, QPoint(x, y), Red, 0) > 30 || strength(image, QPoint(x, y), Green, 0) > 30) ? 1 : 0;
    QCOMPARE(coloured, 0);
    QVERIFY(strength(image, pixelOf(370, 192), Blue, 2) > 100);
}

void TestGesturesVisualization::degenerateScales()
{
    // A full scale of 0 draws nothing mapped.
    View zero;
    prepare(zero, 5);
    zero.applyPinConfigurationSlot(); // no coordinate answer handed over: 0 bits
    QCOMPARE(zero.xResolution(), 0u);
    zero.touchDataSlot(touchPacket(0x01, 10, 10));
    zero.touchDataSlot(touchPacket(0x01, 200, 10));
    QImage blank(kWidth, kHeight, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    QCOMPARE(render(zero), blank);

    // Anchors a whole swipe distance apart that land on the same pixel give
    // no direction: a line of no length and no arrowhead.
    View fine;
    prepare(fine, 1);
    fine.setResolution(4000000, 4000000);
    fine.setXSwipeDistanceThreshold(0);
    fine.setYSwipeDistanceThreshold(0);
    fine.touchDataSlot(touchPacket(0x01, 2000, 2000));
    fine.touchDataSlot(touchPacket(0x01, 2001, 2000));
    QCOMPARE(fine.swipeAnchors().size(), 2);
    const QImage image = render(fine);
    const QPoint at = QPoint(int(2000 / 4000000.0 * 400), int(2000 / 4000000.0 * 300));
    QVERIFY(strength(image, at + QPoint(12, 12), Dark, 3) < 30);
}

void TestGesturesVisualization::periodBytes_data()
{
    QTest::addColumn<bool>("idle");
    QTest::addColumn<uint>("address");
    QTest::addColumn<uint>("value");
    QTest::addColumn<uint>("expected");
    // From 645 (0x0285) and 1290 (0x050A).
    QTest::newRow("active low at 0x25") << false << 0x25u << 0x10u << 0x0210u;
    QTest::newRow("active high at 0x26") << false << 0x26u << 0x01u << 0x0185u;
    QTest::newRow("active low at 0") << false << 0u << 0xFFu << 0x02FFu;
    QTest::newRow("active high at 1") << false << 1u << 0x00u << 0x0085u;
    QTest::newRow("active, other address") << false << 0x27u << 0x00u << 645u;
    QTest::newRow("idle low at 0x27") << true << 0x27u << 0x00u << 0x0500u;
    QTest::newRow("idle high at 0x28") << true << 0x28u << 0x02u << 0x020Au;
    QTest::newRow("idle, other address") << true << 0x26u << 0x00u << 1290u;
}

void TestGesturesVisualization::periodBytes()
{
    QFETCH(bool, idle);
    QFETCH(uint, address);
    QFETCH(uint, value);
    QFETCH(uint, expected);
    View view;
    QTest::ignoreMessage(QtDebugMsg, idle ? "ConfigureGesturesTabMainVisualizationWidget::setIdlePeriod"
                                          : "ConfigureGesturesTabMainVisualizationWidget::setActivePeriod");
    if (idle)
        view.setIdlePeriod(address, value);
    else
        view.setActivePeriod(address, value);
    QCOMPARE(idle ? view.idlePeriod() : view.activePeriod(), expected);
}

void TestGesturesVisualization::panelFormAndForwarding()
{
    const std::unique_ptr<ViewPanel> holder(ViewPanel::gestures());
    ViewPanel &panel = *holder;
    QCOMPARE(panel.objectName(), QStringLiteral("ConfigureGesturesTabMainVisualization"));
    auto *title = panel.findChild<QLabel *>(QStringLiteral("mainVisualizationTitleTextLabel"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Main Visualization"));
    QVERIFY(panel.findChild<QObject *>(QStringLiteral("configureGesturesTabBodyFrameGridLayout")));

    View *view = panel.view<GestureReplayView>();
    QCOMPARE(view->objectName(), QStringLiteral("graphWidget"));
    view->resize(kWidth, kHeight);
    view->setDeviceMode(1);
    view->setNumberOfXChannels(8);
    view->setNumberOfYChannels(4);
    view->applyPinConfigurationSlot();
    QCOMPARE(view->xResolution(), 8u * 64u);
    QCOMPARE(view->yResolution(), 4u * 64u);
    view->setTapTimeout(10);
    view->setTapHoldTimeout(20);
    view->setActivePeriod(0x25, 101);
    view->setActivePeriod(0x26, 0);
    view->touchDataSlot(touchPacket(0x05, 100, 100));
    view->touchDataSlot(touchPacket(0x01, 100, 100));
    // ceil(100 x 31 / 1000 x 10) = 31 and x 20 = 62.
    QCOMPARE(view->tapTimer()->interval(), 31);
    QCOMPARE(view->tapHoldTimer()->interval(), 62);
    QTest::ignoreMessage(QtDebugMsg, "gestureDataSlot");
    view->gestureDataSlot(QByteArray(2, char(0x10)));
}

QTEST_MAIN(TestGesturesVisualization)
#include "tst_gesturereplayview.moc"
