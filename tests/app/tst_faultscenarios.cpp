// Faults of the kit and the stream, each through the real window where the
// user would see it: no crash, no wait beyond the 3 s command limit, a
// message where the user looks, nothing recorded lost.

#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "app/interfaceselection.h"
#include "app/mainwindow.h"
#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "protocol/transactionprocessor.h"
#include "visual/touchview.h"
#include "tests/support/modalanswerer.h"
#include "tests/support/transactionlog.h"

namespace {

using kitsim::kit;

// A touch frame as the bridge sends it: len, transactionID 0x00, commandID
// 0x01, status, start register 0x10, state, one position, gesture pair.
QByteArray touchFrame(int x, int y)
{
    const char frame[] = {10, 0x00, 0x01, 0x00, 0x10, 0x01, char(x >> 4), char(y >> 4),
                          char(((x & 0x0F) << 4) | (y & 0x0F)), 0x00, 0x00};
    return QByteArray(frame, sizeof frame);
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

class TestFaultScenarios : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void kitStopsAnsweringDuringTheOpening();
    void garbageAndALostByteRealign();
    void burstWhileTheGuiIsBusy();
    void modalBoxHeldOpenWhileStreaming();

private:
    void createWindow();
    TouchView* touchView() const
    {
        return window->findChild<TouchView*>();
    }

    QTemporaryDir home;
    std::unique_ptr<ModalAnswerer> answerer;
    std::unique_ptr<MainWindow> window;
};

void TestFaultScenarios::initTestCase()
{
    QVERIFY(home.isValid());
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
}

void TestFaultScenarios::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setDeviceMode(1);
    kit().setFingerMotion(kitsim::FingerMotion::Manual);
}

void TestFaultScenarios::cleanup()
{
    window.reset();
    answerer.reset();
}

void TestFaultScenarios::createWindow()
{
    answerer = std::make_unique<ModalAnswerer>();
    window = std::make_unique<MainWindow>(InterfaceSelection::modalChooser(home.filePath("conf.ini")), qApp);
}

// The kit goes silent once the bridge's job slots are read: every command of
// the after-open sequence gives up after its 3 s, the user is told, and the
// window stays usable.
void TestFaultScenarios::kitStopsAnsweringDuringTheOpening()
{
    kit().setAnswerDelay(5);
    QTimer watcher;
    bool silenced = false;
    connect(&watcher, &QTimer::timeout, [&] {
        if (!silenced && kit().commandLog().size() >= 4) {
            kit().dropNextAnswers(1000);
            silenced = true;
        }
    });
    watcher.start(1);

    // The longest gap between two commands is the longest wait.
    QElapsedTimer clock;
    clock.start();
    qint64 lastCommandAt = 0;
    qint64 longestWait = 0;
    int commands = 0;
    QTimer gaps;
    connect(&gaps, &QTimer::timeout, [&] {
        const int now = kit().commandLog().size();
        if (now != commands) {
            commands = now;
            longestWait = qMax(longestWait, clock.elapsed() - lastCommandAt);
            lastCommandAt = clock.elapsed();
        }
    });
    gaps.start(10);

    createWindow();
    QVERIFY(silenced);
    QVERIFY2(longestWait < 3600, qPrintable(QString("a wait of %1 ms").arg(longestWait)));
    QCOMPARE(answerer->messageBoxTexts, QStringList({"Error: Unable to receive data: Try restarting the kit"}));
    const QStringList lines = transactionLog(*window);
    QVERIFY(lines.contains("Failed firmware information command"));
    QVERIFY(lines.contains("Failed to start touch"));
    QVERIFY(!lines.contains("Succesful in reading all GUI registers"));
    // The link stays open and the Connection action answers.
    QVERIFY(window->applicationInterface().isConnected());
    QVERIFY(window->findChild<QAction*>("actionConnection")->isEnabled());
}

// Garbage in the stream throws the decoder off; the bridge's next one-byte
// read realigns it, and the view shows the finger again.
void TestFaultScenarios::garbageAndALostByteRealign()
{
    createWindow();
    auto* view = touchView();
    // Only the injected frames reach the view: the touch job is stopped.
    kit().setConfigMemory(0x20, QByteArray(1, char(0)));
    kit().injectStream(touchFrame(300, 200));
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty() && view->fingerOnePoints().first().x() == 300);

    // A frame with a byte lost, then noise: whatever is made of it, nothing
    // crashes and no command is disturbed.
    QByteArray damaged = touchFrame(310, 200);
    damaged.remove(6, 1);
    kit().injectStream(damaged + QByteArray("\x33\xFE\x01\x99\x07", 5));
    kit().injectOneByteRead();
    kit().injectStream(touchFrame(420, 240));
    QTRY_VERIFY(view->fingerOnePoints().first().x() == 420);
    QByteArray answer;
    QVERIFY(window->applicationInterface().readRegisters(0x20, 1, answer));
}

