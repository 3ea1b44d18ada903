// ApplicationInterface against the simulated kit: every byte travels through
// the USB transport, the frame decoder, the processor queue and its worker.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <functional>

#include "kitsim/kit/kit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bytes.h"

namespace {
kitsim::Kit& kit()
{
    return kitsim::kit();
}

QByteArray readRegisters(quint8 start, quint8 count)
{
    return QByteArray::fromHex("010504AA01") + QByteArray(1, char(start)) + QByteArray(1, char(count));
}

// Modes the kit can present; 8 is a firmware whose identifier nobody knows.
const int kitModes[] = {0, 1, 2, 4, 5, 6, 7, kitsim::Kit::UnknownDeviceMode};

struct BuilderCase
{
    QString operation;
    int mode;
    QList<QByteArray> frames;
    int result;
};
}

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestApplicationInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void identification_data();
    void identification();
    void identifierTables_data();
    void identifierTables();
    void builders_data();
    void builders();
    void buildersStopAtTheFirstFailure();
    void nothingIsSentWithoutALink();
    void connectingTwiceCreatesNothing();
    void otherLinkKindsDoNotOpen();
    void reopeningBeforeTheLossIsHandled_data();
    void reopeningBeforeTheLossIsHandled();
    void lateWriteAnswerIsNobodyElses_data();
    void lateWriteAnswerIsNobodyElses();
    void lostReadBackDoesNotSwallowTheNextRead_data();
    void lostReadBackDoesNotSwallowTheNextRead();
    void commandReturnsAfterItsValuesAreSignalled();
    void answerWithAnotherCommandIsTakenNotDecoded();
    void readAfterAWriteGetsItsOwnAnswer_data();
    void readAfterAWriteGetsItsOwnAnswer();
    void i2cErrorFailsTheCommand();
    void bootloaderModeStopsReadBack();
    void nestedCommandsGetTheirOwnAnswers();
    void nestedCommandTimesOutOnItsOwn();
    void linkClosedDuringTheWait();
    void commandTimesOutAfterThreeSeconds();
    void recordingTouchFrames_data();
    void recordingTouchFrames();
    void recordingNeedsALink();
    void connectStreamCommandDisconnectCycles();

private:
    bool openLink(ApplicationInterface& link, int kitMode);
    QTemporaryDir home;
};

void TestApplicationInterface::initTestCase()
{
    QVERIFY(home.isValid());
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
}

void TestApplicationInterface::init()
{
    kit().reset();
    kit().setRealTime(false);
    kit().setFingerMotion(kitsim::FingerMotion::Still);
}

bool TestApplicationInterface::openLink(ApplicationInterface& link, int kitMode)
{
    kit().setDeviceMode(kitMode);
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    if (!link.connectDevice())
        return false;
    QByteArray response;
    const bool identified = link.identifyController(response);
    kit().clearCommandLog();
    return identified;
}

void TestApplicationInterface::identification_data()
{
    QTest::addColumn<int>("kitMode");
    QTest::addColumn<int>("failFirstReads");
    QTest::addColumn<int>("deviceMode");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("commandsSent");

    for (int mode : kitModes)
        QTest::addRow("mode %d", mode) << mode << 0 << mode << true << 1;
    // The first read fails: the larger fallback read identifies fewer
    // firmwares, and an identifier it does not know still counts as success.
    for (int mode : {0, 1, 4, 7})
        QTest::addRow("fallback identifies mode %d", mode) << mode << 1 << mode << true << 2;
    QTest::newRow("fallback, unknown to it") << 5 << 1 << 8 << true << 2;
    QTest::newRow("both reads fail") << 1 << 2 << 8 << false << 2;
}

