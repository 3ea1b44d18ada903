#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "replay/recordingreader.h"
#include "replay/replaysource.h"
#include "viewmodels/fingertrace.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

// What reached ApplicationInterface's signals, in order: "t" touch, "g"
// gesture, "n" normalized, with their bytes.
struct Received
{
    QList<QPair<char, QByteArray>> items;

    void attach(ApplicationInterface& link, QObject* context)
    {
        QObject::connect(&link, &ApplicationInterface::touchDataSignal, context,
                         [this](const QByteArray& b) { items.append({'t', b}); });
        QObject::connect(&link, &ApplicationInterface::gestureDataSignal, context,
                         [this](const QByteArray& b) { items.append({'g', b}); });
        QObject::connect(&link, &ApplicationInterface::selfNormalizedDataSignal, context,
                         [this](const QByteArray& b) { items.append({'n', b}); });
    }
};
}

// A recording played back reaches the views as the kit's packets did.
class TestReplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void replayMatchesTheLiveRun_data();
    void replayMatchesTheLiveRun();
    void stepSeekAndPlayLandOnTheRightPacket();
    void noReplayWhileALinkIsOpen();
    void slowFingerStaysDownLiftsLift();

private:
    QTemporaryDir home;
};

void TestReplay::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
}

void TestReplay::replayMatchesTheLiveRun_data()
{
    QTest::addColumn<int>("mode");
    // The bridge's touch job reads the one-finger form (mode 0 with a spare
    // byte); only a two-finger report keeps the state in its line.
    QTest::newRow("mode 0, one finger and a spare byte") << 0;
    QTest::newRow("mode 1, one finger") << 1;
}

void TestReplay::replayMatchesTheLiveRun()
{
    QFETCH(int, mode);
    kit().reset();
    kit().setRealTime(false);
    kit().setFingerMotion(kitsim::FingerMotion::Demo);
    kit().setDeviceMode(mode);

    const QString path = home.filePath(QStringLiteral("live-%1.csv").arg(mode));
    Received live;
    {
        ApplicationInterface link;
        link.setLinkKind(ApplicationInterface::UsbBridgeLink);
        link.setRecordingFilePath(path);
        QVERIFY(link.connectDevice());
        QByteArray answer;
        QVERIFY(link.identifyController(answer));
        live.attach(link, this);
        QVERIFY(link.startRecording());
        QVERIFY(link.startTouch(3225));
        // Where the firmware has channel signals, they are recorded too.
        link.startSelfNormalized();
        // The demonstration finger's path, then its taps from 3.5 s on.
        for (int ms = 0; ms < 5000; ms += 10) {
            kit().advance(10);
            QTest::qWait(2);
        }
        int settled = -1;
        while (settled != live.items.size()) {
            settled = live.items.size();
            QTest::qWait(100);
        }
        link.stopRecording();
        QCOMPARE(link.droppedPackets(), quint64(0));
        link.disconnectDevice();
    }

    RecordingReader reader;
    QCOMPARE(reader.load(path), RecordingReader::Status::Read);
    QCOMPARE(reader.damagedLines().size(), 0);
    QCOMPARE(reader.sessions().size(), 1);

    Received replayed;
    ApplicationInterface link;
    QVERIFY(link.startReplay(mode));
    replayed.attach(link, this);
    ReplaySource source(reader);
    source.setBacklogProbe([&link] { return link.replayBacklog(); });
    connect(&source, &ReplaySource::transactionSignal, &link, &ApplicationInterface::replayTransactionSlot);
    QSignalSpy finished(&source, &ReplaySource::finishedSignal);
    QVERIFY(source.setSession(0));
    source.setSpeed(0);
    source.play();
    QVERIFY(finished.wait(20000));
    QTRY_COMPARE(replayed.items.size(), live.items.size());

    int gestures = 0, lifted = 0, touches = 0;
    for (int i = 0; i < live.items.size(); ++i) {
        const auto& want = live.items.at(i);
        const auto& got = replayed.items.at(i);
        const QByteArray where = QByteArray("item ") + QByteArray::number(i);
        QVERIFY2(got.first == want.first, where.constData());
        if (want.first != 't') {
            QVERIFY2(got.second == want.second, where.constData());
            gestures += want.first == 'g';
            continue;
        }
        ++touches;
        // The positions always; the state where the line keeps it. A one-finger
        // line's finger is down unless it stayed where it was.
        QVERIFY2(got.second.mid(1) == want.second.mid(1), where.constData());
        const quint8 wantState = quint8(want.second.at(0));
        const quint8 gotState = quint8(got.second.at(0));
        if (want.second.size() == 7) {
            QVERIFY2(gotState == (wantState & 0x0F), (where + " " + got.second.toHex() + " " + want.second.toHex()).constData());
        } else {
            QVERIFY2((gotState & 0x02) == (wantState & 0x02), where.constData());
            if (gotState & 0x01)
                QVERIFY2(wantState & 0x01, where.constData());
        }
        lifted += !(wantState & 0x05);
    }
    // The run held what is worth comparing.
    QVERIFY(touches > 50);
    QVERIFY(gestures > 0);
    QVERIFY(lifted > 0);
    link.stopReplay();
    QVERIFY(!link.isReplaying());
}

