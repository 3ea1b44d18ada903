// The simulated kit's scripted fingers through the quality analysis: the
// figures come back as the settings the fingers were played with.
#include <QtTest>

#include "kitsim/kit/scriptedfinger.h"
#include "quality/qualityanalysis.h"

namespace {

// The scripted fingers sampled every millisecond for one cycle, at a 4095
// full scale on a 100 x 60 mm pad.
TouchSamples play(const kitsim::ScriptedFinger& finger)
{
    TouchSamples samples;
    bool was[2] = {false, false};
    for (qint64 t = 0; t < kitsim::ScriptedFinger::CycleMs; ++t) {
        const kitsim::FingerSample s = finger.sample(t);
        const bool down[2] = {s.touch1, s.touch2};
        const double x[2] = {s.x1, s.x2};
        const double y[2] = {s.y1, s.y2};
        for (int slot = 0; slot < 2; ++slot) {
            if (down[slot] || was[slot])
                samples.append({double(t), slot, x[slot] * 4095, y[slot] * 4095, down[slot]});
            was[slot] = down[slot];
        }
    }
    return samples;
}

}

class TstScriptedFinger : public QObject
{
    Q_OBJECT

private slots:
    void figuresFollowTheSettings_data();
    void figuresFollowTheSettings();
    void settingsText_data();
    void settingsText();
};

void TstScriptedFinger::figuresFollowTheSettings_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    // Jitter of 0.0005 of full scale: 0.05 mm across 100 mm, 0.03 mm across 60 mm (3500 points: within 5 %).
    QTest::newRow("jitter sigma x") << QByteArray("jitter=0.0005") << "sigmaXMm" << 0.05 << 0.0025;
    QTest::newRow("jitter sigma y") << QByteArray("jitter=0.0005") << "sigmaYMm" << 0.03 << 0.0015;
    // A bow of 0.02 of full scale across y: 1.2 mm, so 0.427 x 1.2 mm.
    QTest::newRow("bowed stroke") << QByteArray("jitter=0,sagitta=0.02") << "linearityMm" << 0.4267 * 1.2 << 0.003;
    // Fingers read as one below 0.12 of full scale across x: 12 mm (reports a millisecond apart: 0.008 mm each).
    QTest::newRow("merge distance") << QByteArray("jitter=0,merge=0.12") << "mergeMm" << 12.0 << 0.01;
    QTest::newRow("one ghost touch") << QByteArray("ghost=30") << "ghostTouches" << 1.0 << 0.0;
    QTest::newRow("no ghost touch") << QByteArray("ghost=none") << "ghostTouches" << 0.0 << 0.0;
}

void TstScriptedFinger::figuresFollowTheSettings()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, key);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    kitsim::ScriptedFinger::Settings parsed;
    QString error;
    QVERIFY2(kitsim::ScriptedFinger::parse(settings, parsed, error), qPrintable(error));
    const QualityResult result = QualityAnalysis::analyse(
        play(kitsim::ScriptedFinger(parsed)), {100, 60, 4095, 4095}, QualityLimits(),
        {{double(kitsim::ScriptedFinger::QuietFromMs), double(kitsim::ScriptedFinger::QuietToMs)}});
    const QualityResult::Row* row = result.row(key);
    QVERIFY(row);
    QVERIFY2(std::abs(row->value - expected) <= tolerance,
             qPrintable(QStringLiteral("%1 = %2, expected %3").arg(key).arg(row->value, 0, 'g', 6).arg(expected)));
    if (key == QLatin1String("ghostTouches") && expected > 0)
        QCOMPARE(result.ghostSeconds, QVector<double>{48.0});
}

void TstScriptedFinger::settingsText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("defaults") << QByteArray("") << true;
    QTest::newRow("all four") << QByteArray("jitter=0.001, sagitta=0.01,merge=0.05,ghost=12.5") << true;
    QTest::newRow("unknown") << QByteArray("wobble=1") << false;
    QTest::newRow("not a number") << QByteArray("jitter=lots") << false;
    QTest::newRow("negative") << QByteArray("merge=-1") << false;
}

void TstScriptedFinger::settingsText()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, accepted);
    kitsim::ScriptedFinger::Settings settings;
    settings.merge = 0.5;
    QString error;
    QCOMPARE(kitsim::ScriptedFinger::parse(text, settings, error), accepted);
    QCOMPARE(error.isEmpty(), accepted);
    if (!accepted)
        QCOMPARE(settings.merge, 0.5);
}

QTEST_GUILESS_MAIN(TstScriptedFinger)
#include "tst_scriptedfinger.moc"