void TestApplicationInterface::identification()
{
    QFETCH(int, kitMode);
    QFETCH(int, failFirstReads);
    QFETCH(int, deviceMode);
    QFETCH(bool, result);
    QFETCH(int, commandsSent);

    kit().setDeviceMode(kitMode);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(link.connectDevice());
    QCOMPARE(link.deviceMode(), 8);
    QSignalSpy firmware(&link, &ApplicationInterface::firmwareInformationDataSignal);

    kit().clearCommandLog();
    kit().failNextCommands(failFirstReads, 0x05);
    for (int i = 0; i < failFirstReads; ++i)
        QTest::ignoreMessage(QtDebugMsg, "I2C error detected: 5");
    QByteArray response;
    QCOMPARE(link.identifyController(response), result);
    QCOMPARE(link.deviceMode(), deviceMode);

    const QList<QByteArray> sent = kit().commandLog();
    QCOMPARE(sent.size(), commandsSent);
    QCOMPARE(sent.at(0), hex("01 05 04 FF 01 00 04"));
    if (commandsSent > 1)
        QCOMPARE(sent.at(1), hex("01 05 04 FF 01 FF 43"));
    if (result && commandsSent == 1) {
        // The answer of the short read is also the firmware information.
        QCOMPARE(response.left(4), hex("FF 01 00 00"));
        QCOMPARE(response.mid(4), kit().registers(0x00, 4));
        QCOMPARE(firmware.count(), 1);
        QCOMPARE(firmware.at(0).at(0).toByteArray(), kit().registers(0x00, 4));
    }
}

void TestApplicationInterface::identifierTables_data()
{
    QTest::addColumn<int>("identifier");
    QTest::addColumn<int>("firstRead");
    QTest::addColumn<int>("fallbackRead");

    QTest::newRow("0x0012") << 0x0012 << 0 << 0;
    QTest::newRow("0x0020") << 0x0020 << 1 << 1;
    QTest::newRow("0x00FF") << 0x00FF << 2 << 8;
    QTest::newRow("0x0030") << 0x0030 << 4 << 4;
    QTest::newRow("0x0050") << 0x0050 << 5 << 8;
    QTest::newRow("0x0051") << 0x0051 << 6 << 8;
    QTest::newRow("0x006F") << 0x006F << 7 << 7;
    QTest::newRow("0x1200") << 0x1200 << 8 << 8;
    QTest::newRow("0x0000") << 0x0000 << 8 << 8;
}

void TestApplicationInterface::identifierTables()
{
    QFETCH(int, identifier);
    QFETCH(int, firstRead);
    QFETCH(int, fallbackRead);
    QCOMPARE(ApplicationInterface::deviceModeForIdentifier(quint16(identifier)), firstRead);
    QCOMPARE(ApplicationInterface::deviceModeForFallbackIdentifier(quint16(identifier)), fallbackRead);
}

