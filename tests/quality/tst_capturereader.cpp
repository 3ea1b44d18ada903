/*
 * Checks CaptureReader on small files written into a temporary directory. Monitor JSON lines and
 * comma-separated recording lines must decode to TouchSamples with the right positions, slots,
 * times and down flags. Generated finger scripts are also written out as monitor lines and read
 * back, and QualityAnalysis must then give the same rows as it does for the original samples.
 * Damaged lines are counted and skipped. Content that is not a capture, and a path that does not
 * exist, each give a failure status.
 */
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include "tests/support/fingerscript.h"
#include "quality/capturereader.h"
#include "quality/qualityanalysis.h"

// Registers these types with Qt's meta-type system, which QTest needs before they can be data
// columns or be fetched with QFETCH.
Q_DECLARE_METATYPE(TouchSamples)
Q_DECLARE_METATYPE(CaptureReader::Status)
Q_DECLARE_METATYPE(QualityResult::Verdict)

namespace {

// Returns true only if the file opens and every byte is written, so a short write counts as
// failure. Opening write-only truncates the file, so a path reused by several data rows holds only
// the latest content. Empty content succeeds with zero bytes written, which the empty row relies
// on.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Rounds each x and y to the nearest whole number, so 12.6 becomes 13 and 12.4 becomes 12. The
// samples analysed directly and the ones written out and read back then start from the same whole
// positions.
TouchSamples rounded(TouchSamples samples)
{
    for (TouchSample& s : samples) {
        s.x = qRound(s.x);
        s.y = qRound(s.y);
    }
    return samples;
}

}

class TstCaptureReader : public QObject
{
    Q_OBJECT

private slots:
    void monitorCaptureGivesTheSameFigures_data();
    void monitorCaptureGivesTheSameFigures();
    void monitorLinesKnowLifts();
    void damagedLinesAreCounted();
    void recordingOneFinger();
    void unreadable_data();
    void unreadable();

private:
    // One temporary directory serves every test function and is removed with the object. Each test
    // uses its own file name inside it.
    QTemporaryDir dir;
};

void TstCaptureReader::monitorCaptureGivesTheSameFigures_data()
{
    QTest::addColumn<TouchSamples>("samples");
    QTest::newRow("bowed stroke") << rounded(fingerscript::bowedStroke(1.0).samples);
    QTest::newRow("two fingers merging") << rounded(fingerscript::converging(8.0).samples);
    QTest::newRow("resting finger") << rounded(fingerscript::gaussianRest(0.1, 0.1, 7).samples);
}

void TstCaptureReader::monitorCaptureGivesTheSameFigures()
{
    QFETCH(TouchSamples, samples);
    const QString path = dir.filePath(QStringLiteral("capture.jsonl"));
    QVERIFY(writeFile(path, fingerscript::monitorLines(samples)));
    CaptureReader reader;
    QCOMPARE(reader.read(path), CaptureReader::Status::Read);
    QCOMPARE(reader.format(), CaptureReader::Format::MonitorLines);
    QVERIFY(reader.carriesTouchState());
    const QualityResult direct = QualityAnalysis::analyse(samples, fingerscript::pad(), QualityLimits());
    const QualityResult read = QualityAnalysis::analyse(reader.samples(), fingerscript::pad(), QualityLimits());
    QCOMPARE(read.rows.size(), direct.rows.size());
    // Rows are matched by index, so the read-back analysis must give its rows in the same order as
    // the direct one, not just the same set.
    for (int i = 0; i < direct.rows.size(); ++i) {
        QCOMPARE(read.rows[i].key, direct.rows[i].key);
        QCOMPARE(read.rows[i].value, direct.rows[i].value);
        QCOMPARE(read.rows[i].verdict, direct.rows[i].verdict);
        QCOMPARE(read.rows[i].trials, direct.rows[i].trials);
    }
}

void TstCaptureReader::monitorLinesKnowLifts()
{
    // Finger 1 down twice at the same place, lifted between: two touches.
    const QString path = dir.filePath(QStringLiteral("lifts.jsonl"));
    // Four lines give four samples. The gesture line adds nothing, the empty-finger line at 18 ms
    // becomes a lift, and the two-finger line becomes two samples, with finger 1 in slot 0 and
    // finger 2 in slot 1.
    const QByteArray lines = R"({"type":"touch","state":1,"fingers":[{"finger":1,"x":100,"y":200}],"ms":10}
{"type":"touch","state":0,"fingers":[],"ms":18}
{"type":"gesture","id":1,"value":0,"ms":19}
{"type":"touch","state":5,"fingers":[{"finger":1,"x":100,"y":200},{"finger":2,"x":900,"y":800}],"ms":26}
)";
    QVERIFY(writeFile(path, lines));
    CaptureReader reader;
    QCOMPARE(reader.read(path), CaptureReader::Status::Read);
    const TouchSamples& s = reader.samples();
    QCOMPARE(s.size(), 4);
    QCOMPARE(s[0].down, true);
    QCOMPARE(s[1].down, false);
    QCOMPARE(s[1].ms, 18.0);
    QCOMPARE(s[2].slot, 0);
    QCOMPARE(s[3].slot, 1);
    QCOMPARE(s[3].x, 900.0);
    QCOMPARE(s[3].y, 800.0);
}

