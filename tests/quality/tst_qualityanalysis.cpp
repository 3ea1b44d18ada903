/*
 * Drives QualityAnalysis::analyse with synthetic finger scripts whose geometry is known, looks up
 * result rows by key, and checks each value and verdict under default or loaded QualityLimits.
 * Separate scenarios cover ghost touches with and without quiet intervals, reversed steps and
 * gaps, edge shortfall, and an empty capture. QualityLimits::load is checked on accepted
 * overrides, which change verdicts and record a source. It is also checked on refused files, which
 * must leave the limits as they were.
 */
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "tests/support/fingerscript.h"
#include "quality/qualityanalysis.h"

using Verdict = QualityResult::Verdict;
// Lets Verdict be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(QualityResult::Verdict)

// Every figure is checked against the truth the fingers were generated from,
// never against what the analysis measured before.
class TstQualityAnalysis : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswers_data();
    void knownAnswers();
    void ghostTouchAt30s();
    void quietStretchMakesAnyTouchAGhost();
    void reversedStepAndGap();
    void edgeShortfall();
    void limitsOverride();
    void limitsFileRefusals_data();
    void limitsFileRefusals();
    void emptyCaptureIsNoData();
};

void TstQualityAnalysis::knownAnswers_data()
{
    QTest::addColumn<int>("scenario");
    QTest::addColumn<double>("parameter");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<Verdict>("verdict");

    // knownAnswers switches on the plain integers 0 to 4, so the order of this enum must match
    // those case labels. Inserting a scenario in the middle would send later rows to the wrong
    // script.
    enum { Square, Gaussian, Bow, Pacing, Merge };
    const double root2 = std::sqrt(2.0);
    // Square orbit: the widest pair is the diagonal, d sqrt(2).
    QTest::newRow("square 0.3 mm: pass") << int(Square) << 0.3 << "jitterMm" << 0.3 * root2 << 1e-9 << Verdict::Pass;
    // The three square rows expect about 0.424, 0.849 and 1.131 mm, which under the default limits
    // give pass, warn and fail.
    QTest::newRow("square 0.6 mm: warn") << int(Square) << 0.6 << "jitterMm" << 0.6 * root2 << 1e-9 << Verdict::Warn;
    QTest::newRow("square 0.8 mm: fail") << int(Square) << 0.8 << "jitterMm" << 0.8 * root2 << 1e-9 << Verdict::Fail;
    // Gaussian jitter over 3000 samples: sigma within 5 %.
    QTest::newRow("gaussian sigma x 0.1") << int(Gaussian) << 0.1 << "sigmaXMm" << 0.1 << 0.005 << Verdict::Info;
    // Each tolerance is 5 % of its sigma: 0.005 for 0.1 mm and 0.01 for 0.2 mm.
    QTest::newRow("gaussian sigma y 0.2") << int(Gaussian) << 0.2 << "sigmaYMm" << 0.2 << 0.01 << Verdict::Info;
    // Bowed stroke of sagitta s trimmed 10 %: max 0.427 s, RMS 0.191 s.
    QTest::newRow("bow 1.0 mm max: pass") << int(Bow) << 1.0 << "linearityMm" << 0.4267 << 0.002 << Verdict::Pass;
    QTest::newRow("bow 1.0 mm rms") << int(Bow) << 1.0 << "linearityRmsMm" << 0.1908 << 0.002 << Verdict::Info;
    // At 1.4 mm the expected maximum is about 0.597 mm and the RMS about 0.267 mm. The tolerance
    // widens to 0.003 for these larger values.
    QTest::newRow("bow 1.4 mm max: fail") << int(Bow) << 1.4 << "linearityMm" << 1.4 * 0.4267 << 0.003 << Verdict::Fail;
    QTest::newRow("bow 1.4 mm rms") << int(Bow) << 1.4 << "linearityRmsMm" << 1.4 * 0.1908 << 0.003 << Verdict::Info;
    QTest::newRow("straight line: no residual") << int(Bow) << 0.0 << "linearityMm" << 0.0 << 1e-9 << Verdict::Pass;
    // 8 ms pacing over 4 s, 4 reports dropped (one 40 ms interval): 496 intervals in 4000 ms.
    QTest::newRow("pacing rate with a drop") << int(Pacing) << 4.0 << "reportRateOneHz" << 124.0 << 1e-6 << Verdict::Fail;
    QTest::newRow("pacing longest interval") << int(Pacing) << 4.0 << "maxIntervalMs" << 40.0 << 1e-9 << Verdict::Info;
    QTest::newRow("pacing without a drop") << int(Pacing) << 0.0 << "reportRateOneHz" << 125.0 << 1e-6 << Verdict::Pass;
    // One late interval among 496 is 100 / 496, about 0.2016 %.
    QTest::newRow("pacing: 1 in 496 late") << int(Pacing) << 4.0 << "lateIntervalsPct" << 100.0 / 496 << 1e-6 << Verdict::Info;
    // Two fingers read as one below the merge distance.
    QTest::newRow("merge at 8 mm: pass") << int(Merge) << 8.0 << "mergeMm" << 8.0 << 0.06 << Verdict::Pass;
    QTest::newRow("merge at 15 mm: fail") << int(Merge) << 15.0 << "mergeMm" << 15.0 << 0.06 << Verdict::Fail;
    // A two-finger rate of 200 Hz is one report every 5 ms.
    QTest::newRow("two-finger rate at 5 ms") << int(Merge) << 8.0 << "reportRateTwoHz" << 200.0 << 1e-6 << Verdict::Pass;
}