void TestApplicationInterface::builders_data()
{
    QTest::addColumn<int>("kitMode");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<int>("result");

    for (int mode : kitModes) {
        const bool layoutA = mode == 0;
        const bool channelJobs = mode == 0 || mode == 1 || mode == 4;
        const bool coordinates = mode == 4 || mode == 5 || mode == 6;
        const auto row = [mode](const char* operation, const QList<QByteArray>& frames, int result) {
            QTest::addRow("%s, mode %d", operation, mode) << mode << QString::fromLatin1(operation) << frames
                                                          << result;
        };
        row("startApproachMode",
            hexList({"01 0D 0C CC 80 3F 00 07 07 01 00 00 00 00 00", "01 05 04 CE 80 3E 0C"}), 1);
        row("stopApproachMode", hexList({"01 05 04 CE 80 3E 00"}), 1);
        if (layoutA) {
            row("startTouch 3225", hexList({"01 05 04 CE 80 13 64", "01 0D 0C CC 80 21 00 00 10 07 00 00 00 00 00",
                                              "01 05 04 CE 80 20 10"}), 1);
            row("startTouch 0", hexList({"01 05 04 CE 80 13 00", "01 0D 0C CC 80 21 00 00 10 07 00 00 00 00 00",
                                           "01 05 04 CE 80 20 10"}), 1);
        } else {
            row("startTouch 3225",
                hexList({"01 0D 0C CC 80 21 00 00 10 06 00 00 00 00 00", "01 05 04 CE 80 20 02"}), 1);
        }
        if (mode == 5 || mode == 6)
            row("stopTouch", {}, 1);
        else
            row("stopTouch", hexList({"01 05 04 CE 80 20 00"}), 1);
        if (layoutA) {
            row("startSelfNormalized", hexList({"01 0D 0C CC 80 35 00 05 80 0F 00 00 00 00 00",
                                                  "01 05 04 CE 80 34 0C", "01 05 04 CE 80 2A 00"}), 1);
            row("startSelfRaw", hexList({"01 0D 0C CC 80 2B 00 01 90 1E 00 00 00 00 00", "01 05 04 CE 80 2A 0C",
                                           "01 05 04 CE 80 34 00"}), 1);
        } else if (channelJobs) {
            row("startSelfNormalized", hexList({"01 0D 0C CC 80 35 04 05 8C 16 00 00 00 00 00",
                                                  "01 05 04 CE 80 34 10", "01 05 04 CE 80 2A 00"}), 1);
            row("startSelfRaw", hexList({"01 0D 0C CC 80 2B 04 01 A3 2C 00 00 00 00 00", "01 05 04 CE 80 2A 10",
                                           "01 05 04 CE 80 34 00"}), 1);
        } else {
            row("startSelfNormalized", {}, 0);
            row("startSelfRaw", {}, 0);
        }
        row("stopSelfNormalized", hexList({"01 05 04 CE 80 34 00"}), 1);
        row("stopSelfRaw", hexList({"01 05 04 CE 80 2A 00"}), 1);
        // readCoordinateInfo returns the value of register 0x29, which the
        // test sets to 11 (coordinate bits).
        if (coordinates)
            row("readCoordinateInfo", hexList({"01 05 04 29 01 29 01"}), 11);
        else
            row("readCoordinateInfo", {}, 0);
    }
}

void TestApplicationInterface::builders()
{
    QFETCH(int, kitMode);
    QFETCH(QString, operation);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(int, result);

    ApplicationInterface link;
    const bool identified = openLink(link, kitMode);
    QVERIFY(identified);
    QCOMPARE(link.deviceMode(), kitMode);
    kit().setRegister(0x29, 11);

    const QMap<QString, std::function<int()>> operations{
        {"startApproachMode", [&] { return int(link.startApproachMode()); }},
        {"stopApproachMode", [&] { return int(link.stopApproachMode()); }},
        {"startTouch 3225", [&] { return int(link.startTouch(3225)); }},
        {"startTouch 0", [&] { return int(link.startTouch(0)); }},
        {"stopTouch", [&] { return int(link.stopTouch()); }},
        {"startSelfNormalized", [&] { return int(link.startSelfNormalized()); }},
        {"stopSelfNormalized", [&] { return int(link.stopSelfNormalized()); }},
        {"startSelfRaw", [&] { return int(link.startSelfRaw()); }},
        {"stopSelfRaw", [&] { return int(link.stopSelfRaw()); }},
        {"readCoordinateInfo", [&] { return int(link.readCoordinateInfo()); }},
    };
    QVERIFY(operations.contains(operation));
    if (operation == "readCoordinateInfo" && result)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^coordinate info"));
    QCOMPARE(operations.value(operation)(), result);
    QCOMPARE(kit().commandLog(), frames);
}

void TestApplicationInterface::buildersStopAtTheFirstFailure()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().failNextCommands(1, 0x03);
    QTest::ignoreMessage(QtDebugMsg, "I2C error detected: 3");
    QVERIFY(!link.startSelfNormalized());
    QCOMPARE(kit().commandLog(), hexList({"01 0D 0C CC 80 35 04 05 8C 16 00 00 00 00 00"}));
}

