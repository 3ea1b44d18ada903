// The repaint throttle of the data-driven views: however the requests come,
// the newest data always reaches the screen, and a view on a tab not shown
// spends nothing on it until it is shown.

#include "visual/repaintthrottle.h"

#include <QWidget>
#include <QtTest>

namespace {

// Counts its paints and remembers what the newest one showed.
class PaintCounter : public QWidget
{
public:
    int paints = 0;
    int value = 0;
    int shownValue = -1;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        shownValue = value;
    }
};

// Shows the view and waits for the first paint, which no request asked for.
bool shownAndPainted(PaintCounter &view)
{
    view.resize(40, 30);
    view.show();
    return QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([&view] { return view.paints > 0; });
}

} // namespace

class TestRepaintThrottle : public QObject
{
    Q_OBJECT

private slots:
    void newestDataIsPainted_data();
    void newestDataIsPainted();
    void requestAFrameApartRepaintsAtOnce();
    void aWakeUpsDataIsPaintedOnceAtItsEnd();
    void signalsArePaintedAtTheirOwnPace();
    void aFingerDoesNotWaitForTheSignalsPace();
    void hiddenViewPaintsWhenShown();
};

void TestRepaintThrottle::newestDataIsPainted_data()
{
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("apartMs");
    // One request after the frame has passed, a burst inside one frame (the
    // last of it waits for the frame and for a later request that never
    // comes), and a stream that ends mid-frame.
    QTest::newRow("single") << 1 << 0;
    QTest::newRow("burst in one frame") << 20 << 0;
    QTest::newRow("stream that stops") << 12 << 5;
}

void TestRepaintThrottle::newestDataIsPainted()
{
    QFETCH(int, requests);
    QFETCH(int, apartMs);

    PaintCounter view;
    RepaintThrottle throttle(&view);
    QVERIFY(shownAndPainted(view));

    for (int i = 1; i <= requests; ++i) {
        view.value = i;
        throttle.request();
        if (apartMs > 0)
            QTest::qWait(apartMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(view.shownValue, requests, 5000);
}

void TestRepaintThrottle::requestAFrameApartRepaintsAtOnce()
{
    // The stream's deliveries come a frame apart by a timer that may fire a
    // little early; a request that comes a fraction of a millisecond short
    // of a frame must not be put off to a later wake-up (and its data, with
    // the next delivery's, shown a frame late).
    PaintCounter view;
    RepaintThrottle throttle(&view);
    QVERIFY(shownAndPainted(view));

    for (int round = 0; round < 3; ++round) {
        view.value = 2 * round + 1;
        throttle.request();
        QCoreApplication::processEvents();
        QElapsedTimer sinceRequest;
        sinceRequest.start();
        while (sinceRequest.nsecsElapsed() < (RepaintThrottle::FrameMs - 1) * 1000000LL)
            ;
        const int paints = view.paints;
        view.value = 2 * round + 2;
        throttle.request();
        QCoreApplication::processEvents();
        QCOMPARE(view.paints, paints + 1);
        QCOMPARE(view.shownValue, 2 * round + 2);
        QTest::qWait(RepaintThrottle::FrameMs + RepaintThrottle::LastDataMs + 5);
    }
}

void TestRepaintThrottle::aWakeUpsDataIsPaintedOnceAtItsEnd()
{
    // A delivery hands several packets over in one wake-up of the event
    // loop: one paint shows the last of them, none is made midway.
    PaintCounter view;
    RepaintThrottle throttle(&view);
    QVERIFY(shownAndPainted(view));
    QTest::qWait(RepaintThrottle::FrameMs + RepaintThrottle::LastDataMs + 5);
    const int paints = view.paints;
    int paintsMidway = -1;
    QTimer::singleShot(0, &view, [&] {
        for (int i = 1; i <= 5; ++i) {
            view.value = i;
            throttle.request();
        }
        paintsMidway = view.paints;
    });
    QTRY_COMPARE(view.shownValue, 5);
    QCOMPARE(paintsMidway, paints);
    QCOMPARE(view.paints, paints + 1);
}

void TestRepaintThrottle::signalsArePaintedAtTheirOwnPace()
{
    // Signal data streaming every few milliseconds: one paint in each
    // signals frame at most, and the newest data painted when it stops.
    PaintCounter view;
    RepaintThrottle throttle(&view);
    QVERIFY(shownAndPainted(view));
    QTest::qWait(RepaintThrottle::SignalsFrameMs + RepaintThrottle::LastDataMs + 5);
    const int paints = view.paints;
    QElapsedTimer streaming;
    streaming.start();
    int value = 0;
    while (streaming.elapsed() < 10 * RepaintThrottle::SignalsFrameMs) {
        view.value = ++value;
        throttle.request(RepaintThrottle::Pace::Signals);
        QTest::qWait(4);
    }
    const qint64 streamedMs = streaming.elapsed();
    QTRY_COMPARE(view.shownValue, value);
    const int allowed = int(streamedMs / (RepaintThrottle::SignalsFrameMs - RepaintThrottle::FrameSlackMs)) + 2;
    QVERIFY2(view.paints - paints <= allowed, qPrintable(QString::number(view.paints - paints)));
}

void TestRepaintThrottle::aFingerDoesNotWaitForTheSignalsPace()
{
    // Signal data a frame after a repaint waits for the signals' pace; a
    // finger's data then is painted at once, with the signals' data. (A
    // round that a busy machine stretched past the signals' pace is run
    // again.)
    PaintCounter view;
    RepaintThrottle throttle(&view);
    QVERIFY(shownAndPainted(view));
    for (int round = 0; round < 5; ++round) {
        QTest::qWait(RepaintThrottle::SignalsFrameMs + RepaintThrottle::LastDataMs + 5);
        view.value = 3 * round + 1;
        throttle.request(RepaintThrottle::Pace::Signals);
        QCoreApplication::processEvents();
        QCOMPARE(view.shownValue, 3 * round + 1);
        QElapsedTimer sincePaint;
        sincePaint.start();
        while (sincePaint.elapsed() < RepaintThrottle::FrameMs + 1)
            ;
        const int paints = view.paints;
        view.value = 3 * round + 2;
        throttle.request(RepaintThrottle::Pace::Signals);
        QCoreApplication::processEvents();
        const int paintsForSignals = view.paints - paints;
        view.value = 3 * round + 3;
        throttle.request(RepaintThrottle::Pace::Finger);
        QCoreApplication::processEvents();
        if (sincePaint.elapsed() >= RepaintThrottle::SignalsFrameMs - RepaintThrottle::FrameSlackMs - 1)
            continue;
        QCOMPARE(paintsForSignals, 0);
        QCOMPARE(view.paints, paints + 1);
        QCOMPARE(view.shownValue, 3 * round + 3);
        return;
    }
    QFAIL("no round kept its timing");
}

void TestRepaintThrottle::hiddenViewPaintsWhenShown()
{
    PaintCounter view;
    RepaintThrottle throttle(&view);
    view.resize(40, 30);
    for (int i = 1; i <= 5; ++i) {
        view.value = i;
        throttle.request();
    }
    QCOMPARE(view.paints, 0);

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(view.shownValue, 5, 5000);
}

QTEST_MAIN(TestRepaintThrottle)
#include "tst_repaintthrottle.moc"
