// The whole protocol over a serial line: ApplicationInterface opens a
// pseudo-terminal named in its serial settings record, with the simulated
// kit on the other side (in-process, and as the padscope-kitsim program).
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <memory>

#include "kitsim/pty/ptykit.h"
#include "protocol/applicationinterface.h"
#include "tests/support/bytes.h"

namespace {
SerialSettings settingsFor(const QString& portName)
{
    SerialSettings settings;
    settings.portName = portName;
    settings.baudRate = 115200;
    return settings;
}

// Answers the next modal box and returns "title|text".
QPoint positionOf(const QByteArray& touch)
{
    const int x = (quint8(touch.at(1)) << 4) | (quint8(touch.at(3)) >> 4);
    const int y = (quint8(touch.at(2)) << 4) | (quint8(touch.at(3)) & 0x0F);
    return {x, y};
}
}

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void identification_data();
    void identification();
    void noiseBeforeAnAnswerOnAQuietLine();
    void registersReadAndWritten();
    void touchPacketsArriveWithoutJobCommands();
    void portVanishingMidStream();
    void portThatIsNotThereIsReported();
    void kitProgramServesUntilStopped();

private:
    bool openLink(ApplicationInterface& link, const QString& portName);
    std::unique_ptr<kitsim::PtyKit> kit;
};

void TestSerialLink::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("padscope.link.serial.debug=false"));
}

void TestSerialLink::init()
{
    kit = std::make_unique<kitsim::PtyKit>(1);
    QString error;
    QVERIFY2(kit->start(&error), qPrintable(error));
}

void TestSerialLink::cleanup()
{
    kit.reset();
}

bool TestSerialLink::openLink(ApplicationInterface& link, const QString& portName)
{
    link.setLinkKind(ApplicationInterface::SerialPortLink);
    link.setSerialSettings(settingsFor(portName));
    return link.connectDevice();
}

void TestSerialLink::identification_data()
{
    QTest::addColumn<int>("mode");
    for (int mode : {0, 1, 4, 5, 7})
        QTest::addRow("device mode %d", mode) << mode;
}

void TestSerialLink::identification()
{
    QFETCH(int, mode);
    kit->setDeviceMode(mode);
    ApplicationInterface link;
    QVERIFY(openLink(link, kit->path()));
    QVERIFY(link.isConnected());

    QByteArray response;
    QVERIFY(link.identifyController(response));
    QCOMPARE(link.deviceMode(), mode);
    QCOMPARE(response.left(4), hex("FF 01 00 00"));
    // The command went out without the bridge's three header bytes.
    QCOMPARE(kit->commandLog().value(0), hex("AD FF 01 00 04"));

    link.disconnectDevice();
    QVERIFY(!link.isConnected());
    QCOMPARE(link.deviceMode(), 8);
}

// A false start byte with a long length just before the identification's
// answer, on a line with nothing else to say: the answer is still taken in
// time (it used to wait for 64 more bytes that never came, 3 s per read).
void TestSerialLink::noiseBeforeAnAnswerOnAQuietLine()
{
    kit->setTouchPeriod(0);
    ApplicationInterface link;
    QVERIFY(openLink(link, kit->path()));
    kit->injectBytes(hex("AD 40"));
    QByteArray response;
    QVERIFY(link.identifyController(response));
    QCOMPARE(link.deviceMode(), 1);
    // Not a timing measurement: the first of its two reads did not time out.
    QCOMPARE(kit->commandLog().size(), 1);
}

void TestSerialLink::registersReadAndWritten()
{
    ApplicationInterface link;
    QVERIFY(openLink(link, kit->path()));
    QList<QPair<quint32, quint32>> reported;
    connect(&link, &ApplicationInterface::updateParameterSignal,
            [&reported](quint32 address, quint32 value) { reported.append({address, value}); });

    QByteArray response;
    QVERIFY(link.readRegisters(0x20, 11, response));
    QByteArray values;
    for (int i = 0; i < 11; ++i)
        values.append(char(kit->registerValue(0x20 + i)));
    QCOMPARE(response, hex("AA 01 00 20") + values);
    QCOMPARE(reported.size(), 11);
    QCOMPARE(reported.first(), qMakePair(quint32(0x20), quint32(quint8(values.at(0)))));

    // Written values that look like start and end bytes: the kit takes a
    // write as ending where the line goes quiet, not at a byte value.
    QVERIFY(link.writeRegister(0x22, 0xAD));
    QCOMPARE(kit->registerValue(0x22), quint8(0xAD));
    QVERIFY(link.writeRegisters(0x23, hex("DA AD 05")));
    QCOMPARE(kit->registerValue(0x23), quint8(0xDA));
    QCOMPARE(kit->registerValue(0x25), quint8(0x05));

    // The bridge's memory answers too (the link control reads its job
    // slots when it opens), and job slot writes reach it.
    response.clear();
    QVERIFY(link.readBridgeMemory(0x20, 10, response));
    QCOMPARE(response.size(), 4 + 10);
    QVERIFY(link.stopApproachMode());
    QCOMPARE(kit->configValue(0x3E), quint8(0));
}

