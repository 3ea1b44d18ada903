// Two kits on one desk, as a test station holds them: padscope-cli-demo run
// as a process against the simulated kit with two bridges (KITSIM_BRIDGES=2),
// each with its own serial number, controller and flash file. The second
// kit runs device mode 0 (identifier 0x0012) where the first runs mode 1
// (0x0020), so a register read says which kit answered; a flash file is
// compared with the HEX image as srec_cat reads it.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const QString NewImage = QStringLiteral(FIRMWARE_FIXTURES "/firmware-3.0.hex");
constexpr int FirstApplicationRow = 0x7C0;
constexpr int FlashSize = 0x4000;

QJsonObject jsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.trimmed().toUtf8()).object();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class TestSeveralKits : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void refusesToGuess_data();
    void refusesToGuess();
    void deviceReachesItsKit_data();
    void deviceReachesItsKit();
    void parallelFlashesUpdateEachKit();
    void interruptedUpdateIsFinishedOnItsOwnKit();

private:
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    QProcessEnvironment environment(const QStringList& settings) const;
    Result run(const QStringList& arguments, const QStringList& settings = {});
    // The flash from the first application row on, as srec_cat reads the
    // HEX file (0xFF where it puts nothing).
    QByteArray referenceApplication(const QString& hexFile);

    QTemporaryDir dir;
    QString flashA;
    QString flashB;
};

void TestSeveralKits::initTestCase()
{
    QVERIFY(dir.isValid());
}

void TestSeveralKits::init()
{
    // Every test starts with both kits at their factory flash and nothing
    // remembered.
    flashA = dir.filePath(QStringLiteral("%1-a.bin").arg(QTest::currentTestFunction()));
    flashB = dir.filePath(QStringLiteral("%1-b.bin").arg(QTest::currentTestFunction()));
    QFile::remove(flashA);
    QFile::remove(flashB);
    QDir(dir.filePath(QStringLiteral("config"))).removeRecursively();
}

QProcessEnvironment TestSeveralKits::environment(const QStringList& settings) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("KITSIM_")) || name == QLatin1String("PADSCOPE_DEVICE"))
            env.remove(name);
    }
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("KITSIM_BRIDGES"), QStringLiteral("2"));
    env.insert(QStringLiteral("KITSIM_DEVICE_MODE_2"), QStringLiteral("0"));
    env.insert(QStringLiteral("KITSIM_FLASH_FILE"), flashA);
    env.insert(QStringLiteral("KITSIM_FLASH_FILE_2"), flashB);
    for (const QString& setting : settings)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    return env;
}

TestSeveralKits::Result TestSeveralKits::run(const QStringList& arguments, const QStringList& settings)
{
    QProcess process;
    process.setProcessEnvironment(environment(settings));
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), arguments);
    Result result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QByteArray TestSeveralKits::referenceApplication(const QString& hexFile)
{
    const QString binary = dir.filePath(QStringLiteral("reference.bin"));
    QFile::remove(binary);
    QProcess process;
    process.start(QStringLiteral("srec_cat"),
                  {hexFile, QStringLiteral("-intel"), QStringLiteral("-crop"), QStringLiteral("0x7C0"),
                   QStringLiteral("0x4000"), QStringLiteral("-offset"), QStringLiteral("-0x7C0"),
                   QStringLiteral("-fill"), QStringLiteral("0xFF"), QStringLiteral("0"), QStringLiteral("0x3840"),
                   QStringLiteral("-o"), binary, QStringLiteral("-binary")});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return fileBytes(binary);
}

void TestSeveralKits::refusesToGuess_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("info") << QStringList{"info"};
    QTest::newRow("read") << QStringList{"read", "0", "4"};
    QTest::newRow("write") << QStringList{"write", "22", "10"};
    QTest::newRow("flash, json") << QStringList{"flash", NewImage, "--json"};
}

