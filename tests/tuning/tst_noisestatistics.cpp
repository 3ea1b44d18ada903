#include <QtTest>

#include "tuning/noisemeasurement.h"
#include "tuning/noisestatistics.h"
#include "tuning/thresholdrule.h"

Q_DECLARE_METATYPE(ChannelResult::Verdict)
Q_DECLARE_METATYPE(QVector<ChannelResult>)

namespace {

QByteArray frame(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

QByteArray repeated(std::initializer_list<int> cycle, int times)
{
    QByteArray bytes;
    for (int i = 0; i < times; ++i)
        for (int v : cycle)
            bytes.append(char(v));
    return bytes;
}

ChannelHistogram histogramOf(const QByteArray& samples)
{
    ChannelHistogram h;
    for (char c : samples)
        h.add(quint8(c));
    return h;
}

ChannelResult channel(const QString& name, bool xAxis, double mean, int maximum, int peakToPeak, int touchLevel,
                      double minimumSnr = 5.0)
{
    UntouchedNoise noise;
    noise.samples = 1000;
    noise.mean = mean;
    noise.maximum = maximum;
    noise.minimum = maximum - peakToPeak;
    noise.peakToPeak = peakToPeak;
    return NoiseStatistics::evaluate(name, xAxis, noise, touchLevel, minimumSnr);
}

} // namespace

class TestNoiseStatistics : public QObject
{
    Q_OBJECT

private slots:
    void channelFigures_data();
    void channelFigures();
    void thresholdRule_data();
    void thresholdRule();
    void measurementKeepsSpikesOutOfTheTouch();
};

void TestNoiseStatistics::channelFigures_data()
{
    QTest::addColumn<QByteArray>("untouched");
    QTest::addColumn<int>("touchLevel");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("standardDeviation");
    QTest::addColumn<int>("peakToPeak");
    QTest::addColumn<int>("spikes");
    QTest::addColumn<double>("snr");
    QTest::addColumn<ChannelResult::Verdict>("verdict");

    using V = ChannelResult::Verdict;
    const QByteArray noisy = repeated({8, 9, 10, 11, 12}, 200);
    // Population variance 2 over 1000 samples; the sample deviation uses n - 1.
    const double noisySd = std::sqrt(2.0 * 1000.0 / 999.0);

    // A flat channel still has one count of noise: the signal's resolution.
    QTest::newRow("flat") << repeated({10}, 1000) << 60 << 10.0 << 0.0 << 0 << 0 << 50.0 << V::Pass;
    QTest::newRow("noisy, clear touch") << noisy << 40 << 10.0 << noisySd << 4 << 0 << 7.5 << V::Pass;
    QTest::newRow("noisy, weak touch") << noisy << 25 << 10.0 << noisySd << 4 << 0 << 3.75 << V::LowSnr;
    QTest::newRow("spikes set aside") << noisy + repeated({90}, 3) << 40 << 10.0 << noisySd << 4 << 3 << 7.5
                                      << V::Pass;
    QTest::newRow("wide noise is not spikes") << repeated({0, 10, 20, 30, 40}, 100) << 255 << 20.0
                                              << std::sqrt(200.0 * 500.0 / 499.0) << 40 << 0 << 5.875 << V::Pass;
    QTest::newRow("touch inside the noise band") << noisy << 13 << 10.0 << noisySd << 4 << 0 << 0.75 << V::NoTouch;
    QTest::newRow("never touched") << noisy << -1 << 10.0 << noisySd << 4 << 0 << 0.0 << V::NoTouch;
    QTest::newRow("touch below the mean") << noisy << 5 << 10.0 << noisySd << 4 << 0 << 0.0 << V::NoTouch;
    QTest::newRow("single sample") << repeated({10}, 1) << 60 << 10.0 << 0.0 << 0 << 0 << 0.0 << V::TooFewSamples;
    QTest::newRow("no samples") << QByteArray() << 60 << 0.0 << 0.0 << 0 << 0 << 0.0 << V::TooFewSamples;
}

void TestNoiseStatistics::channelFigures()
{
    QFETCH(QByteArray, untouched);
    QFETCH(int, touchLevel);
    QFETCH(double, mean);
    QFETCH(double, standardDeviation);
    QFETCH(int, peakToPeak);
    QFETCH(int, spikes);
    QFETCH(double, snr);
    QFETCH(ChannelResult::Verdict, verdict);

    const UntouchedNoise noise = NoiseStatistics::untouched(histogramOf(untouched));
    QCOMPARE(noise.mean, mean);
    QVERIFY2(qAbs(noise.standardDeviation - standardDeviation) < 1e-9, qPrintable(QString::number(noise.standardDeviation)));
    QCOMPARE(noise.peakToPeak, peakToPeak);
    QCOMPARE(int(noise.spikes), spikes);

    const ChannelResult result = NoiseStatistics::evaluate(QStringLiteral("X1"), true, noise, touchLevel, 5.0);
    QCOMPARE(result.verdict, verdict);
    QVERIFY2(qAbs(result.snr - snr) < 1e-9, qPrintable(QString::number(result.snr)));
}

void TestNoiseStatistics::thresholdRule_data()
{
    QTest::addColumn<QVector<ChannelResult>>("results");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QString>("limiting");
    QTest::addColumn<QStringList>("excluded");

    const ChannelResult x1 = channel("X1", true, 10.0, 14, 8, 210);
    const ChannelResult x2 = channel("X2", true, 12.0, 16, 8, 162);
    const ChannelResult weak = channel("X3", true, 11.0, 15, 8, 41);  // SNR 3.75
    const ChannelResult untouched = channel("X4", true, 9.0, 13, 8, -1);
    // Y channels never move the X threshold, however low or high they are.
    const ChannelResult y1 = channel("Y1", false, 40.0, 50, 20, 60);

    QTest::newRow("half the smallest delta above the highest mean")
        << QVector<ChannelResult>{x1, x2, y1} << true << 87 << "X2" << QStringList();
    QTest::newRow("failing channels left out and named")
        << QVector<ChannelResult>{x1, weak, x2, untouched} << true << 87 << "X2" << QStringList{"X3", "X4"};
    QTest::newRow("nothing passes") << QVector<ChannelResult>{weak, untouched, y1} << false << 0 << QString()
                                    << QStringList{"X3", "X4"};
    // With the minimum SNR lowered to 1 a channel may pass whose half delta
    // stays inside the untouched band: no safe threshold exists.
    QTest::newRow("no safe zone") << QVector<ChannelResult>{channel("X1", true, 10.0, 14, 4, 17, 1.0)} << false << 14
                                  << "X1" << QStringList();
}

void TestNoiseStatistics::thresholdRule()
{
    QFETCH(QVector<ChannelResult>, results);
    QFETCH(bool, valid);
    QFETCH(int, threshold);
    QFETCH(QString, limiting);
    QFETCH(QStringList, excluded);

    const ThresholdSuggestion s = ThresholdRule::suggest(results, true);
    QCOMPARE(s.valid, valid);
    QCOMPARE(s.threshold, threshold);
    QCOMPARE(s.limitingChannel, limiting);
    QCOMPARE(s.excluded, excluded);
    QVERIFY(!s.explanation.isEmpty());
    if (valid) {
        QVERIFY(s.threshold > s.bandTop);
        QVERIFY(s.threshold < s.weakestTouch);
    }
}

// A one-frame spike during the touched step is no touch; a touch held for a
// few frames is, at its held level.
void TestNoiseStatistics::measurementKeepsSpikesOutOfTheTouch()
{
    NoiseMeasurement m;
    m.setChannelCounts(2, 1);
    m.startUntouched(60000);
    for (int i = 0; i < 500; ++i)
        m.selfNormalizedDataSlot(frame({9 + i % 3, 10, 10 + i % 2}));
    m.finishStep();
    QCOMPARE(m.step(), NoiseMeasurement::Step::UntouchedDone);
    QVERIFY(m.startTouched(60000));
    const QByteArray quiet = frame({10, 10, 10});
    for (int i = 0; i < 10; ++i)
        m.selfNormalizedDataSlot(quiet);
    m.selfNormalizedDataSlot(frame({200, 10, 10}));  // spike on X1
    for (int i = 0; i < 5; ++i)
        m.selfNormalizedDataSlot(frame({10, 120, 10}));  // touch on X2
    m.selfNormalizedDataSlot(quiet);
    m.finishStep();
    QCOMPARE(m.step(), NoiseMeasurement::Step::Done);

    const QVector<ChannelResult> r = m.results();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.at(0).name, QStringLiteral("X1"));
    QCOMPARE(r.at(0).verdict, ChannelResult::Verdict::NoTouch);
    QCOMPARE(r.at(1).touchLevel, 120);
    QCOMPARE(r.at(1).verdict, ChannelResult::Verdict::Pass);
    QCOMPARE(r.at(2).name, QStringLiteral("Y1"));
    QCOMPARE(r.at(2).verdict, ChannelResult::Verdict::NoTouch);
}

QTEST_GUILESS_MAIN(TestNoiseStatistics)
#include "tst_noisestatistics.moc"