void TestApplicationInterface::nothingIsSentWithoutALink()
{
    ApplicationInterface link;
    QVERIFY(!link.isConnected());
    QByteArray response;
    QVERIFY(!link.sendCommand(readRegisters(0x20, 1), response));
    QVERIFY(!link.identifyController(response));
    QVERIFY(!link.startApproachMode());
    QVERIFY(!link.stopApproachMode());
    QVERIFY(!link.startTouch(3225));
    QVERIFY(!link.stopTouch());
    QVERIFY(!link.startSelfNormalized());
    QVERIFY(!link.stopSelfNormalized());
    QVERIFY(!link.startSelfRaw());
    QVERIFY(!link.stopSelfRaw());
    QCOMPARE(link.readCoordinateInfo(), quint8(0));
    QVERIFY(response.isEmpty());
    QVERIFY(kit().commandLog().isEmpty());
}

void TestApplicationInterface::connectingTwiceCreatesNothing()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    const int opened = kit().openCalls();
    QVERIFY(link.connectDevice());
    QCOMPARE(kit().openCalls(), opened);
    QCOMPARE(kit().openHandleCount(), 1);

    link.disconnectDevice();
    QVERIFY(!link.isConnected());
    QCOMPARE(link.deviceMode(), 8);
    QCOMPARE(kit().openHandleCount(), 0);
}

void TestApplicationInterface::otherLinkKindsDoNotOpen()
{
    ApplicationInterface link;
    QCOMPARE(link.linkKind(), int(ApplicationInterface::NoLink));
    QVERIFY(!link.connectDevice());
    // A serial port that is not there: the text says which one (the window
    // shows it in its error box).
    link.setLinkKind(ApplicationInterface::SerialPortLink);
    SerialSettings settings;
    settings.portName = QStringLiteral("ttyUSB7");
    link.setSerialSettings(settings);
    QSignalSpy failed(&link, &ApplicationInterface::linkOpenFailedSignal);
    QVERIFY(!link.connectDevice());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Unable to open COM port: ttyUSB7"));
    QVERIFY(!link.isConnected());
    QCOMPARE(kit().openCalls(), 0);

    // A bridge that is not there: connecting fails and leaves nothing behind.
    kit().unplug();
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    QVERIFY(!link.connectDevice());
    QVERIFY(!link.isConnected());
    QVERIFY(!link.startRecording());
}

// The bridge went away and came back before its loss, reported from the read
// thread, was handled: opening again gives a working link on the device that
// is there now, and the late report of the old one neither closes it nor
// reaches the user. What the old link left behind (half a frame read, a
// read-back whose answer was lost) is no part of the new one: its first
// commands get their answers at once.
void TestApplicationInterface::reopeningBeforeTheLossIsHandled_data()
{
    QTest::addColumn<QString>("leftBehind");
    QTest::newRow("nothing") << QString();
    QTest::newRow("half a frame") << QStringLiteral("frame");
    QTest::newRow("a read-back") << QStringLiteral("read-back");
    QTest::newRow("a late answer read") << QStringLiteral("late answer");
}

