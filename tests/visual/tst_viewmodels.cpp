// The models behind the touch and gesture views, without a widget or a
// paint: what a stream of touch reports leaves in them.

#include "viewmodels/fingertrace.h"
#include "viewmodels/gesturereplay.h"
#include "tests/support/touchpacket.h"

#include <QtTest>

namespace {

QByteArray dualTouchPacket(quint8 flags, int x1, int y1, int x2, int y2)
{
    return touchPacket(flags, x1, y1) + touchPacket(0, x2, y2).mid(1);
}

} // namespace

class TestViewModels : public QObject
{
    Q_OBJECT

private slots:
    void fingerTracePositionsByMode_data();
    void fingerTracePositionsByMode();
    void fingerTraceClearing();
    void gestureReplayOfASwipe_data();
    void gestureReplayOfASwipe();
    void gestureReplayOfATap();
};

void TestViewModels::fingerTracePositionsByMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("first");
    QTest::addColumn<int>("secondFingers");
    // Reported: (0xABC, 0x123) and (0x456, 0x0FF) against a Y full scale of 0x200.
    QTest::newRow("mode 0") << 0 << QPoint(0xABC, 0x123) << 0;
    QTest::newRow("mode 1: Y from the other edge") << 1 << QPoint(0xABC, 0x200 - 0x123) << 0;
    QTest::newRow("mode 4: Y from the other edge") << 4 << QPoint(0xABC, 0x200 - 0x123) << 0;
    QTest::newRow("mode 5") << 5 << QPoint(0xABC, 0x123) << 0;
    QTest::newRow("mode 6: second finger") << 6 << QPoint(0xABC, 0x123) << 1;
}

void TestViewModels::fingerTracePositionsByMode()
{
    QFETCH(int, mode);
    QFETCH(QPoint, first);
    QFETCH(int, secondFingers);
    FingerTrace trace;
    QVERIFY(trace.take(dualTouchPacket(0x05, 0xABC, 0x123, 0x456, 0x0FF), mode, 0x200));
    QCOMPARE(trace.fingerState(), 2u);
    QCOMPARE(trace.fingerOne(), QVector<QPoint>{first});
    QCOMPARE(trace.fingerTwo().size(), secondFingers);
    if (secondFingers)
        QCOMPARE(trace.fingerTwo().first(), QPoint(0x456, 0x0FF));

    // A Y past a stale full scale lands on the edge instead of wrapping.
    QVERIFY(trace.take(touchPacket(0x04, 10, 0x300), mode, 0x200));
    QCOMPARE(trace.fingerOne().first().y(), (mode == 1 || mode == 4) ? 0 : 0x300);
    // Too short to hold a position: refused, nothing changes.
    QVERIFY(!trace.take(QByteArray(3, char(0x01)), mode, 0x200));
    QCOMPARE(trace.fingerOne().size(), 2);
    QCOMPARE(trace.fingerState(), 2u);
}

void TestViewModels::fingerTraceClearing()
{
    FingerTrace trace;
    // One finger, more reports than the cap: held to the cap plus the newest.
    for (int i = 0; i < 150; ++i)
        QVERIFY(trace.take(touchPacket(0x01, i, i), 6, 384));
    QCOMPARE(trace.fingerOne().size(), FingerTrace::PointCap + 1);
    QCOMPARE(trace.fingerOne().first(), QPoint(149, 149));
    // A second finger joins: the trace starts afresh.
    QVERIFY(trace.take(dualTouchPacket(0x05, 7, 8, 9, 10), 6, 384));
    QCOMPARE(trace.fingerOne().size(), 1);
    QCOMPARE(trace.fingerTwo().size(), 1);
    // Release clears both in mode 6 and says no touch.
    QVERIFY(trace.take(touchPacket(0x00, 0, 0), 6, 384));
    QVERIFY(trace.fingerOne().isEmpty() && trace.fingerTwo().isEmpty());
    QCOMPARE(trace.fingerState(), 0u);
    // A further release finds nothing to change.
    QVERIFY(!trace.take(touchPacket(0x00, 0, 0), 6, 384));

    // Without auto clear the trace outlives the cap and the release.
    trace.setAutoClear(false);
    for (int i = 0; i < 150; ++i)
        trace.take(touchPacket(0x01, i, i), 5, 384);
    QVERIFY(!trace.take(touchPacket(0x00, 0, 0), 5, 384));
    QCOMPARE(trace.fingerOne().size(), 150);
    QCOMPARE(trace.fingerState(), 1u);
    trace.clear(5);
    QVERIFY(trace.fingerOne().isEmpty());
}

