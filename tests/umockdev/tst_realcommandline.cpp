/*
 * Runs padscope-cli with the real backend as a child process against an EmulatedBridge built in
 * this process, and checks its exit code, stdout and stderr, and what reaches the simulated kit.
 * runProgram starts the program with a given environment and collects its result. cleanEnvironment
 * strips the kit's and umockdev's variables and points the settings at a temporary folder.
 * bridge.environment() then adds what the child needs to see the testbed. Tests that compare run
 * padscope-cli-demo first, with its own kit set up through KITSIM_DEVICE_MODE, then the real tool
 * against the emulated node, whose kit is set up directly through kitsim::kit().
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "emulatedbridge.h"
#include "kitsim/kit/kit.h"

namespace {

// One run's outcome: exitCode stays -1 when the program had to be killed after its timeout, and is
// -2 when it did not end normally (a crash); out and err are the whole streams decoded as UTF-8.
struct Result
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends or timeoutMs passes. On timeout the process is killed and waited
// for, so the QProcess is not destroyed while it runs. A note goes into err, which makes any
// QCOMPARE on err show that the run hung rather than an empty diff.
Result runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                  int timeoutMs = 20000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("(still running after %1 ms)").arg(timeoutMs);
        return result;
    }
    // A crash gives -2, which no expected exit code (0, 3, 4 or the demo's own) can match.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // Both streams are read only after the process ended, so they hold everything it wrote.
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The kit's own settings stay out of both runs; each kit starts in the mode asked for.
QProcessEnvironment cleanEnvironment(const QString& configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropping LD_PRELOAD and UMOCKDEV_DIR keeps the demo run off any testbed this process runs
    // under; the real run gets the testbed back from bridge.environment(). QT_LOGGING_RULES is
    // dropped so no log output reaches the stderr being compared.
    for (const char* name : {"KITSIM_DEVICE_MODE", "KITSIM_UNPLUGGED", "KITSIM_SILENT", "KITSIM_I2C_STATUS",
                             "KITSIM_ERASE_ERROR", "KITSIM_FLASH_FILE", "QT_LOGGING_RULES", "LD_PRELOAD", "UMOCKDEV_DIR"})
        env.remove(QLatin1String(name));
    // Each run reads its settings from the folder given, not from the user's own.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

}

// padscope-cli, with the real backend (Debian's hidapi on hidraw, our hidraw
// additions, libudev), run against the bridge at the kernel's interface: the
// emulated node served by the simulated kit. What it prints is compared with
// what padscope-cli-demo prints for the same kit reached through its hidapi
// replacement, and what it writes with the kit's registers.
class TestRealCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listShowsTheBridgeOnItsNode();
    void answersAsTheSimulatedKit_data();
    void answersAsTheSimulatedKit();
    void writeReachesTheControllerInWholeReports();
    void monitorShowsTheFingerWhereTheKitHoldsIt();
    void bridgeThisUserMayNotOpenIsNamedWithTheRule();
    void flashUpdatesTheControllerAsWithTheSimulatedKit();
    void shorterOutputReportsArePaddedToTheirOwnLength();
    void shortReadsDoNotDisturbTheAnswers_data();
    void shortReadsDoNotDisturbTheAnswers();
    void writeThatBlocksEndsTheCommandInTime();

private:
    // Runs padscope-cli against the given bridge, with the test case's shared temporary folder as
    // its settings folder.
    Result realCli(const EmulatedBridge& bridge, const QStringList& arguments, int timeoutMs = 20000);
    // Lives for the whole test case; it serves as XDG_CONFIG_HOME for every realCli run and for
    // the demo runs that use it.
    QTemporaryDir dir;
};

void TestRealCommandLine::initTestCase()
{
    QVERIFY(dir.isValid());
    // A bridge built once only to decide: an unavailable umockdev skips every test, while any
    // other failure to build the testbed fails the case.
    EmulatedBridge probe;
    if (!probe.unavailable().isEmpty())
        QSKIP(qPrintable(QStringLiteral("umockdev cannot run here: ") + probe.unavailable()));
    QVERIFY2(probe.failure().isEmpty(), qPrintable(probe.failure()));
}

Result TestRealCommandLine::realCli(const EmulatedBridge& bridge, const QStringList& arguments, int timeoutMs)
{
    // The clean environment comes first and the bridge adds its preload library and testbed folder
    // on top of it.
    return runProgram(QStringLiteral(PADSCOPE_CLI), arguments, bridge.environment(cleanEnvironment(dir.path())),
                      timeoutMs);
}

void TestRealCommandLine::listShowsTheBridgeOnItsNode()
{
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    const Result result = realCli(bridge, {"list"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // Only the first line is compared. The vendor and product, node, serial, version and name come
    // from the emulated USB device and its hidraw node.
    QCOMPARE(result.out.section(QLatin1Char('\n'), 0, 0), QStringLiteral("bridge 1209:7300 /dev/hidraw0 TB000042 1.00 Tarvex USB/I2C Bridge"));
}

void TestRealCommandLine::answersAsTheSimulatedKit_data()
{
    // Each row gives the command line and the device mode that both the demo's kit and the
    // emulated kit start in.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("deviceMode");
    QTest::newRow("info") << QStringList{"info"} << 1;
    QTest::newRow("info json, mode 7") << QStringList{"info", "--json"} << 7;
    // UnknownDeviceMode is passed to the demo as the word "unknown", not as its number.
    QTest::newRow("info, unknown firmware") << QStringList{"info"} << int(kitsim::Kit::UnknownDeviceMode);
    QTest::newRow("read") << QStringList{"read", "20", "0B"} << 1;
    QTest::newRow("read json, identity") << QStringList{"read", "--json", "0", "4"} << 5;
    QTest::newRow("read, the settings at once") << QStringList{"read", "20", "50"} << 1;
    QTest::newRow("write") << QStringList{"write", "20", "1 2", "ff"} << 1;
    QTest::newRow("command baseline") << QStringList{"command", "baseline"} << 1;
    QTest::newRow("profile compare, no file") << QStringList{"profile", "compare", "/nonexistent.json"} << 1;
}

void TestRealCommandLine::answersAsTheSimulatedKit()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, deviceMode);

    QProcessEnvironment demoEnvironment = cleanEnvironment(dir.path());
    demoEnvironment.insert(QStringLiteral("KITSIM_DEVICE_MODE"),
                           deviceMode == kitsim::Kit::UnknownDeviceMode ? QStringLiteral("unknown")
                                                                        : QString::number(deviceMode));
    // The demo runs to its end before the bridge exists, so the two runs never share the kit.
    const Result demo = runProgram(QStringLiteral(PADSCOPE_CLI_DEMO), arguments, demoEnvironment);

    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // The mode is set after the bridge is built, so the kit served through the node answers in the
    // row's mode.
    kitsim::kit().setDeviceMode(deviceMode);
    const Result real = realCli(bridge, arguments);

    QCOMPARE(real.exitCode, demo.exitCode);
    // The tool names itself where it tells how to go on (a recovery hint).
    QCOMPARE(real.out, QString(demo.out).replace(QLatin1String("padscope-cli-demo"), QLatin1String("padscope-cli")));
    // Only the tool's own name may differ between the two runs; every other character of both
    // streams must match.
    QCOMPARE(real.err, QString(demo.err).replace(QLatin1String("padscope-cli-demo"), QLatin1String("padscope-cli")));
}

void TestRealCommandLine::writeReachesTheControllerInWholeReports()
{
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // Three bytes at register 0x30; afterwards the kit's registers 0x30 to 0x32 must hold exactly
    // them.
    const Result result = realCli(bridge, {"write", "30", "5a a5 3c"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(kitsim::kit().registers(0x30, 3), QByteArray::fromHex("5aa53c"));
    // hidraw passes on what is written as one report: each is padded to the
    // output report 1 of the bridge's descriptor, 63 bytes and the ID byte.
    const QList<QByteArray> reports = bridge.writtenReports();
    // An empty list would let the size check below pass without proving anything.
    QVERIFY(!reports.isEmpty());
    for (const QByteArray& report : reports) {
        QCOMPARE(report.size(), 64);
        QCOMPARE(report.at(0), '\x01');
    }
}

void TestRealCommandLine::monitorShowsTheFingerWhereTheKitHoldsIt()
{
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // Without noise the reported coordinates equal the finger's exactly, so every touch line can
    // be checked against 300 and 200.
    kitsim::kit().setSignalNoise(0);
    kitsim::kit().setFinger(300, 200);
    const Result result = realCli(bridge, {"monitor", "--seconds", "1"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.exitCode, 0);
    // Each line of output is one JSON object. Lines that do not parse give an empty object, and
    // these, like lines of other types, are skipped.
    const QStringList lines = result.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int touches = 0;
    for (const QString& line : lines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QStringLiteral("type")).toString() != QLatin1String("touch"))
            continue;
        const QJsonArray fingers = object.value(QStringLiteral("fingers")).toArray();
        QCOMPARE(fingers.size(), 1);
        QCOMPARE(fingers.at(0).toObject().value(QStringLiteral("x")).toInt(), 300);
        QCOMPARE(fingers.at(0).toObject().value(QStringLiteral("y")).toInt(), 200);
        ++touches;
    }
    // The touch job's period is the device mode's: tens of reports in a second.
    QVERIFY2(touches > 20, qPrintable(result.out.left(400)));
}

void TestRealCommandLine::bridgeThisUserMayNotOpenIsNamedWithTheRule()
{
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // If the refusal cannot be set up, the test fails with the bridge's reason instead of silently
    // testing an open node.
    QVERIFY2(bridge.denyAccess(), qPrintable(bridge.failure()));
    QElapsedTimer clock;
    clock.start();
    const Result result = realCli(bridge, {"info"}, 10000);
    // The run may take up to 10 s, but the refusal must be reported within 5 s. A tool that kept
    // retrying the node would pass the text checks yet fail here.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("padscope-cli: the USB/I2C bridge at /dev/hidraw0 cannot be opened: permission "
                                        "denied. The udev rule 70-padscope-bridge.rules grants access to the user at "
                                        "the seat; install it (README, \"Access to the bridge\") and plug the bridge "
                                        "in again\n"));
    // Exit code 3 is the one the tool gives for a bridge it may not open.
    QCOMPARE(result.exitCode, 3);
    // The rule named is the one the package installs, and the README has the section named.
    QVERIFY(QFile::exists(QStringLiteral(SOURCE_DIR "/packaging/70-padscope-bridge.rules.in")));
    QFile readme(QStringLiteral(SOURCE_DIR "/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QVERIFY(readme.readAll().contains("\n## Access to the bridge\n"));
}

void TestRealCommandLine::flashUpdatesTheControllerAsWithTheSimulatedKit()
{
    const QString image = QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex");
    // The demo and the real run each get a fresh settings folder, so nothing one of them stores
    // after a flash reaches the other.
    QTemporaryDir demoConfig;
    QProcessEnvironment demoEnvironment = cleanEnvironment(demoConfig.path());
    // A flash takes longer than the other commands, hence the 60 s limit for both runs.
    const Result demo = runProgram(QStringLiteral(PADSCOPE_CLI_DEMO), {"flash", image}, demoEnvironment, 60000);
    QCOMPARE(demo.exitCode, 0);

    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    QTemporaryDir realConfig;
    const Result real = runProgram(QStringLiteral(PADSCOPE_CLI), {"flash", image},
                                   bridge.environment(cleanEnvironment(realConfig.path())), 60000);
    QCOMPARE(real.err, QString(demo.err).replace(QLatin1String("padscope-cli-demo"), QLatin1String("padscope-cli")));
    // Only stderr carries the tool's name, so stdout must match unchanged.
    QCOMPARE(real.out, demo.out);
    QCOMPARE(real.exitCode, 0);
    // The flash holds the image's version in its information block.
    QCOMPARE(kitsim::kit().flashImage().mid(0x3FFC, 4), QByteArray("FV\x03\x00", 4));
}

void TestRealCommandLine::shorterOutputReportsArePaddedToTheirOwnLength()
{
    // A bridge whose output report holds 31 bytes: commands go out as
    // 32-byte reports (the ID and 31), as its descriptor says.
    EmulatedBridge bridge(EmulatedBridge::reportDescriptor(63, 31));
    // 63 bytes in as before, 31 bytes out.
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    const Result result = realCli(bridge, {"read", "20", "3"});
    QCOMPARE(result.err, QString());
    // The kit holds 9, 6 and 8 at registers 0x20 to 0x22, printed in hex.
    QCOMPARE(result.out, QStringLiteral("0x9 0x6 0x8\n"));
    const QList<QByteArray> reports = bridge.writtenReports();
    QVERIFY(!reports.isEmpty());
    for (const QByteArray& report : reports)
        QCOMPARE(report.size(), 32);
}

void TestRealCommandLine::shortReadsDoNotDisturbTheAnswers_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("trimmed");
    // A report of the ID alone, the bridge's way of starting its stream over,
    // read before anything else; every report read only as far as its
    // stream bytes go, without the zeros after them.
    QTest::newRow("ID alone first") << QByteArray::fromHex("01") << false;
    QTest::newRow("every report trimmed") << QByteArray() << true;
    QTest::newRow("both") << QByteArray::fromHex("01") << true;
}

void TestRealCommandLine::shortReadsDoNotDisturbTheAnswers()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, trimmed);
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // The queued report is read before any report of the kit, so the tool meets it first.
    if (!first.isEmpty())
        bridge.queueReport(first);
    bridge.trimReports(trimmed);
    const Result result = realCli(bridge, {"read", "--json", "20", "3"});
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out, QStringLiteral("{\"address\":\"0x20\",\"values\":[9,6,8]}\n"));
    QCOMPARE(result.exitCode, 0);
    // At least one report must have come through the node, so the answer did not come from
    // anywhere else.
    QVERIFY(bridge.reportsRead() >= 1);
}

void TestRealCommandLine::writeThatBlocksEndsTheCommandInTime()
{
    EmulatedBridge bridge;
    QVERIFY2(bridge.failure().isEmpty(), qPrintable(bridge.failure()));
    // From here on, no output report reaches the kit, so the read's request is never answered.
    bridge.holdWrites(true);
    QElapsedTimer clock;
    clock.start();
    // The run's limit of 15 s is far above the expected time. The tool must give up by itself,
    // after 3 s by its message and with exit code 4, and it must do so within 6 s in all.
    const Result result = realCli(bridge, {"read", "20", "1"}, 15000);
    const qint64 took = clock.elapsed();
    // Writes are released only after the clock was read, so the release is not counted in took;
    // what was written then reaches the kit.
    bridge.holdWrites(false);
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err, QStringLiteral("padscope-cli: reading from address 0x20: no answer within 3 s\n"));
    QCOMPARE(result.exitCode, 4);
    QVERIFY2(took < 6000, qPrintable(QString::number(took)));
}

QTEST_GUILESS_MAIN(TestRealCommandLine)
#include "tst_realcommandline.moc"