void TestApplicationInterface::reopeningBeforeTheLossIsHandled()
{
    QFETCH(QString, leftBehind);
    ApplicationInterface link;
    link.setAnswerTimeoutMs(300);
    QVERIFY(openLink(link, 1));
    if (leftBehind == "frame") {
        // 5 bytes of an 11-byte frame: the rest never comes.
        kit().injectStream(hex("0A 33 01 00 10 00"));
        QVERIFY(kit().waitUntilDrained(2000));
    } else if (leftBehind == "read-back") {
        // The write's answer and its read-back's are lost.
        kit().dropNextAnswers(2);
        QVERIFY(!link.writeRegister(0x30, 0x11));
    } else if (leftBehind == "late answer") {
        // A value the replugged kit no longer has (it powers up from flash);
        // the late answer is read before the loss, but not handed out.
        QVERIFY(link.writeRegister(0x30, 0x5A));
        // Far past the time-out, so that a busy machine's late wake-up
        // cannot bring the answer within the read's wait.
        kit().setAnswerDelay(1500);
        QVERIFY(!link.readRegisters(0x30, 1, *std::make_unique<QByteArray>()));
        kit().setAnswerDelay(0);
        QVERIFY(kit().waitUntilDrained(2000));
    }
    QSignalSpy lost(&link, &ApplicationInterface::linkLostSignal);
    kit().unplug();
    // No events are taken while waiting, so the report stays queued.
    QElapsedTimer waited;
    waited.start();
    while (link.isConnected() && waited.elapsed() < 5000)
        QThread::msleep(10);
    QVERIFY(!link.isConnected());

    kit().replug();
    QVERIFY(link.connectDevice());
    QCOMPARE(kit().openHandleCount(), 1);
    // The first command goes out at once, before anything the old link
    // left queued is handed out by the event loop.
    QByteArray response;
    QElapsedTimer answered;
    answered.start();
    QVERIFY(link.readRegisters(0x30, 1, response));
    QCOMPARE(response, hex("AA 01 00 30") + kit().registers(0x30, 1));
    QVERIFY2(answered.elapsed() < 300, qPrintable(QString("answered after %1 ms").arg(answered.elapsed())));
    QTest::qWait(50);
    QCOMPARE(lost.count(), 0);
    QVERIFY(link.isConnected());
    response.clear();
    QVERIFY(link.identifyController(response));
    QCOMPARE(link.deviceMode(), 1);
}

// A command that timed out may still be answered, late (a store to flash, a
// firmware row): that answer is its own, and never satisfies a later write,
// to another register or to the same one. The kit's log of its answers is the
// truth: the later write reports what the kit answered to it, after the kit
// answered it.
void TestApplicationInterface::lateWriteAnswerIsNobodyElses_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("i2cStatus");
    QTest::newRow("another register") << 0x65 << 0;
    QTest::newRow("the same register, failing") << 0x60 << 5;
}

void TestApplicationInterface::lateWriteAnswerIsNobodyElses()
{
    QFETCH(int, second);
    QFETCH(int, i2cStatus);
    ApplicationInterface link;
    link.setAnswerTimeoutMs(300);
    QVERIFY(openLink(link, 1));
    kit().setAnswerDelay(400);
    QVERIFY(!link.writeRegister(0x60, 0x01));
    kit().setAnswerDelay(0);
    if (i2cStatus)
        kit().failNextCommands(1, quint8(i2cStatus));

    QByteArray response;
    const bool written = link.writeRegister(quint8(second), 0x02, response, ApplicationInterface::PanelTransaction);
    const qint64 returnedAt = kit().wallClockMs();
    const QByteArray command = ApplicationInterface::writeRegistersCommand(quint8(second), hex("02"));
    QList<kitsim::Kit::Answer> answers = kit().answerLog();
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(1).command, command);
    QCOMPARE(written, i2cStatus == 0);
    QCOMPARE(response, answers.at(1).frame.mid(1));
    QVERIFY2(returnedAt >= answers.at(1).dueMs,
             qPrintable(QString("returned %1 ms before the kit answered").arg(answers.at(1).dueMs - returnedAt)));
}

// The bridge reads a written register back with the transactionID the
// register panel reads with. A read-back whose answer was lost, or whose
// request never went out, must not take the answer of a later read of the
// same register.
void TestApplicationInterface::lostReadBackDoesNotSwallowTheNextRead_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("writeAnswered");
    QTest::newRow("the write's and the read-back's answers lost") << QStringLiteral("lost") << false;
    QTest::newRow("the read-back's answer lost") << QStringLiteral("read-back lost") << true;
    QTest::newRow("the read-back not sent") << QStringLiteral("not sent") << true;
}