// Neither kit is touched: no flash file is written, and the refusal lists
// what can be named.
void TestSeveralKits::refusesToGuess()
{
    QFETCH(QStringList, arguments);
    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 2);
    // (flash first names the image's bytes it leaves out.)
    QVERIFY2(result.err.endsWith(QStringLiteral("padscope-cli-demo: several bridges are plugged in; name one with --device SERIAL|PATH "
                            "(or PADSCOPE_DEVICE):\n"
                            "  1209:7300 kitsim:bridge KS0001 1.00 Tarvex USB/I2C Bridge (simulated)\n"
                            "  1209:7300 kitsim:bridge-2 KS0002 1.00 Tarvex USB/I2C Bridge (simulated)\n")),
             qPrintable(result.err));
    if (arguments.contains(QStringLiteral("--json"))) {
        const QJsonObject failure = jsonOf(result.out);
        QCOMPARE(failure.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
        QCOMPARE(failure.value(QStringLiteral("exitCode")).toInt(), 2);
    } else {
        QCOMPARE(result.out, QString());
    }
    QVERIFY(!QFileInfo::exists(flashA));
    QVERIFY(!QFileInfo::exists(flashB));
}

void TestSeveralKits::deviceReachesItsKit_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");

    const QStringList read{"read", "2", "2"};
    const QString first = QStringLiteral("0x0 0x20\n");
    const QString second = QStringLiteral("0x0 0x12\n");
    QTest::newRow("serial, first") << read + QStringList{"--device", "KS0001"} << QStringList() << 0 << first;
    QTest::newRow("serial, second") << read + QStringList{"--device", "KS0002"} << QStringList() << 0 << second;
    QTest::newRow("path, second") << read + QStringList{"--device", "kitsim:bridge-2"} << QStringList() << 0 << second;
    QTest::newRow("PADSCOPE_DEVICE") << read << QStringList{"PADSCOPE_DEVICE=KS0002"} << 0 << second;
    QTest::newRow("--device over PADSCOPE_DEVICE")
        << read + QStringList{"--device", "kitsim:bridge"} << QStringList{"PADSCOPE_DEVICE=KS0002"} << 0 << first;
    // A bridge without a serial number is named by its path.
    QTest::newRow("no serial number, by path") << read + QStringList{"--device", "kitsim:bridge-2"}
                                               << QStringList{"KITSIM_SERIAL_2="} << 0 << second;
    QTest::newRow("one bridge, none named") << read << QStringList{"KITSIM_UNPLUGGED_2=1"} << 0 << first;
    QTest::newRow("the named one unplugged") << read + QStringList{"--device", "KS0002"}
                                             << QStringList{"KITSIM_UNPLUGGED_2=1"} << 3
                                             << QString();
    QTest::newRow("no such bridge") << read + QStringList{"--device", "KS0009"} << QStringList() << 3 << QString();
    QTest::newRow("--device with --serial")
        << read + QStringList{"--device", "KS0001", "--serial", "/dev/null"} << QStringList() << 2 << QString();
}

void TestSeveralKits::deviceReachesItsKit()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, settings);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    const Result result = run(arguments, settings);
    QVERIFY2(result.exitCode == exitCode, qPrintable(result.err));
    QCOMPARE(result.out, out);
    QCOMPARE(result.err.isEmpty(), exitCode == 0);
}

