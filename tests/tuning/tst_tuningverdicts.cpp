// The tuning measurement against channels made from a known truth
// (tests/support/channelgenerator.h): a known sigma, level and touch delta,
// so a known SNR = delta / (6 sigma). Every check compares what the
// measurement says with what the data were made from. The runs are seeded:
// the same channels, and the same counts, on every run.

#include <QtTest>

#include <cmath>

#include "tests/support/channelgenerator.h"
#include "tuning/noisemeasurement.h"
#include "tuning/noisestatistics.h"
#include "tuning/thresholdrule.h"

Q_DECLARE_METATYPE(GeneratedChannel)

namespace {

constexpr double MinimumSnr = 5.0;

// Records the generator's frames as a user would (untouched, then each
// channel touched in turn), stamped at its frame rate.
QVector<ChannelResult> measure(ChannelGenerator& generator, const GeneratorScenario& s,
                               NoiseMeasurement* keep = nullptr)
{
    NoiseMeasurement local;
    NoiseMeasurement& m = keep ? *keep : local;
    m.setChannelCounts(s.channels, 0);
    m.setMinimumSnr(MinimumSnr);
    const qint64 period = qint64(1e6 / s.frameRate);
    qint64 us = 0;
    m.startUntouched(3600000);
    for (const QByteArray& f : generator.untouchedFrames())
        m.addFrame(f, us += period);
    m.finishStep();
    m.startTouched(3600000);
    for (const QByteArray& f : generator.touchedFrames())
        m.addFrame(f, us += period);
    m.finishStep();
    return m.results();
}

bool undecided(const ChannelResult& r)
{
    return r.verdict == ChannelResult::Verdict::RecordLonger;
}

// The least margin of a threshold to the truth of the channels, in sigma:
// above each untouched level, below each weakest touch.
double trueLeastMargin(const QVector<GeneratedChannel>& channels, double threshold, double* noiseSide = nullptr)
{
    double least = 1e9;
    double noise = 1e9;
    for (const GeneratedChannel& c : channels) {
        noise = qMin(noise, (threshold - c.level) / c.sigma);
        least = qMin(least, qMin((threshold - c.level) / c.sigma, (c.level + c.delta - threshold) / c.sigma));
    }
    if (noiseSide)
        *noiseSide = noise;
    return least;
}

} // namespace

class TestTuningVerdicts : public QObject
{
    Q_OBJECT

private slots:
    void verdictsAgreeWithTheTruth_data();
    void verdictsAgreeWithTheTruth();
    void noiseFigureDoesNotGrowWithTheRecording_data();
    void noiseFigureDoesNotGrowWithTheRecording();
    void flagsNameTheirChannels_data();
    void flagsNameTheirChannels();
    void recordLongerNamesTheFramesThatDecide();
    void thresholdHasTheLargestTrueMargins_data();
    void thresholdHasTheLargestTrueMargins();
};

void TestTuningVerdicts::verdictsAgreeWithTheTruth_data()
{
    QTest::addColumn<int>("untouchedFrames");
    QTest::addColumn<int>("burst");
    QTest::addColumn<double>("firmerPress");
    QTest::addColumn<double>("drift");
    QTest::addColumn<bool>("nearZero");
    QTest::addColumn<double>("mostUndecided");

    // Channels of a true SNR uniform in 3.5..6.5: among the decided ones at
    // most 5 % false passes (true SNR below 5) and 5 % false fails (5.5 or
    // more); "record longer" for at most a quarter at the shortest step the
    // window allows, for hardly any from 1000 frames on.
    QTest::newRow("100 untouched frames") << 100 << 0 << 0.0 << 0.0 << false << 0.25;
    QTest::newRow("300 untouched frames") << 300 << 0 << 0.0 << 0.0 << false << 0.10;
    QTest::newRow("3000 untouched frames") << 3000 << 0 << 0.0 << 0.0 << false << 0.05;
    QTest::newRow("2-frame burst of +80 while touched") << 300 << 80 << 0.0 << 0.0 << false << 0.10;
    QTest::newRow("firmer press in part of each touch") << 300 << 0 << 0.5 << 0.0 << false << 0.10;
    QTest::newRow("drift of 0.3 count/s") << 3000 << 0 << 0.0 << 0.3 << false << 0.05;
    QTest::newRow("level near 0, noise clipped") << 1000 << 0 << 0.0 << 0.0 << true << 0.05;
}