void TestApplicationInterface::lostReadBackDoesNotSwallowTheNextRead()
{
    QFETCH(QString, fault);
    QFETCH(bool, writeAnswered);
    ApplicationInterface link;
    link.setAnswerTimeoutMs(300);
    QVERIFY(openLink(link, 1));
    if (fault == "lost")
        kit().dropNextAnswers(2);
    else if (fault == "read-back lost")
        kit().dropAnswer(2);
    else
        kit().refuseWrite(2);
    QCOMPARE(link.writeRegister(0x30, 0x21), writeAnswered);
    QCOMPARE(kit().registerValue(0x30), quint8(0x21));

    QByteArray response;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(link.readRegisters(0x30, 1, response));
    QCOMPARE(response, hex("AA 01 00 30 21"));
    QCOMPARE(response, kit().answerLog().constLast().frame.mid(1));
    // Where the read-back's request never went out, nothing is in doubt.
    if (fault == "not sent")
        QVERIFY2(waited.elapsed() < 300, qPrintable(QString("answered after %1 ms").arg(waited.elapsed())));
}

void TestApplicationInterface::commandReturnsAfterItsValuesAreSignalled()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    // Each value notes whether the command had returned when it arrived.
    bool returned = false;
    QStringList reported;
    QObject reporting; // goes before the link, and the locals with it
    connect(&link, &ApplicationInterface::updateParameterSignal, &reporting, [&](quint32 address, quint32 value) {
        reported.append(QString("%1=%2%3").arg(address, 0, 16).arg(value).arg(returned ? " after return" : ""));
    });

    QByteArray response;
    QVERIFY(link.sendCommand(readRegisters(0x4E, 4), response));
    returned = true;
    QCoreApplication::processEvents();
    const QByteArray values = kit().registers(0x4E, 4);
    QCOMPARE(response, hex("AA 01 00 4E") + values);
    QCOMPARE(reported, QStringList({QString("4e=%1").arg(quint8(values.at(0))),
                                    QString("4f=%1").arg(quint8(values.at(1))),
                                    QString("50=%1").arg(quint8(values.at(2)))}));
}

void TestApplicationInterface::answerWithAnotherCommandIsTakenNotDecoded()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    QList<QPair<quint32, quint32>> reported;
    connect(&link, &ApplicationInterface::updateParameterSignal,
            [&reported](quint32 address, quint32 value) { reported.append({address, value}); });

    // A settings panel writes register 0x23 with the register as transactionID.
    // Its answer (commandID 0x00) ends the wait; the register comes back once,
    // through the read-back that the transport requests.
    QByteArray response;
    QVERIFY(link.sendCommand(hex("01 05 04 23 00 23 2A"), response));
    QCOMPARE(response.left(3), hex("23 00 00"));
    QTRY_COMPARE(reported.size(), 1);
    QCOMPARE(reported.at(0), qMakePair(quint32(0x23), quint32(0x2A)));

    // A bridge memory write whose transactionID is a register the panels show:
    // taken as the answer, never reported as a register.
    response.clear();
    QVERIFY(link.sendCommand(hex("01 05 04 30 80 47 00"), response));
    QCOMPARE(response.left(3), hex("30 80 00"));
    response.clear();
    QVERIFY(link.sendCommand(readRegisters(0x00, 1), response)); // a later answer as a fence
    QCOMPARE(reported.size(), 1);
}

// The bridge reads a written register back with transactionID 0xAA, the one
// the register panel reads with: a read sent right after a write must not take
// that read-back as its answer, whether it starts elsewhere or at the written
// register and asks for more. (Before, about one round in four went wrong.)
void TestApplicationInterface::readAfterAWriteGetsItsOwnAnswer_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("start");
    QTest::newRow("another start address") << 0x3A << 0x20;
    QTest::newRow("the written register") << 0x20 << 0x20;
}

void TestApplicationInterface::readAfterAWriteGetsItsOwnAnswer()
{
    QFETCH(int, written);
    QFETCH(int, start);
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    const quint8 value = kit().registerValue(written);
    for (int round = 0; round < 200; ++round) {
        QVERIFY(link.writeRegister(quint8(written), value));
        QByteArray response;
        QVERIFY(link.readRegisters(quint8(start), 11, response));
        QCOMPARE(response.size(), 4 + 11);
        QCOMPARE(quint8(response.at(3)), quint8(start));
        QCOMPARE(response.mid(4), kit().registers(start, 11));
    }
}