// Two updates at once, one per kit: each kit's flash ends up holding the
// image as srec_cat reads it, and each run's JSON result names its own kit.
// A second round with --expect-version leaves both alone.
void TestSeveralKits::parallelFlashesUpdateEachKit()
{
    const QByteArray reference = referenceApplication(NewImage);
    QCOMPARE(int(reference.size()), FlashSize - FirstApplicationRow);

    const auto flashBoth = [&](const QStringList& extra, QList<QJsonObject>& results) {
        QProcess a;
        QProcess b;
        a.setProcessEnvironment(environment({}));
        b.setProcessEnvironment(environment({}));
        const QStringList common = QStringList{"flash", NewImage, "--json", "--quiet"} + extra;
        a.start(QStringLiteral(PADSCOPE_CLI_DEMO), common + QStringList{"--device", "KS0001"});
        b.start(QStringLiteral(PADSCOPE_CLI_DEMO), common + QStringList{"--device", "kitsim:bridge-2"});
        for (QProcess* process : {&a, &b}) {
            QVERIFY(process->waitForFinished(60000));
            QCOMPARE(process->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(process->readAllStandardError()), QString()); // --quiet
            results.append(jsonOf(QString::fromUtf8(process->readAllStandardOutput())));
        }
    };

    QList<QJsonObject> results;
    flashBoth({}, results);
    QCOMPARE(int(results.size()), 2);
    const QStringList devices{QStringLiteral("KS0001"), QStringLiteral("KS0002")};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject& result = results.at(i);
        QCOMPARE(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("updated"));
        QCOMPARE(result.value(QStringLiteral("device")).toString(), devices.at(i));
        QCOMPARE(result.value(QStringLiteral("firmwareBefore")).toString(), QStringLiteral("2.16"));
        QCOMPARE(result.value(QStringLiteral("firmwareAfter")).toString(), QStringLiteral("3.0"));
        QCOMPARE(result.value(QStringLiteral("steps")).toArray().last().toString(),
                 QStringLiteral("All steps complete - firmware updated successfully"));
        QVERIFY(result.value(QStringLiteral("seconds")).toDouble() > 0);
    }
    const QByteArray a = fileBytes(flashA);
    const QByteArray b = fileBytes(flashB);
    QCOMPARE(int(a.size()), FlashSize);
    QVERIFY(a.mid(FirstApplicationRow) == reference);
    QVERIFY(b.mid(FirstApplicationRow) == reference);
    QVERIFY(a.left(FirstApplicationRow) == b.left(FirstApplicationRow));

    results.clear();
    flashBoth({"--expect-version", "3.0"}, results);
    for (const QJsonObject& result : results) {
        QCOMPARE(result.value(QStringLiteral("outcome")).toString(), QStringLiteral("skipped"));
        QCOMPARE(result.value(QStringLiteral("firmwareAfter")).toString(), QStringLiteral("3.0"));
    }
    QVERIFY(fileBytes(flashA) == a);
    QVERIFY(fileBytes(flashB) == b);

    // A kit that runs something else after its update is a failure.
    const Result wrong = run({"flash", NewImage, "--device", "KS0001", "--expect-version", "3.1"});
    QCOMPARE(wrong.exitCode, 7);
    QVERIFY2(wrong.err.endsWith(QStringLiteral(
                 "padscope-cli-demo: the controller runs firmware 3.0 after the update, not 3.1\n")),
             qPrintable(wrong.err));
}

// Kit A's update is cut short (an image without its last rows, forced); kit
// B then sits in its bootloader too, with nothing of this computer's
// updates behind it. A plain flash of B does not take A's memory for B's
// and sends B no bootloader command; a plain flash of A finishes A and
// leaves B's flash as it was.
void TestSeveralKits::interruptedUpdateIsFinishedOnItsOwnKit()
{
    QFile sample(NewImage);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const QString cut = dir.filePath(QStringLiteral("cut.hex"));
    QFile cutFile(cut);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(sample.readAll().split('\n').mid(0, 450).join('\n') + '\n');
    cutFile.close();

    const Result first = run({"flash", "--force", cut, "--device", "KS0001"});
    QCOMPARE(first.exitCode, 7);
    QVERIFY(first.err.contains(QStringLiteral("the controller has no working program")));
    const QByteArray cutFlash = fileBytes(flashA);
    QCOMPARE(int(cutFlash.size()), FlashSize);
    QVERIFY(QFile::copy(flashA, flashB));

    const Result infoB = run({"info", "--json", "--device", "KS0002"});
    QCOMPARE(infoB.exitCode, 0);
    QCOMPARE(jsonOf(infoB.out).value(QStringLiteral("waitingInBootloader")).toBool(), false);
    const Result infoA = run({"info", "--json", "--device", "KS0001"});
    QCOMPARE(jsonOf(infoA.out).value(QStringLiteral("waitingInBootloader")).toBool(), true);

    const Result refused = run({"flash", NewImage, "--device", "KS0002"});
    QCOMPARE(refused.exitCode, 7);
    QVERIFY2(refused.err.contains(QStringLiteral("Failed to enter bootloader\n")), qPrintable(refused.err));
    QVERIFY(fileBytes(flashB) == cutFlash);

    const Result finished = run({"flash", NewImage, "--device", "KS0001"});
    QVERIFY2(finished.exitCode == 0, qPrintable(finished.err));
    QVERIFY(finished.err.contains(
        QStringLiteral("The controller was already waiting in its bootloader: the update goes on from there\n")));
    QVERIFY(fileBytes(flashA).mid(FirstApplicationRow) == referenceApplication(NewImage));
    QVERIFY(fileBytes(flashB) == cutFlash);
}

QTEST_GUILESS_MAIN(TestSeveralKits)
#include "tst_severalkits.moc"
