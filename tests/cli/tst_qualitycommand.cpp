// padscope-cli-demo quality run as a script runs it, on captures written from
// fingers of a known truth (tests/support/fingerscript.h).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/fingerscript.h"

namespace {

// Exit code and captured output of one tool run; code stays -1 when the run times out or ends
// abnormally, so such runs fail any exit-code comparison.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// On a timeout after 20 s the process is killed and the empty `Run` is returned, so output from a
// hung tool is never inspected.
Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PADSCOPE_CLI_DEMO), arguments);
    Run run;
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(2000);
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// True only when the file opens and every byte of content is written.
bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

}

class TstQualityCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitCodes_data();
    void exitCodes();
    void jsonCarriesTheFigures();
    void htmlReportIsSelfContained();

private:
    // All paths lie in one temporary directory owned by the test object, so the captures written
    // once in `initTestCase` are shared by every test function.
    QString file(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QTemporaryDir dir;
};

void TstQualityCommand::initTestCase()
{
    QVERIFY(dir.isValid());
    // The residual is about 0.4267 of the bow, so the 1.0 mm bow gives 0.427 mm, under the default
    // 0.5 mm limit, and the 1.4 mm bow gives about 0.597 mm, over it.
    QVERIFY(writeFile(file("straight.jsonl"), fingerscript::monitorLines(fingerscript::bowedStroke(1.0).samples)));
    QVERIFY(writeFile(file("bowed.jsonl"), fingerscript::monitorLines(fingerscript::bowedStroke(1.4).samples)));
    QVERIFY(writeFile(file("ghost.jsonl"), fingerscript::monitorLines(fingerscript::ghostAt30s().samples)));
    // A 100 ms touch that neither rests long enough nor moves: nothing to judge.
    fingerscript::Script brief;
    // Thirteen samples at one point, at 0, 8, … 96 ms, then a lift at 108 ms.
    for (int t = 0; t <= 100; t += 8)
        brief.add(t, 0, 50, 30);
    brief.lift(108, 0);
    QVERIFY(writeFile(file("brief.jsonl"), fingerscript::monitorLines(brief.samples)));
    QVERIFY(writeFile(file("other.txt"), "not a capture\n"));
    // `looser.json` uses the known key `linearityMm` with a limit of 0.8 mm; `wrong.json` uses a
    // key the tool must reject.
    QVERIFY(writeFile(file("looser.json"), "{\"linearityMm\": 0.8}"));
    QVERIFY(writeFile(file("wrong.json"), "{\"linearity\": 0.8}"));
}

void TstQualityCommand::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("output"); // a regular expression over standard output and error

    // The rows fix the exit codes: 0 pass, 7 fail, 8 nothing to judge, 6 file or limits error, 2
    // usage error.
    const QString size = QStringLiteral("--size=100x60");
    QTest::newRow("1.0 mm bow passes") << QStringList{"quality", file("straight.jsonl"), size} << 0
                                       << "linearity \\(max residual\\) +0\\.427 mm .*pass.*Verdict: pass";
    // `\d` allows any last digit, since 1.4 × 0.4267 is about 0.597 mm.
    QTest::newRow("1.4 mm bow fails") << QStringList{"quality", file("bowed.jsonl"), size} << 7
                                      << "linearity \\(max residual\\) +0\\.59\\d mm .*fail.*Verdict: fail";
    QTest::newRow("1.4 mm bow, looser limits") << QStringList{"quality", file("bowed.jsonl"), size, "--limits", file("looser.json")}
                                               << 0 << "<= 0\\.8";
    QTest::newRow("ghost touch") << QStringList{"quality", file("ghost.jsonl"), size} << 7 << "ghost touches .* fail .*30 s";
    QTest::newRow("nothing to judge") << QStringList{"quality", file("brief.jsonl"), size} << 8 << "Verdict: no data";
    QTest::newRow("not a capture") << QStringList{"quality", file("other.txt"), size} << 6 << "other\\.txt: neither";
    QTest::newRow("missing file") << QStringList{"quality", file("missing.jsonl"), size} << 6 << "missing\\.jsonl";
    QTest::newRow("unknown limit") << QStringList{"quality", file("straight.jsonl"), size, "--limits", file("wrong.json")}
                                   << 6 << "unknown limit 'linearity'";
    QTest::newRow("no size") << QStringList{"quality", file("straight.jsonl")} << 2 << "needs --size";
    QTest::newRow("size not WxH") << QStringList{"quality", file("straight.jsonl"), "--size", "100"} << 2 << "--size needs WxH";
    QTest::newRow("no file") << QStringList{"quality", size} << 2 << "quality needs FILE";
    QTest::newRow("--size elsewhere") << QStringList{"info", size} << 2 << "--size is for quality";
}

void TstQualityCommand::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, output);
    const Run run = runTool(arguments);
    QCOMPARE(run.code, code);
    // Standard output and error are joined so a pattern may match either; DotMatchesEverything
    // lets `.*` span lines, and the whole text is printed when the match fails.
    const QString text = QString::fromUtf8(run.out + run.err);
    QVERIFY2(QRegularExpression(output, QRegularExpression::DotMatchesEverythingOption).match(text).hasMatch(),
             qPrintable(text));
}

void TstQualityCommand::jsonCarriesTheFigures()
{
    const Run run = runTool({"quality", file("bowed.jsonl"), "--size", "100x60", "--json"});
    QCOMPARE(run.code, 7);
    // Output that is not a JSON object yields an empty object, so the verdict comparison below
    // fails rather than crashing.
    const QJsonObject report = QJsonDocument::fromJson(run.out).object();
    QCOMPARE(report.value("verdict").toString(), QStringLiteral("fail"));
    bool found = false;
    for (const QJsonValue& value : report.value("metrics").toArray()) {
        const QJsonObject row = value.toObject();
        if (row.value("key").toString() != QLatin1String("linearityMm"))
            continue;
        found = true;
        // 0.427 of the 1.4 mm sagitta (positions rounded to whole units).
        QVERIFY(std::abs(row.value("value").toDouble() - 1.4 * 0.4267) < 0.01);
        QCOMPARE(row.value("verdict").toString(), QStringLiteral("fail"));
    }
    QVERIFY(found);
    // Without `--limits`, the report carries the default linearity limit of 0.5 mm.
    QCOMPARE(report.value("limits").toObject().value("linearityMm").toObject().value("limit").toDouble(), 0.5);
}

void TstQualityCommand::htmlReportIsSelfContained()
{
    const QString html = file("report.html");
    const Run run = runTool({"quality", file("straight.jsonl"), "--size", "100x60", "--html", html});
    QCOMPARE(run.code, 0);
    QFile report(html);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(report.readAll());
    // Five inline charts are expected in the page.
    QCOMPARE(page.count(QStringLiteral("<svg")), 5);
    QVERIFY(page.contains(QStringLiteral("precision-touchpad validation (linearity)")));
    // Nothing fetched from elsewhere.
    QVERIFY(!page.contains(QStringLiteral("src=")));
    QVERIFY(!page.contains(QStringLiteral("href=")));
    // A report that cannot be written is a file error, and writes nothing.
    const Run blocked = runTool({"quality", file("straight.jsonl"), "--size", "100x60", "--html", "/nonexistent/r.html"});
    QCOMPARE(blocked.code, 6);
}

QTEST_GUILESS_MAIN(TstQualityCommand)
#include "tst_qualitycommand.moc"