void TestTuningVerdicts::verdictsAgreeWithTheTruth()
{
    QFETCH(int, untouchedFrames);
    QFETCH(int, burst);
    QFETCH(double, firmerPress);
    QFETCH(double, drift);
    QFETCH(bool, nearZero);
    QFETCH(double, mostUndecided);

    int belowDecided = 0, falsePasses = 0, clearDecided = 0, falseFails = 0, channels = 0, recordLonger = 0;
    double deltaError = 0.0;
    for (int run = 0; run < 30; ++run) {
        GeneratorScenario s;
        s.untouchedFrames = untouchedFrames;
        s.burstCounts = burst;
        s.firmerPress = firmerPress;
        s.driftPerSecond = drift;
        if (nearZero) {
            s.levelInSigmas = true;
            s.levelLow = 0.0;
            s.levelHigh = 1.0;
        }
        ChannelGenerator generator(3400 + quint64(run), s);
        const QVector<ChannelResult> results = measure(generator, s);
        for (int k = 0; k < s.channels; ++k) {
            const ChannelResult& r = results.at(k);
            const GeneratedChannel& truth = generator.channels().at(k);
            ++channels;
            recordLonger += undecided(r);
            QVERIFY2(r.touchSeen(), qPrintable(r.name));
            deltaError += r.delta / truth.delta - 1.0;
            if (undecided(r))
                continue;
            if (truth.trueSnr() < MinimumSnr) {
                ++belowDecided;
                falsePasses += r.passes();
            } else if (truth.trueSnr() >= 1.1 * MinimumSnr) {
                ++clearDecided;
                falseFails += !r.passes();
            }
        }
    }
    const QString figures = QStringLiteral("%1 channels: %2 of %3 false passes, %4 of %5 false fails, %6 record longer, "
                                           "delta %7 %%")
                                .arg(channels)
                                .arg(falsePasses)
                                .arg(belowDecided)
                                .arg(falseFails)
                                .arg(clearDecided)
                                .arg(recordLonger)
                                .arg(100.0 * deltaError / channels, 0, 'f', 2);
    QVERIFY2(belowDecided >= 50 && clearDecided >= 50, qPrintable(figures));
    QVERIFY2(falsePasses <= 0.05 * belowDecided, qPrintable(figures));
    QVERIFY2(falseFails <= 0.05 * clearDecided, qPrintable(figures));
    QVERIFY2(recordLonger <= mostUndecided * channels, qPrintable(figures));
    // The weakest touch, not the firmest nor a burst, and no drift in it.
    QVERIFY2(qAbs(deltaError / channels) < 0.02, qPrintable(figures));
}

void TestTuningVerdicts::noiseFigureDoesNotGrowWithTheRecording_data()
{
    QTest::addColumn<int>("untouchedFrames");
    QTest::addColumn<double>("sigma");
    QTest::newRow("100 frames") << 100 << 2.0;
    QTest::newRow("3000 frames") << 3000 << 2.0;
    QTest::newRow("3000 frames, below a count") << 3000 << 0.6;
    QTest::newRow("16000 frames") << 16000 << 1.2;
}

// The span of N Gaussian samples grows with N (5 sigma at 100, 7 at 3000);
// sigma and the 6-sigma peak-to-peak do not.
void TestTuningVerdicts::noiseFigureDoesNotGrowWithTheRecording()
{
    QFETCH(int, untouchedFrames);
    QFETCH(double, sigma);
    GeneratorScenario s;
    s.untouchedFrames = untouchedFrames;
    s.sigmaLow = s.sigmaHigh = sigma;
    double ratio = 0.0;
    int n = 0;
    for (int run = 0; run < 6; ++run) {
        ChannelGenerator generator(9100 + quint64(run), s);
        const QVector<ChannelResult> results = measure(generator, s);
        for (const ChannelResult& r : results) {
            ratio += r.noise.peakToPeak() / (6.0 * sigma);
            ++n;
        }
    }
    ratio /= n;
    QVERIFY2(qAbs(ratio - 1.0) < 0.03, qPrintable(QString::number(ratio)));
}