void TestApplicationInterface::i2cErrorFailsTheCommand()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().failNextCommands(1, 5);
    QTest::ignoreMessage(QtDebugMsg, "I2C error detected: 5");
    QByteArray response;
    QVERIFY(!link.sendCommand(readRegisters(0x20, 2), response));
    QCOMPARE(response.left(3), hex("AA 01 05"));
    // The next command is unaffected.
    response.clear();
    QVERIFY(link.sendCommand(readRegisters(0x20, 2), response));
}

void TestApplicationInterface::bootloaderModeStopsReadBack()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 7));
    const QByteArray write = hex("01 05 04 AA 00 23 2A");
    QByteArray response;

    link.setBootloaderMode(true);
    QCOMPARE(link.deviceMode(), 7);
    QVERIFY(link.sendCommand(write, response));
    QCOMPARE(kit().commandLog(), QList<QByteArray>{write});

    // Leaving the bootloader brings read-back back and the device mode to 1.
    kit().clearCommandLog();
    link.setBootloaderMode(false);
    QCOMPARE(link.deviceMode(), 1);
    response.clear();
    QVERIFY(link.sendCommand(write, response));
    QCOMPARE(kit().commandLog(), (QList<QByteArray>{write, hex("01 05 04 AA 01 23 01")}));
}

void TestApplicationInterface::nestedCommandsGetTheirOwnAnswers()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().setRegister(0x22, 0x11);
    kit().setRegister(0x37, 0x22);
    kit().setAnswerDelay(40);

    // Both commands carry transactionID 0xAA; the inner one is sent from an
    // event delivered while the outer one waits.
    QByteArray outer, inner;
    bool innerResult = false;
    QStringList finished;
    QTimer::singleShot(5, &link, [&] {
        innerResult = link.sendCommand(readRegisters(0x37, 1), inner);
        finished.append("inner");
    });
    const bool outerResult = link.sendCommand(readRegisters(0x22, 1), outer);
    finished.append("outer");

    QVERIFY(innerResult);
    QVERIFY(outerResult);
    QCOMPARE(finished, QStringList({"inner", "outer"}));
    QCOMPARE(outer, hex("AA 01 00 22 11"));
    QCOMPARE(inner, hex("AA 01 00 37 22"));
}

void TestApplicationInterface::nestedCommandTimesOutOnItsOwn()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().setRegister(0x22, 0x11);
    kit().setAnswerDelay(40);

    QByteArray outer, inner;
    bool innerResult = true;
    QTimer::singleShot(5, &link, [&] {
        kit().dropNextAnswers(1);
        innerResult = link.sendCommand(readRegisters(0x37, 1), inner);
    });
    QTest::ignoreMessage(QtDebugMsg, "HWIO failed, time elapsed");
    const bool outerResult = link.sendCommand(readRegisters(0x22, 1), outer);

    QVERIFY(!innerResult);
    QVERIFY(inner.isEmpty());
    QVERIFY(outerResult);
    QCOMPARE(outer, hex("AA 01 00 22 11"));
}

void TestApplicationInterface::linkClosedDuringTheWait()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().setAnswerDelay(50);
    QTimer::singleShot(5, &link, [&] { link.disconnectDevice(); });
    QTest::ignoreMessage(QtDebugMsg, "HWIO failed, link closed while waiting");
    QByteArray response;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!link.sendCommand(readRegisters(0x20, 1), response));
    // Ended by the closing, not by the answer time-out.
    QVERIFY2(elapsed.elapsed() < 1000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!link.isConnected());
    QCOMPARE(kit().openHandleCount(), 0);
    // A fresh connection works as before.
    kit().setAnswerDelay(0);
    QVERIFY(openLink(link, 1));
    QVERIFY(link.sendCommand(readRegisters(0x20, 1), response));
}

