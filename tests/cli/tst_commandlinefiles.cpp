/*
 * Runs the padscope-cli-demo executable as a child process and checks its exit code, its standard
 * streams and the files it leaves behind. The run helper starts the tool with a trimmed
 * environment and a configuration folder inside the test's temporary directory, waits up to thirty
 * seconds and returns the exit code, both streams and the elapsed time. The full-disk tests rely
 * on FullFileSystem and skip when it is not usable, while the pipe test wires the tool's output
 * straight into head. The append test is data-driven: each row gives a file's earlier content and
 * whether the tool may append to it.
 */
#include <QtTest>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "tests/support/fullfilesystem.h"

// The files padscope-cli-demo writes, run as a script runs it: a profile saved
// on a full disk, a recording whose output fails on the way, and a recording
// appended only to a recording.
class TestCommandLineFiles : public QObject
{
    Q_OBJECT
private slots:
    void profileSaveOnAFullDiskKeepsTheOldFile();
    void recordStopsAtTheFirstFailedWrite();
    void recordStopsWhenItsReaderCloses();
    void recordAppendsOnlyToARecording_data();
    void recordAppendsOnlyToARecording();

private:
    // What one run of the tool left; on a timeout every field keeps its default, so exitCode -1
    // with empty streams and ms 0 marks a run that never finished.
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
        qint64 ms = 0;
    };
    Result run(const QStringList& arguments);

    // Shared by every test: it holds the tool's configuration folder and the append test's files.
    QTemporaryDir dir;
};

TestCommandLineFiles::Result TestCommandLineFiles::run(const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropping these variables keeps settings from the caller's environment out of the run, since
    // several tests compare standard error exactly.
    for (const char* name : {"KITSIM_DEVICE_MODE", "KITSIM_UNPLUGGED", "KITSIM_SILENT", "KITSIM_I2C_STATUS",
                             "QT_LOGGING_RULES"})
        env.remove(QLatin1String(name));
    // Points the tool's configuration at the temporary folder, so settings are read from and
    // written there and not in the user's own folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), arguments);
    Result result;
    // On a timeout the process is killed and waited for, so it does not outlive the test, and the
    // default Result goes back.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.ms = clock.elapsed();
    // A crash gives -2, which can never equal an exit code the tests expect, such as 0 or 6.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// The new profile does not fit: the old one stays, and the tool says why in
// the system's words and fails.
void TestCommandLineFiles::profileSaveOnAFullDiskKeepsTheOldFile()
{
    FullFileSystem disk;
    if (!disk.usable())
        QSKIP(qPrintable(disk.skipReason()));
    const QByteArray old = "{ \"an older profile\": true }\n";
    const QString path = disk.filePath(QStringLiteral("keep.json"));
    QVERIFY(disk.put(QStringLiteral("keep.json"), old));
    // The disk is filled only after the old profile is in place, so that file fits but no new save
    // can.
    QVERIFY(disk.fill());

    const Result result = run({"profile", "save", path});
    QCOMPARE(result.err, QStringLiteral("padscope-cli-demo: unable to save %1: No space left on device\n").arg(path));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, 6);
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), old);
    // A single name on the disk shows that the failed save left no temporary or partial file
    // beside the old one.
    QCOMPARE(disk.names(), QStringList{QStringLiteral("keep.json")});
}