void TestTuningVerdicts::flagsNameTheirChannels_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<QStringList>("flagged");

    QTest::newRow("clipped at 0") << int(ChannelResult::ClippedAtZero) << QStringList{"X2"};
    QTest::newRow("saturated at 255") << int(ChannelResult::SaturatedAtFull) << QStringList{"X3"};
    QTest::newRow("finger during the untouched step") << int(ChannelResult::FingerWhileUntouched) << QStringList{"X4"};
    QTest::newRow("constant channel") << int(ChannelResult::ConstantChannel) << QStringList{"X5"};
    // The constant channel stays where it is.
    QTest::newRow("drift above the limit") << int(ChannelResult::Drift) << QStringList{"X1", "X2", "X3", "X4", "X6"};
}

// One recording with a channel for each flag (and every channel drifting
// in the drift row); each flag names its channels and no other.
void TestTuningVerdicts::flagsNameTheirChannels()
{
    QFETCH(int, flag);
    QFETCH(QStringList, flagged);
    GeneratorScenario s;
    s.channels = 6;
    s.untouchedFrames = 3000;
    s.snrLow = 6.0;
    s.restingFingerChannel = 3;
    s.constantChannel = 4;
    if (flag == ChannelResult::Drift)
        s.driftPerSecond = 0.3;  // 18 counts a minute
    ChannelGenerator generator(55, s);
    GeneratedChannel low = generator.channels().at(1);
    low.level = 0.5 * low.sigma;
    generator.setChannel(1, low);
    GeneratedChannel high = generator.channels().at(2);
    high.level = 200.0;
    high.delta = qMax(high.delta, 70.0);
    generator.setChannel(2, high);
    const QVector<ChannelResult> results = measure(generator, s);
    QStringList seen;
    for (const ChannelResult& r : results)
        if (r.hasFlag(ChannelResult::Flag(flag)))
            seen << r.name;
    QCOMPARE(seen, flagged);
    for (const ChannelResult& r : results)
        if (r.hasFlag(ChannelResult::Flag(flag)))
            QVERIFY2(!NoiseStatistics::flagsText(r).isEmpty(), qPrintable(r.name));
    // A finger during the untouched step ruins its noise figure: measured
    // again, not passed or failed on it.
    QCOMPARE(results.at(3).verdict, ChannelResult::Verdict::FingerUntouched);
    if (flag == ChannelResult::Drift)
        QVERIFY2(qAbs(results.at(0).driftPerMinute - 18.0) < 3.0, qPrintable(QString::number(results.at(0).driftPerMinute)));
}

// A channel left undecided at 100 frames, recorded again for as many
// frames as its verdict names (the same sensor, new noise), is decided,
// and decided as its truth says.
void TestTuningVerdicts::recordLongerNamesTheFramesThatDecide()
{
    int undecidedChannels = 0;
    int decidedAfter = 0;
    int wrongAfter = 0;
    for (int run = 0; run < 30; ++run) {
        GeneratorScenario s;
        s.untouchedFrames = 100;
        ChannelGenerator generator(7700 + quint64(run), s);
        const QVector<ChannelResult> results = measure(generator, s);
        for (int k = 0; k < s.channels; ++k) {
            const ChannelResult& r = results.at(k);
            if (!undecided(r))
                continue;
            ++undecidedChannels;
            QVERIFY2(r.framesToDecide > 100 && r.framesToDecide < 100000, qPrintable(QString::number(r.framesToDecide)));
            QVERIFY(NoiseStatistics::verdictText(r, MinimumSnr)
                        .contains(QStringLiteral("about %1 untouched frames").arg(r.framesToDecide)));
            GeneratorScenario again = s;
            again.untouchedFrames = int(r.framesToDecide);
            again.channels = 1;
            ChannelGenerator longer(99000 + quint64(run * 8 + k), again);
            longer.setChannel(0, generator.channels().at(k));
            const ChannelResult after = measure(longer, again).at(0);
            const double snr = generator.channels().at(k).trueSnr();
            if (!undecided(after)) {
                ++decidedAfter;
                wrongAfter += (snr < MinimumSnr && after.passes()) || (snr >= 1.1 * MinimumSnr && !after.passes());
            }
        }
    }
    const QString figures = QStringLiteral("%1 undecided, %2 decided after recording longer, %3 of them wrongly")
                                .arg(undecidedChannels)
                                .arg(decidedAfter)
                                .arg(wrongAfter);
    QVERIFY2(undecidedChannels >= 10, qPrintable(figures));
    // The named count is the expected need: most are decided by it.
    QVERIFY2(decidedAfter >= 0.6 * undecidedChannels, qPrintable(figures));
    QVERIFY2(wrongAfter <= 0.1 * decidedAfter, qPrintable(figures));
}