// 100,000 frames pour in while the GUI thread is kept busy: the backlog stays
// within the queue bound (the oldest packets make room, and are counted),
// memory stays flat, the window keeps responding and shows the newest finger
// once the burst is over.
void TestFaultScenarios::burstWhileTheGuiIsBusy()
{
    createWindow();
    auto* view = touchView();
    ApplicationInterface& link = window->applicationInterface();
    kit().setConfigMemory(0x20, QByteArray(1, char(0)));
    const long before = residentKiB();
    // Counted over every link the window opens meanwhile: a link that closes
    // takes its drops and its backlog with it.
    const quint64 droppedBefore = link.droppedPacketsOfAllLinks();
    const quint64 lostBefore = link.packetsLostWithLinks();
    const qint64 discardedBefore = kit().discardedStreamBytes();
    int delivered = 0;
    // Counts for this test only: the window outlives it.
    QObject counting;
    connect(&link, &ApplicationInterface::touchDataSignal, &counting, [&delivered] { ++delivered; });
    QStringList linkChanges;
    connect(&link, &ApplicationInterface::linkLostSignal, &counting,
            [&] { linkChanges << QString("link lost after %1 packets shown").arg(delivered); });
    connect(&link, &ApplicationInterface::deviceModeChangedSignal, &counting, [&](int mode) {
        linkChanges << QString("device mode %1 after %2 packets shown").arg(mode).arg(delivered);
    });

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longestGap = qMax(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    ticker.start(10);

    const int frames = 100000;
    const int perBurst = 10000;  // what the bridge's buffer holds at once
    for (int sent = 0; sent < frames; sent += perBurst) {
        QByteArray burst;
        burst.reserve(perBurst * 11);
        for (int i = 0; i < perBurst; ++i)
            burst += touchFrame(100 + (sent + i) % 500, 200);
        kit().injectStream(burst);
        // The GUI thread is busy elsewhere while the read thread takes the
        // whole burst from the bridge; then it gets all of it at once, and
        // nothing can be delivered before all of it has been queued.
        QVERIFY(kit().waitUntilDrained(5000));
        const int backlog = link.packetBacklog();
        QTest::qWait(20);
        qInfo("burst %d: backlog %d once the kit was drained; %d shown, %llu dropped so far", sent / perBurst + 1,
              backlog, delivered, static_cast<unsigned long long>(link.droppedPacketsOfAllLinks() - droppedBefore));
    }
    // The last packet's x is one that no burst has: a view that shows a burst
    // packet with the same x has not been given the last packet yet.
    QByteArray last = touchFrame(55, 333);
    kit().injectStream(last);
    QTRY_VERIFY_WITH_TIMEOUT(view->fingerOnePoints().first().x() == 55, 10000);
    ticker.stop();

    // Every packet was either shown or dropped to keep the bound, or lost
    // with a link that closed (what it still held, and what the kit still
    // had for it: whole frames of 11 bytes, the first perhaps begun), and at
    // most a bound's worth (the queue and the decoded packets waiting for the
    // GUI thread) was left of each burst.
    const qint64 dropped = qint64(link.droppedPacketsOfAllLinks() - droppedBefore);
    const qint64 lostWithLinks = qint64(link.packetsLostWithLinks() - lostBefore);
    const qint64 lostInKit = (kit().discardedStreamBytes() - discardedBefore + 10) / 11;
    for (const QString& change : qAsConst(linkChanges))
        qInfo("%s", qPrintable(change));
    qInfo("%d shown, %lld dropped, %lld lost with a closed link, %lld left unread in the kit, of %d", delivered,
          dropped, lostWithLinks, lostInKit, frames + 1);
    QCOMPARE(delivered + dropped + lostWithLinks + lostInKit, qint64(frames + 1));
    const int perBurstBound = TransactionProcessor::QueueLimit + TransactionProcessor::DeliveryLimit + 1;
    QVERIFY2(delivered <= (frames / perBurst) * perBurstBound + 1,
             qPrintable(QString("%1 of %2 packets shown").arg(delivered).arg(frames + 1)));

    const long after = residentKiB();
    QVERIFY2(after - before < 64 * 1024, qPrintable(QString("%1 KiB more").arg(after - before)));
    QVERIFY2(longestGap < 1000, qPrintable(QString("the event loop stood still for %1 ms").arg(longestGap)));
    QByteArray answer;
    QVERIFY(link.readRegisters(0x20, 1, answer));
}

// An error box held open for 10 s while the kit streams: the views follow
// the finger during and right after it.
void TestFaultScenarios::modalBoxHeldOpenWhileStreaming()
{
    kit().setRealTime(true);
    createWindow();
    auto* view = touchView();
    kit().setFinger(250, 250);
    kit().setConfigMemory(0x20, QByteArray(1, char(1)));  // the touch job every millisecond
    QTRY_VERIFY(!view->fingerOnePoints().isEmpty() && view->fingerOnePoints().first().x() == 250);

    answerer->holdBoxesMs = 10000;
    QTimer::singleShot(5000, [] { kit().setFinger(400, 250); });
    QElapsedTimer held;
    held.start();
    QMessageBox::critical(nullptr, QStringLiteral("Error"), QStringLiteral("Held open"), QMessageBox::Ok);
    QVERIFY(held.elapsed() >= 9900);
    QTRY_VERIFY_WITH_TIMEOUT(view->fingerOnePoints().first().x() == 400, 200);
    kit().setConfigMemory(0x20, QByteArray(1, char(0)));
}

QTEST_MAIN(TestFaultScenarios)
#include "tst_faultscenarios.moc"
