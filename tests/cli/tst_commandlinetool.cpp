// The command-line tool's class in the test's own process, beside the
// simulated kit, so that the kit can fail at a chosen moment of a command
// (while the bridge's job slots are put back) and its command log can be read.

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "cli/commandlinetool.h"
#include "kitsim/kit/kit.h"
#include "kitsim/pty/ptykit.h"
#include "link/bridgecommand.h"
#include "protocol/bridgememory.h"

namespace {

using kitsim::kit;

// Standard output and standard error of the tool, sent to files while it
// runs (the tool writes to the process's own streams).
class CapturedOutput
{
public:
    explicit CapturedOutput(const QString& folder)
        : outPath(folder + QStringLiteral("/out.txt"))
        , errPath(folder + QStringLiteral("/err.txt"))
    {
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut = ::dup(STDOUT_FILENO);
        savedErr = ::dup(STDERR_FILENO);
        const int outFile = ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = ::open(errPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(outFile, STDOUT_FILENO);
        ::dup2(errFile, STDERR_FILENO);
        ::close(outFile);
        ::close(errFile);
    }
    ~CapturedOutput() { restore(); }

    void restore()
    {
        if (savedOut < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(savedOut, STDOUT_FILENO);
        ::dup2(savedErr, STDERR_FILENO);
        ::close(savedOut);
        ::close(savedErr);
        savedOut = savedErr = -1;
    }
    QString err() const { return read(errPath); }
    QString out() const { return read(outPath); }

private:
    static QString read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QString outPath;
    QString errPath;
    int savedOut = -1;
    int savedErr = -1;
};

} // namespace

class TestCommandLineTool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void jobSlotsNotPutBackFailTheCommand_data();
    void jobSlotsNotPutBackFailTheCommand();
    void serialMonitorAndRecordLeaveTheJobSlotsAlone_data();
    void serialMonitorAndRecordLeaveTheJobSlotsAlone();
    void monitorListsTheFingersPresent_data();
    void monitorListsTheFingersPresent();

private:
    QTemporaryDir dir;
};

void TestCommandLineTool::initTestCase()
{
    QVERIFY(dir.isValid());
    QCoreApplication::setApplicationName(QStringLiteral("padscope-cli"));
}

void TestCommandLineTool::jobSlotsNotPutBackFailTheCommand_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("monitor") << QStringList{"monitor", "--seconds", "1"};
    QTest::newRow("record") << QStringList{"record", "--seconds", "1", "--out", dir.filePath("record.csv")};
}

// Once the tool has started its jobs it sends nothing until it puts the
// slots back, so the kit's next four answers carry an error status: those
// of the slot writes.
void TestCommandLineTool::jobSlotsNotPutBackFailTheCommand()
{
    QFETCH(QStringList, arguments);
    kit().reset();
    QTimer watch;
    bool armed = false;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!armed && quint8(kit().configMemory(BridgeMemory::SelfNormalizedJobSlot, 1).at(0)) != 0) {
            kit().failNextCommands(4, 0x05);
            armed = true;
        }
    });
    watch.start(5);
    int code = -1;
    CapturedOutput captured(dir.path());
    {
        CommandLineTool tool;
        code = int(tool.run(QStringList{"padscope-cli"} + arguments));
    }
    captured.restore();
    QVERIFY(armed);
    QCOMPARE(captured.err(), QStringLiteral("padscope-cli: putting back the bridge's job slot 0x20: controller error "
                                            "status 0x5\n"));
    QCOMPARE(code, 5);
}

void TestCommandLineTool::serialMonitorAndRecordLeaveTheJobSlotsAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("monitor") << QStringList{"monitor", "--seconds", "1"};
    QTest::newRow("record") << QStringList{"record", "--seconds", "1", "--out", dir.filePath("serial.csv")};
}

// The kit on a serial line streams its touch report by itself: neither
// command reads or writes the bridge's configuration memory there, which a
// kit without job slots would answer with an error.
void TestCommandLineTool::serialMonitorAndRecordLeaveTheJobSlotsAlone()
{
    QFETCH(QStringList, arguments);
    kitsim::PtyKit serialKit(7);
    QString error;
    QVERIFY2(serialKit.start(&error), qPrintable(error));
    int code = -1;
    CapturedOutput captured(dir.path());
    {
        CommandLineTool tool;
        code = int(tool.run(QStringList{"padscope-cli", "--serial", serialKit.path()} + arguments));
    }
    captured.restore();
    QCOMPARE(captured.err(), QString());
    QCOMPARE(code, 0);
    QVERIFY(captured.out().contains(arguments.first() == QLatin1String("monitor") ? QLatin1String("\"type\":\"touch\"")
                                                                                : QLatin1String("Recorded to ")));
    const QList<QByteArray> commands = serialKit.commandLog();
    QVERIFY(!commands.isEmpty());
    for (const QByteArray& command : commands) {
        const quint8 commandID = quint8(command.at(2));
        QVERIFY2(commandID != BridgeCommand::ReadMemory && commandID != BridgeCommand::WriteMemory,
                 command.toHex(' ').constData());
    }
    serialKit.stop();
}

void TestCommandLineTool::monitorListsTheFingersPresent_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("finger");  // 0 lifted, 1 resting, -1 the demo routine
    QTest::addColumn<int>("state");   // of every touch line; -1 any
    QTest::newRow("lifted") << false << 0 << 0;
    QTest::newRow("resting") << false << 1 << 1;
    // The serial kit's report always has room for a second finger.
    QTest::newRow("serial") << true << -1 << -1;
}

// A touch line lists the fingers whose state bit is set (bit 0 finger 1,
// bit 2 finger 2), not the positions the registers keep from before.
void TestCommandLineTool::monitorListsTheFingersPresent()
{
    QFETCH(bool, serial);
    QFETCH(int, finger);
    QFETCH(int, state);
    kit().reset();
    if (finger == 0)
        kit().liftFinger();
    else if (finger == 1)
        kit().setFinger(300, 200);
    kitsim::PtyKit serialKit(7);
    QStringList arguments{"padscope-cli", "monitor", "--seconds", "1"};
    if (serial) {
        QString error;
        QVERIFY2(serialKit.start(&error), qPrintable(error));
        arguments << "--serial" << serialKit.path();
    }
    int code = -1;
    CapturedOutput captured(dir.path());
    {
        CommandLineTool tool;
        code = int(tool.run(arguments));
    }
    captured.restore();
    serialKit.stop();
    QCOMPARE(captured.err(), QString());
    QCOMPARE(code, 0);
    int touchLines = 0;
    for (const QString& line : captured.out().split('\n', Qt::SkipEmptyParts)) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value("type").toString() != QLatin1String("touch"))
            continue;
        ++touchLines;
        const int lineState = object.value("state").toInt();
        if (state >= 0)
            QCOMPARE(lineState, state);
        QList<int> expected;
        if (lineState & 0x01)
            expected << 1;
        if (lineState & 0x04)
            expected << 2;
        QList<int> listed;
        for (const QJsonValue& present : object.value("fingers").toArray())
            listed << present.toObject().value("finger").toInt();
        QVERIFY2(listed == expected, qPrintable(line));
    }
    QVERIFY(touchLines > 10);
}

QTEST_GUILESS_MAIN(TestCommandLineTool)
#include "tst_commandlinetool.moc"