void TestReplay::stepSeekAndPlayLandOnTheRightPacket()
{
    RecordingReader reader;
    QCOMPARE(reader.read("11:00:00:000, Touch Status & Position, 1, 1,\n"
                         "12:00:00:000, Touch Status & Position, 1, 10,\n"
                         "12:00:00:010, Touch Status & Position, 1, 11,\n"
                         "12:00:00:010, Gesture ID 16, Gesture Value, 0\n"
                         "12:00:00:030, Touch Channel Signal, 5, 6, \n"
                         "12:00:00:040, Raw Channel Signal, 258, \n"),
             RecordingReader::Status::Read);
    ReplaySource source(reader);
    QSignalSpy sent(&source, &ReplaySource::transactionSignal);
    QSignalSpy position(&source, &ReplaySource::positionChangedSignal);
    const auto lastSent = [&] { return position.last().at(0).toInt(); };

    QVERIFY(!source.setSession(2));
    QVERIFY(source.setSession(1));
    source.stepBack();                         // nothing before the first
    QCOMPARE(sent.count(), 0);
    source.stepForward();
    QCOMPARE(lastSent(), 1);
    source.stepForward();
    QCOMPARE(lastSent(), 2);
    // The packet as the bridge framed it: touch, one finger, with its gesture.
    const QList<QVariant> touch = sent.last();
    QCOMPARE(touch.at(0).toUInt(), 0x00u);
    QCOMPARE(touch.at(1).toUInt(), 0x01u);
    QCOMPARE(touch.at(3).toByteArray(), QByteArray::fromHex("100300001b1000"));
    RecordingReader::Packet two;
    two.kind = RecordingReader::Kind::TwoFingers;
    two.state = 0x07;
    two.first = QPoint(0x123, 0x456);
    two.second = QPoint(0xFFF, 0x001);
    two.gestureId = 0x91;
    QCOMPARE(ReplaySource::transactionOf(two).data, QByteArray::fromHex("07" "1245 36" "ff00 f1" "91 00").prepend('\x10'));
    source.stepBack();
    QCOMPARE(lastSent(), 1);
    source.seek(35);
    QCOMPARE(lastSent(), 3);
    QCOMPARE(sent.last().at(0).toUInt(), 0x05u);
    QCOMPARE(sent.last().at(3).toByteArray(), QByteArray::fromHex("000506"));
    source.seek(1000);
    QCOMPARE(lastSent(), 4);
    QCOMPARE(sent.last().at(3).toByteArray(), QByteArray::fromHex("000201"));
    source.stepForward();                      // nothing after the last
    QCOMPARE(lastSent(), 4);

    // Playing from the end starts the session again and ends it; with loop
    // it goes round until paused.
    QSignalSpy finished(&source, &ReplaySource::finishedSignal);
    position.clear();
    source.setSpeed(0);
    source.play();
    QVERIFY(finished.wait(5000));
    QCOMPARE(position.size(), 4);
    QCOMPARE(position.first().at(0).toInt(), 1);
    QCOMPARE(position.last().at(1).toLongLong(), qint64(40));
    QVERIFY(!source.isPlaying());

    source.setLoop(true);
    position.clear();
    source.play();
    QTRY_VERIFY(position.size() >= 9);
    source.pause();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(position.at(4).at(0).toInt(), 1);

    // At a speed, the recorded gaps hold.
    source.setLoop(false);
    source.setSession(1);
    source.setSpeed(ReplaySource::MinSpeed);
    QElapsedTimer clock;
    clock.start();
    source.play();
    QVERIFY(finished.wait(5000));
    QVERIFY(clock.elapsed() >= 40 / ReplaySource::MinSpeed);
}