void TestSerialLink::touchPacketsArriveWithoutJobCommands()
{
    kit->setFinger(300, 200);
    ApplicationInterface link;
    QVERIFY(openLink(link, kit->path()));
    QByteArray response;
    QVERIFY(link.identifyController(response));

    kit->clearCommandLog();
    QVERIFY(link.startTouch(3225));
    QVERIFY(link.startSelfNormalized());
    QVERIFY(kit->commandLog().isEmpty());

    QSignalSpy touches(&link, &ApplicationInterface::touchDataSignal);
    QTRY_VERIFY_WITH_TIMEOUT(touches.count() >= 3, 3000);
    const QByteArray touch = touches.last().at(0).toByteArray();
    QCOMPARE(touch.size(), 7);  // the two-finger form
    QCOMPARE(quint8(touch.at(0)) & 0x01, 0x01);
    QCOMPARE(positionOf(touch), QPoint(300, 200));
}

void TestSerialLink::portVanishingMidStream()
{
    // The port is named by a link of this test's own, as udev names an
    // adapter: a pseudo-terminal's number is handed to the next one opened
    // anywhere on the machine as soon as it hangs up, so its own name would
    // not stay gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("padscope-adapter"));
    QVERIFY(QFile::link(kit->path(), path));
    ApplicationInterface link;
    QVERIFY(openLink(link, path));
    QByteArray response;
    QVERIFY(link.identifyController(response));
    QSignalSpy touches(&link, &ApplicationInterface::touchDataSignal);
    QSignalSpy lost(&link, &ApplicationInterface::linkLostSignal);
    QVERIFY(touches.wait(2000));

    // Unplugged while the stream runs and a command is on its way: the
    // command fails without waiting out its time, the link is dropped.
    kit->hangUp();
    QVERIFY(QFile::remove(path));
    QElapsedTimer timer;
    timer.start();
    response.clear();
    QVERIFY(!link.readRegisters(0x20, 2, response));
    QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 2000);
    QVERIFY(!link.isConnected());
    QCOMPARE(link.deviceMode(), 8);
    QVERIFY(!link.sendCommand(hex("01 05 04 AA 01 20 02"), response));

    // Nothing more arrives, and the loss is reported once.
    const int touchCount = touches.count();
    QTest::qWait(100);
    QCOMPARE(touches.count(), touchCount);
    QCOMPARE(lost.count(), 1);

    // Connecting again finds no port and says so (the window shows the text
    // in its error box).
    QSignalSpy failed(&link, &ApplicationInterface::linkOpenFailedSignal);
    QVERIFY(!link.connectDevice());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Unable to open COM port: ") + path);
}

void TestSerialLink::portThatIsNotThereIsReported()
{
    ApplicationInterface link;
    QSignalSpy lost(&link, &ApplicationInterface::linkLostSignal);
    QSignalSpy failed(&link, &ApplicationInterface::linkOpenFailedSignal);
    QVERIFY(!openLink(link, QStringLiteral("/dev/padscope-no-such-port")));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Unable to open COM port: /dev/padscope-no-such-port"));
    QVERIFY(!link.isConnected());
    QVERIFY(!link.startTouch(0));
    QCOMPARE(lost.count(), 0);

    // The same interface opens a port that is there afterwards.
    QVERIFY(openLink(link, kit->path()));
    QVERIFY(link.isConnected());
}

void TestSerialLink::kitProgramServesUntilStopped()
{
    kit.reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString linkPath = dir.filePath(QStringLiteral("padscope-kit"));

    QProcess program;
    program.start(QStringLiteral(PADSCOPE_KITSIM),
                  {QStringLiteral("--mode"), QStringLiteral("7"), QStringLiteral("--link"), linkPath});
    QVERIFY(program.waitForStarted(3000));
    QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine(), 3000);
    const QString ptyPath = QString::fromLocal8Bit(program.readLine()).trimmed();
    QVERIFY2(QRegularExpression(QStringLiteral("^/dev/pts/\\d+$")).match(ptyPath).hasMatch(), qPrintable(ptyPath));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(linkPath).isSymLink(), 3000);

    {
        // Named by its stable link, as conf.ini would name it.
        ApplicationInterface link;
        QVERIFY(openLink(link, linkPath));
        QByteArray response;
        QVERIFY(link.identifyController(response));
        QCOMPARE(link.deviceMode(), 7);
        QSignalSpy touches(&link, &ApplicationInterface::touchDataSignal);
        QVERIFY(touches.wait(2000));

        QSignalSpy lost(&link, &ApplicationInterface::linkLostSignal);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(3000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAll().contains("stopped (SIGTERM)"));
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 2000);
        QVERIFY(!link.isConnected());
    }
    // The link went with the kit.
    QVERIFY(!QFileInfo(linkPath).isSymLink());
}

QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