// The disk fills while recording: the recording ends there, long before its
// time, with the lines that fit, each whole, and says how many.
void TestCommandLineFiles::recordStopsAtTheFirstFailedWrite()
{
    FullFileSystem disk;
    if (!disk.usable())
        QSKIP(qPrintable(disk.skipReason()));
    const QString path = disk.filePath(QStringLiteral("rec.csv"));
    // Twenty seconds are asked for while the elapsed time must stay under fifteen, so a recording
    // that ran its full time fails.
    const Result result = run({"record", "--seconds", "20", "--out", path});
    const QRegularExpression said(
        QStringLiteral("^padscope-cli-demo: (\\d+) lines? recorded to %1 before: No space left on device\n$")
            .arg(QRegularExpression::escape(path)));
    const QRegularExpressionMatch match = said.match(result.err);
    QVERIFY2(match.hasMatch(), qPrintable(result.err));
    QCOMPARE(result.exitCode, 6);
    QVERIFY2(result.ms < 15000, qPrintable(QString::number(result.ms)));
    QFile recorded(path);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QByteArray content = recorded.readAll();
    QVERIFY(content.size() > 0);
    QVERIFY2(content.endsWith('\n'), content.right(80).constData());
    // The reported count must equal the newlines in the file: "3 lines recorded" needs exactly
    // three, and the check that the content ends with a newline rules out a cut-off last line.
    QCOMPARE(int(content.count('\n')), match.captured(1).toInt());
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d, (Touch Status & Position|Gesture ID|"
                                                 "Raw Channel Signal|Touch Channel Signal)"));
    // split leaves an empty piece after the final newline; mid(0, count) drops it, so "a\nb\n"
    // yields a and b only.
    for (const QByteArray& each : content.split('\n').mid(0, content.count('\n')))
        QVERIFY2(line.match(QString::fromUtf8(each)).hasMatch(), each.constData());
}

// Standard output read by a reader that stops (head -1): the recording ends
// at the first line that cannot be written, not at the end of its time.
void TestCommandLineFiles::recordStopsWhenItsReaderCloses()
{
    QProcess process;
    QProcess head;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("KITSIM_SILENT"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    // The tool's output goes straight into head, which exits after one line, so the tool's next
    // write fails with a broken pipe.
    process.setStandardOutputProcess(&head);
    QElapsedTimer clock;
    clock.start();
    head.start(QStringLiteral("head"), {"-n", "1"});
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), {"record", "--seconds", "20", "--out", "-"});
    QVERIFY(head.waitForFinished(10000));
    QCOMPARE(int(QString::fromUtf8(head.readAllStandardOutput()).count(QLatin1Char('\n'))), 1);
    QVERIFY(process.waitForFinished(15000));
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(QRegularExpression(QStringLiteral("^padscope-cli-demo: \\d+ lines? recorded to standard output before: "
                                               "Broken pipe\n$"))
                 .match(err)
                 .hasMatch(),
             qPrintable(err));
    QCOMPARE(process.exitCode(), 6);
}

void TestCommandLineFiles::recordAppendsOnlyToARecording_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("taken");
    QTest::newRow("a profile") << QByteArray("{\n    \"deviceMode\": 1\n}\n") << false;
    QTest::newRow("a text without a recording's line") << QByteArray("notes\n\nmore notes\n") << false;
    // Empty content and blank lines count as a recording the tool may append to; the profile and
    // the notes above it do not.
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("blank lines") << QByteArray("\n\n") << true;
    QTest::newRow("a recording")
        << QByteArray("14:03:07:123, Touch Status & Position, 512, 384,\n14:03:07:124, Gesture ID 16, Gesture Value, 0\n")
        << true;
}

void TestCommandLineFiles::recordAppendsOnlyToARecording()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, taken);
    // Each row's file is named after its data tag, so the rows never share a file.
    const QString path = dir.filePath(QStringLiteral("%1.out").arg(QTest::currentDataTag()));
    QFile file(path);
    // The write must return the full size, or the row would start from a shorter file than it
    // declares.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(before) == before.size());
    file.close();

    const Result result = run({"record", "--seconds", "1", "--out", path});
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    if (taken) {
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);
        QVERIFY(after.startsWith(before));
        QVERIFY(after.size() > before.size());
    } else {
        QCOMPARE(result.err, QStringLiteral("padscope-cli-demo: %1 is not a recording; a recording is only appended "
                                            "to a recording or an empty file\n")
                                 .arg(path));
        QCOMPARE(result.exitCode, 6);
        // A refused append must leave the file byte for byte as it was.
        QCOMPARE(after, before);
    }
}

QTEST_GUILESS_MAIN(TestCommandLineFiles)
#include "tst_commandlinefiles.moc"