void TestReplay::noReplayWhileALinkIsOpen()
{
    kit().reset();
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QVERIFY(!link.startReplay(1));
    link.disconnectDevice();
    // And no link opens under a replay: nothing reaches a device meanwhile.
    QVERIFY(link.startReplay(1));
    QVERIFY(!link.connectDevice());
    QVERIFY(!link.isConnected());
    QByteArray answer;
    QVERIFY(!link.readRegisters(0x20, 1, answer));
    link.stopReplay();
    QVERIFY(link.connectDevice());
}

// A finger of known truth, recorded as the kit's touch job writes it (one
// position a line, every 2 ms, no touch state): fast strokes, slow stretches
// where the finger holds each position for 2 to 7 reports, and lifts of 250
// to 600 reports that keep the last position, as the controller's registers
// do. Replayed, every report is to carry the state the finger had, and the
// touch view's trace is to start afresh at each lift and at no other place.
void TestReplay::slowFingerStaysDownLiftsLift()
{
    QRandomGenerator random(35);
    QByteArray csv;
    QVector<bool> down;     // the truth of each line
    int lifts = 0;
    int slowRepeats = 0;
    qint64 t = 10 * 3600 * 1000;
    QPoint at(100, 100);
    const auto put = [&](bool isDown) {
        csv += RecordingReader::timeOfDayText(t).toLatin1() + ", Touch Status & Position, "
            + QByteArray::number(at.x()) + ", " + QByteArray::number(at.y()) + ",\n";
        down << isDown;
        t += 2;
    };
    while (t < 10 * 3600 * 1000 + 8000) {
        // A stroke, as fast as a finger moves.
        for (int i = 0, n = 20 + int(random.bounded(80)); i < n; ++i) {
            at = QPoint(100 + (at.x() + 3 + int(random.bounded(5))) % 3000, 100 + (at.y() + 2) % 3000);
            put(true);
        }
        if (random.bounded(2) == 0) {
            // The finger creeps on: each position held for a few reports.
            for (int i = 0, n = 10 + int(random.bounded(30)); i < n; ++i) {
                at.rx() += 1;
                const int reports = 2 + int(random.bounded(6));
                for (int r = 0; r < reports; ++r)
                    put(true);
                slowRepeats += reports - 1;
            }
        } else {
            // Lifted: the last position stays in the registers.
            for (int i = 0, n = 250 + int(random.bounded(351)); i < n; ++i)
                put(false);
            ++lifts;
        }
    }
    QVERIFY(lifts >= 3);
    QVERIFY(slowRepeats > 300);

    RecordingReader reader;
    QCOMPARE(reader.read(csv), RecordingReader::Status::Read);
    QCOMPARE(reader.packetCount(), down.size());

    const int mode = 1;
    ApplicationInterface link;
    QVERIFY(link.startReplay(mode));
    QList<QByteArray> reports;
    FingerTrace trace;
    int strokes = 0;
    connect(&link, &ApplicationInterface::touchDataSignal, this, [&](const QByteArray& touch) {
        reports << touch;
        const bool wasEmpty = trace.fingerOne().isEmpty();
        trace.take(touch, mode, 4095);
        strokes += wasEmpty && !trace.fingerOne().isEmpty();
    });
    ReplaySource source(reader);
    source.setBacklogProbe([&link] { return link.replayBacklog(); });
    connect(&source, &ReplaySource::transactionSignal, &link, &ApplicationInterface::replayTransactionSlot);
    QSignalSpy finished(&source, &ReplaySource::finishedSignal);
    QVERIFY(source.setSession(0));
    source.setSpeed(0);
    source.play();
    QVERIFY(finished.wait(20000));
    QTRY_COMPARE(reports.size(), down.size());
    link.stopReplay();

    int wrong = 0;
    QString first;
    for (int i = 0; i < reports.size(); ++i) {
        if (bool(reports.at(i).at(0) & 0x01) != down.at(i)) {
            if (!wrong++)
                first = QStringLiteral("line %1: %2, the finger was %3").arg(i + 1).arg(QString::fromLatin1(reports.at(i).toHex()),
                                                                             down.at(i) ? "down" : "lifted");
        }
    }
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 reports with the wrong state; first %2").arg(wrong).arg(first)));
    // The view starts a stroke at the first touch and after each lift.
    QCOMPARE(strokes, lifts + 1);
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