void TstQualityAnalysis::knownAnswers()
{
    QFETCH(int, scenario);
    QFETCH(double, parameter);
    QFETCH(QString, key);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    QFETCH(Verdict, verdict);

    fingerscript::Script script;
    switch (scenario) {
    case 0: script = fingerscript::squareOrbit(parameter); break;
    case 1: script = fingerscript::gaussianRest(parameter, parameter, 39); break;
    case 2: script = fingerscript::bowedStroke(parameter); break;
    case 3: script = fingerscript::pacedStroke(int(parameter)); break;
    case 4: script = fingerscript::converging(parameter); break;
    }
    const QualityResult result = QualityAnalysis::analyse(script.samples, fingerscript::pad(), QualityLimits());
    const QualityResult::Row* row = result.row(key);
    QVERIFY(row);
    // The tolerance is absolute, not relative. On failure the message prints the measured value to
    // 8 significant digits beside the expected one.
    QVERIFY2(std::abs(row->value - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 = %2, expected %3").arg(key).arg(row->value, 0, 'g', 8).arg(expected)));
    QCOMPARE(row->verdict, verdict);
    // A row with the right value must also have measured something, so it needs at least one
    // trial.
    QVERIFY(row->trials >= 1);
}

void TstQualityAnalysis::ghostTouchAt30s()
{
    const QualityResult result = QualityAnalysis::analyse(fingerscript::ghostAt30s().samples, fingerscript::pad(), QualityLimits());
    const QualityResult::Row* row = result.row(QStringLiteral("ghostTouches"));
    QCOMPARE(row->value, 1.0);
    QCOMPARE(row->verdict, Verdict::Fail);
    QCOMPARE(result.ghostSeconds.size(), 1);
    // ghostSeconds holds the time in seconds at which each ghost was found, one entry for this
    // script.
    QCOMPARE(result.ghostSeconds.first(), 30.0);
    QCOMPARE(result.overall, Verdict::Fail);
    // A real finger's touch is no ghost.
    const QualityResult clean = QualityAnalysis::analyse(fingerscript::squareOrbit(0.1).samples, fingerscript::pad(), QualityLimits());
    QCOMPARE(clean.row(QStringLiteral("ghostTouches"))->value, 0.0);
}

void TstQualityAnalysis::quietStretchMakesAnyTouchAGhost()
{
    // A long touch at 20 s while the user was asked not to touch from 10 s to 70 s.
    fingerscript::Script script;
    // Samples every 8 ms from 20000 to 21000 ms at (40, 40), with a lift 8 ms after the last. The
    // intervals passed to analyse after the limits are start and end times in milliseconds. Only
    // the interval that covers 20 s turns the touch into a ghost.
    for (int t = 20000; t <= 21000; t += 8)
        script.add(t, 0, 40, 40);
    script.lift(21008, 0);
    const QualityResult outside = QualityAnalysis::analyse(script.samples, fingerscript::pad(), QualityLimits(), {{30000, 90000}});
    QCOMPARE(outside.row(QStringLiteral("ghostTouches"))->value, 0.0);
    const QualityResult inside = QualityAnalysis::analyse(script.samples, fingerscript::pad(), QualityLimits(), {{10000, 70000}});
    QCOMPARE(inside.row(QStringLiteral("ghostTouches"))->value, 1.0);
    QCOMPARE(inside.ghostSeconds.value(0), 20.0);
}

void TstQualityAnalysis::reversedStepAndGap()
{
    // A slow stroke of 0.2 mm steps every 8 ms (25 mm/s) with one 0.3 mm step
    // back and, later, one jump of 0.6 mm.
    fingerscript::Script script;
    // x reaches 33.8 at i = 119, falls to 33.5 at i = 120, climbs 0.2 per step to 49.3 at i = 199,
    // then jumps to 49.9. That makes 0.6 mm the largest step, 3 times the usual 0.2 mm, which
    // matches the expected gapRatio.
    double x = 10;
    for (int i = 0; i <= 300; ++i) {
        if (i == 120)
            x -= 0.3;
        else if (i == 200)
            x += 0.6;
        else if (i > 0)
            x += 0.2;
        script.add(i * 8.0, 0, x, 30);
    }
    script.lift(301 * 8.0, 0);
    const QualityResult result = QualityAnalysis::analyse(script.samples, fingerscript::pad(), QualityLimits());
    QCOMPARE(result.row(QStringLiteral("reversedSteps"))->value, 1.0);
    QCOMPARE(result.row(QStringLiteral("reversedSteps"))->verdict, Verdict::Fail);
    QVERIFY(std::abs(result.row(QStringLiteral("stepMm"))->value - 0.6) < 1e-6);
    QVERIFY(std::abs(result.row(QStringLiteral("gapRatio"))->value - 3.0) < 1e-6);
    QCOMPARE(result.row(QStringLiteral("gapRatio"))->verdict, Verdict::Fail);
}

void TstQualityAnalysis::edgeShortfall()
{
    // A stroke off the left edge to 2 % short of the right; nothing near top or bottom.
    fingerscript::Script script;
    // x runs from 0 to 98 in steps of 1 at y = 30, 99 samples 8 ms apart, followed by a lift at
    // 792 ms.
    for (int i = 0; i <= 98; ++i)
        script.add(i * 8.0, 0, i * 1.0, 30);
    script.lift(99 * 8.0, 0);
    const QualityResult result = QualityAnalysis::analyse(script.samples, fingerscript::pad(), QualityLimits());
    const QualityResult::Row* row = result.row(QStringLiteral("edgeShortfallPct"));
    QVERIFY(std::abs(row->value - 2.0) < 1e-6);
    QCOMPARE(row->trials, 2);
    QCOMPARE(row->verdict, Verdict::Fail);
}

void TstQualityAnalysis::limitsOverride()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limits.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Two entry forms are used. A bare number sets the limit and takes the file path as its
    // source. An object with limit and source keeps the source it names.
    const QByteArray overrides = R"({"linearityMm": 0.8, "jitterMm": {"limit": 1.2, "source": "our bench"}})";
    file.write(overrides);
    file.close();
    QualityLimits limits;
    QString error;
    QVERIFY2(limits.load(path, error), qPrintable(error));
    QCOMPARE(limits.entry(QStringLiteral("linearityMm"))->source, path);
    QCOMPARE(limits.entry(QStringLiteral("jitterMm"))->source, QStringLiteral("our bench"));
    // A 1.4 mm bow (0.598 mm residual) passes the looser limit.
    const QualityResult bow = QualityAnalysis::analyse(fingerscript::bowedStroke(1.4).samples, fingerscript::pad(), limits);
    QCOMPARE(bow.row(QStringLiteral("linearityMm"))->verdict, Verdict::Pass);
    // The 0.8 mm square gives about 1.131 mm of jitter, a fail under the default limits but within
    // the loaded 1.2.
    const QualityResult square = QualityAnalysis::analyse(fingerscript::squareOrbit(0.8).samples, fingerscript::pad(), limits);
    QCOMPARE(square.row(QStringLiteral("jitterMm"))->verdict, Verdict::Pass);
}

void TstQualityAnalysis::limitsFileRefusals_data()
{
    QTest::addColumn<QByteArray>("content");
    // Each of these files must be refused: a key that differs only in case, a number given as a
    // string, an array where an object is expected, and text that is not JSON.
    const QByteArray misspelt = R"({"linearityMM": 0.8})";
    const QByteArray text = R"({"linearityMm": "0.8"})";
    QTest::newRow("unknown key") << misspelt;
    QTest::newRow("text value") << text;
    QTest::newRow("not an object") << QByteArray("[0.8]");
    QTest::newRow("not JSON") << QByteArray("linearityMm = 0.8");
}

void TstQualityAnalysis::limitsFileRefusals()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("limits.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    QualityLimits limits;
    QString error;
    QVERIFY(!limits.load(file.fileName(), error));
    QVERIFY(!error.isEmpty());
    // Nothing changed.
    QCOMPARE(limits.value(QStringLiteral("linearityMm")), 0.5);
}

void TstQualityAnalysis::emptyCaptureIsNoData()
{
    // An empty sample list must give NoData overall and on every row present, never a pass.
    const QualityResult result = QualityAnalysis::analyse({}, fingerscript::pad(), QualityLimits());
    QCOMPARE(result.overall, Verdict::NoData);
    for (const QualityResult::Row& row : result.rows)
        QCOMPARE(row.verdict, Verdict::NoData);
}

QTEST_GUILESS_MAIN(TstQualityAnalysis)
#include "tst_qualityanalysis.moc"