void TestTuningVerdicts::thresholdHasTheLargestTrueMargins_data()
{
    QTest::addColumn<QVector<GeneratedChannel>>("channels");
    // A quiet channel high up and a noisy one low down with a weaker touch:
    // half the smallest delta above the highest mean would sit 2.5 sigma
    // below the noisy channel's touch.
    QTest::newRow("quiet high, noisy low")
        << QVector<GeneratedChannel>{{60.0, 0.8, 30.0}, {10.0, 2.0, 70.0}};
    QTest::newRow("alike") << QVector<GeneratedChannel>{{10.0, 1.5, 60.0}, {12.0, 1.5, 64.0}, {11.0, 1.5, 58.0}};
    QTest::newRow("spread") << QVector<GeneratedChannel>{
        {8.0, 1.0, 40.0}, {25.0, 2.5, 90.0}, {40.0, 0.9, 35.0}, {15.0, 3.0, 110.0}};
}

// The suggested threshold's least margin to the truth (above every untouched
// level, below every weakest touch, in each channel's sigma) is within a few
// percent of the best a whole count can have, and the release level lies
// between the untouched levels and the threshold, about half-way in sigma.
void TestTuningVerdicts::thresholdHasTheLargestTrueMargins()
{
    QFETCH(QVector<GeneratedChannel>, channels);
    GeneratorScenario s;
    s.channels = channels.size();
    s.untouchedFrames = 3000;
    ChannelGenerator generator(4242, s);
    for (int k = 0; k < channels.size(); ++k)
        generator.setChannel(k, channels.at(k));
    NoiseMeasurement m;
    const QVector<ChannelResult> results = measure(generator, s, &m);
    for (const ChannelResult& r : results)
        QVERIFY2(r.passes(), qPrintable(r.name));
    const ThresholdSuggestion x = m.suggestion(true);
    QVERIFY2(x.valid, qPrintable(x.explanation));

    double best = -1e9;
    for (int t = 1; t < 255; ++t)
        best = qMax(best, trueLeastMargin(channels, t));
    double thresholdNoise = 0.0;
    const double suggested = trueLeastMargin(channels, x.threshold, &thresholdNoise);
    QVERIFY2(suggested >= 0.95 * best, qPrintable(QStringLiteral("%1 of %2 sigma: %3").arg(suggested).arg(best).arg(x.explanation)));
    double releaseNoise = 0.0;
    trueLeastMargin(channels, x.release, &releaseNoise);
    QVERIFY2(x.release < x.threshold && releaseNoise >= 0.4 * thresholdNoise && releaseNoise <= 0.6 * thresholdNoise + 1.0,
             qPrintable(x.explanation));
    // The sentence gives both margins in sigma and the release.
    QVERIFY2(x.explanation.contains(QStringLiteral("sigma above the untouched level of"))
                 && x.explanation.contains(QStringLiteral("sigma below the weakest touch of"))
                 && x.explanation.contains(QStringLiteral("release at %1").arg(x.release)),
             qPrintable(x.explanation));
}

QTEST_GUILESS_MAIN(TestTuningVerdicts)
#include "tst_tuningverdicts.moc"