void TestApplicationInterface::commandTimesOutAfterThreeSeconds()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, 1));
    kit().dropNextAnswers(1);
    QTest::ignoreMessage(QtDebugMsg, "HWIO failed, time elapsed");
    QByteArray response;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!link.sendCommand(readRegisters(0x20, 1), response));
    const qint64 ms = elapsed.elapsed();
    QVERIFY2(ms >= 3000 && ms < 4000, qPrintable(QString("timed out after %1 ms").arg(ms)));
    QVERIFY(response.isEmpty());
}

void TestApplicationInterface::recordingTouchFrames_data()
{
    QTest::addColumn<int>("kitMode");
    QTest::addColumn<int>("touchBytes");
    // Device mode 0 reads seven touch registers: an 11-byte frame that is still
    // one finger.
    QTest::newRow("mode 0") << 0 << 4;
    QTest::newRow("mode 1") << 1 << 4;
}

void TestApplicationInterface::recordingTouchFrames()
{
    QFETCH(int, kitMode);
    QFETCH(int, touchBytes);

    ApplicationInterface link;
    QVERIFY(openLink(link, kitMode));
    const QString path = home.path() + QStringLiteral("/Desktop/Dazudi_Didarozi.csv");
    QCOMPARE(link.recordingFilePath(), path);
    QFile::remove(path);
    QSignalSpy touch(&link, &ApplicationInterface::touchDataSignal);

    QVERIFY(link.startRecording());
    QVERIFY(link.isRecording());
    kit().setFinger(512, 200);
    QVERIFY(link.startTouch(3225));
    kit().advance(100);
    QTRY_VERIFY(touch.count() >= 2);
    link.stopRecording();
    QVERIFY(!link.isRecording());
    const int frames = touch.count();
    QCOMPARE(touch.at(0).at(0).toByteArray().size(), touchBytes);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), frames);
    static const QRegularExpression line(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d, Touch Status & Position, 512, 200,$"));
    for (const QString& text : lines)
        QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
}

void TestApplicationInterface::recordingNeedsALink()
{
    ApplicationInterface link;
    QVERIFY(!link.startRecording());
    QVERIFY(!link.isRecording());
    QCOMPARE(link.recordingFilePath(), home.path() + QStringLiteral("/Desktop/Dazudi_Didarozi.csv"));
}

void TestApplicationInterface::connectStreamCommandDisconnectCycles()
{
    // The kit runs on the wall clock here: its touch job keeps the read
    // thread busy, so each disconnect stops the reader after a report rather
    // than after a read time-out.
    kit().setRealTime(true);
    kit().setDeviceMode(1);
    kit().setFinger(300, 200);
    ApplicationInterface link;
    link.setLinkKind(ApplicationInterface::UsbBridgeLink);
    int touches = 0;
    QObject counting; // goes before the link, and the counter with it
    connect(&link, &ApplicationInterface::touchDataSignal, &counting, [&touches] { ++touches; });

    for (int cycle = 0; cycle < 200; ++cycle) {
        QVERIFY2(link.connectDevice(), qPrintable(QString::number(cycle)));
        if (cycle == 0)
            QVERIFY(link.startTouch(0)); // the job keeps running on the kit
        const int before = touches;
        QByteArray response;
        QVERIFY2(link.sendCommand(readRegisters(0x20, 2), response), qPrintable(QString::number(cycle)));
        QCOMPARE(response.size(), 6);
        QTRY_VERIFY_WITH_TIMEOUT(touches > before, 2000);
        if (cycle % 2)
            QVERIFY(link.startRecording());
        link.disconnectDevice();
        QVERIFY(!link.isConnected());
        QVERIFY(!link.isRecording());
    }
    QCOMPARE(kit().openHandleCount(), 0);
}

QTEST_MAIN(TestApplicationInterface)
#include "tst_applicationinterface.moc"