void TstCaptureReader::damagedLinesAreCounted()
{
    const QString path = dir.filePath(QStringLiteral("damaged.jsonl"));
    // The second line is cut off mid-JSON and the third has no fingers or time, so both are
    // counted as damaged. The two whole lines still give samples, and the read as a whole
    // succeeds.
    const QByteArray lines = R"({"type":"touch","state":1,"fingers":[{"finger":1,"x":1,"y":2}],"ms":10}
{"type":"touch","state":1,"fing
{"type":"touch","state":1}
{"type":"touch","state":1,"fingers":[{"finger":1,"x":3,"y":4}],"ms":18}
)";
    QVERIFY(writeFile(path, lines));
    CaptureReader reader;
    QCOMPARE(reader.read(path), CaptureReader::Status::Read);
    QCOMPARE(reader.damagedLines(), 2);
    QCOMPARE(reader.samples().size(), 2);
}

void TstCaptureReader::recordingOneFinger()
{
    // A recording's one-finger lines: a position repeated for a short while
    // is a finger moving slowly, still down (only a repeat held over 40 ms
    // reads as a lift).
    const QString path = dir.filePath(QStringLiteral("recording.csv"));
    // Clock times run from 100 to 132 ms and are made relative to the first line, so s[2] lands at
    // 16 ms. The line at 124 ms gives one sample and the line at 132 ms gives two, which accounts
    // for six samples from five lines.
    QVERIFY(writeFile(path, "14:03:07:100, Touch Status & Position, 512, 384,\n"
                            "14:03:07:108, Touch Status & Position, 520, 390,\n"
                            "14:03:07:116, Touch Status & Position, 520, 390,\n"
                            "14:03:07:124, Touch Status & Position, 1, 600, 700, 900, 1000,\n"
                            "14:03:07:132, Touch Status & Position, 5, 610, 700, 900, 1000,\n"));
    CaptureReader reader;
    QCOMPARE(reader.read(path), CaptureReader::Status::Read);
    QCOMPARE(reader.format(), CaptureReader::Format::Recording);
    QVERIFY(!reader.carriesTouchState());
    const TouchSamples& s = reader.samples();
    QCOMPARE(s.size(), 6);
    QCOMPARE(s[0].ms, 0.0);
    QCOMPARE(s[1].x, 520.0);
    QCOMPARE(s[2].down, true);   // the repeat, 8 ms after its position
    QCOMPARE(s[2].ms, 16.0);
    QCOMPARE(s[3].x, 600.0);
    QCOMPARE(s[4].x, 610.0);     // 32 ms: finger 1, then finger 2 arrives
    QCOMPARE(s[5].slot, 1);
    QCOMPARE(s[5].y, 1000.0);
}

void TstCaptureReader::unreadable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<CaptureReader::Status>("status");
    // A valid gesture line on its own is not enough. With no touch line at all, the file is
    // refused as not a capture, just like plain text or an empty file.
    const QByteArray gestureOnly = R"({"type":"gesture","id":1,"value":0,"ms":19})" "\n";
    QTest::newRow("no touch lines") << gestureOnly
                                    << CaptureReader::Status::NotACapture;
    QTest::newRow("not a capture") << QByteArray("hello\nworld\n") << CaptureReader::Status::NotACapture;
    QTest::newRow("empty") << QByteArray() << CaptureReader::Status::NotACapture;
}

void TstCaptureReader::unreadable()
{
    QFETCH(QByteArray, content);
    QFETCH(CaptureReader::Status, status);
    const QString path = dir.filePath(QStringLiteral("other"));
    QVERIFY(writeFile(path, content));
    CaptureReader reader;
    QCOMPARE(reader.read(path), status);
    QVERIFY(!reader.errorString().isEmpty());
    // The same reader is reused after a failed read. A path that does not exist must be reported
    // as CannotOpen, which is distinct from unrecognised content.
    QCOMPARE(reader.read(dir.filePath(QStringLiteral("missing"))), CaptureReader::Status::CannotOpen);
}

QTEST_GUILESS_MAIN(TstCaptureReader)
#include "tst_capturereader.moc"