void TestViewModels::gestureReplayOfASwipe_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QVector<int>>("codes");
    using G = GestureReplay;
    // From (100, 100) right past the 48-count swipe box, then down (up in the
    // controller's Y where it counts from the other edge).
    QTest::newRow("mode 0, inside start") << 0 << 0 << QVector<int>{G::Down, G::Right, G::InsideStart};
    QTest::newRow("mode 0, edge start") << 0 << 120 << QVector<int>{G::Down, G::Right, G::EdgeStart};
    QTest::newRow("mode 1, Y from the other edge") << 1 << 0 << QVector<int>{G::Up, G::Right, G::InsideStart};
}

void TestViewModels::gestureReplayOfASwipe()
{
    QFETCH(int, mode);
    QFETCH(int, edge);
    QFETCH(QVector<int>, codes);
    GestureReplay replay;
    replay.setResolution(576, 384);
    replay.setEdgeAreaBoundary(quint32(edge));
    // Leave the shared finger state at two fingers: the stroke starts afresh.
    replay.take(touchPacket(0x04, 0, 0), mode);
    replay.take(touchPacket(0x00, 0, 0), mode);

    QVERIFY(replay.take(touchPacket(0x01, 100, 100), mode));
    QVERIFY(replay.isTapPossible());
    QVERIFY(replay.take(touchPacket(0x01, 130, 100), mode)); // past the tap area, inside the swipe box
    QVERIFY(!replay.isTapPossible() && !replay.isTapHoldPending());
    QCOMPARE(replay.swipeAnchors().size(), 1);
    QVERIFY(replay.take(touchPacket(0x01, 160, 100), mode));
    QVERIFY(replay.take(touchPacket(0x01, 160, 160), mode));
    QCOMPARE(replay.directionCodes(), codes);
    QCOMPARE(replay.swipeAnchors().size(), 3);
    QCOMPARE(replay.strokePoints().size(), 4);

    // The release ends the stroke; the reports of nothing touching after it
    // are no further releases.
    QVERIFY(replay.take(touchPacket(0x00, 0, 0), mode));
    QVERIFY(replay.strokePoints().isEmpty() && replay.swipeAnchors().isEmpty());
    QVERIFY(!replay.take(touchPacket(0x00, 0, 0), mode));
    QVERIFY(!replay.take(QByteArray(2, char(0x01)), mode));
}

// A touch that stays in its tap area: tap and tap hold run on the active
// period; after release the tap area stays for the idle-period interval,
// and a timer running out clears its flag and says so.
void TestViewModels::gestureReplayOfATap()
{
    GestureReplay replay;
    QSignalSpy timedOut(&replay, &GestureReplay::timedOut);
    QTest::ignoreMessage(QtDebugMsg, "ConfigureGesturesTabMainVisualizationWidget::setActivePeriod");
    replay.setActivePeriod(0x25, 101);
    QTest::ignoreMessage(QtDebugMsg, "ConfigureGesturesTabMainVisualizationWidget::setActivePeriod");
    replay.setActivePeriod(0x26, 0);
    replay.setTapTimeout(10);
    replay.setTapHoldTimeout(20);
    replay.take(touchPacket(0x05, 0, 0), 0);
    replay.take(touchPacket(0x01, 200, 200), 0);
    // ceil(100 x 31 / 1000 x 10) = 31 and x 20 = 62.
    QCOMPARE(replay.tapTimer()->interval(), 31);
    QCOMPARE(replay.tapHoldTimer()->interval(), 62);
    QVERIFY(replay.tapTimer()->isActive() && replay.tapHoldTimer()->isActive());

    replay.take(touchPacket(0x00, 0, 0), 0);
    QVERIFY(replay.isTapPossible() && !replay.isTapHoldPending());
    QVERIFY(!replay.tapHoldTimer()->isActive());
    // Idle period 1290: ceil(1289 x 31 / 1000 x 10) = 400.
    QCOMPARE(replay.tapTimer()->interval(), 400);
    replay.tapTimeoutTimedout();
    QVERIFY(!replay.isTapPossible());
    QCOMPARE(timedOut.count(), 1);
}

QTEST_MAIN(TestViewModels)
#include "tst_viewmodels.moc"
