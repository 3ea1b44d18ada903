#include <QtTest>

#include <QSignalSpy>

#include <cmath>
#include <random>

#include "tuning/noisemeasurement.h"
#include "tuning/noisestatistics.h"
#include "tuning/thresholdrule.h"
#include "tests/support/bytes.h"


namespace {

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

// A channel as the threshold rule sees it: untouched level and sigma, the
// highest untouched sample, and a weakest touch at touchLevel (-1: none).
ChannelResult channel(const QString& name, double level, double sigma, int highest, double touchLevel, bool passes,
                      int touchPeak = -1)
{
    ChannelResult r;
    r.name = name;
    r.xAxis = true;
    r.noise.samples = 1000;
    r.noise.level = r.noise.mean = level;
    r.noise.standardDeviation = sigma;
    r.noise.highest = highest;
    if (touchLevel >= 0.0) {
        r.touchSamples = 160;
        r.touchLevel = touchLevel;
        r.delta = touchLevel - level;
        r.touchPeak = touchPeak < 0 ? int(touchLevel) : touchPeak;
        r.snr = r.delta / (6.0 * sigma);
    }
    r.verdict = passes ? ChannelResult::Verdict::Pass
                       : touchLevel < 0.0 ? ChannelResult::Verdict::NoTouch : ChannelResult::Verdict::LowSnr;
    return r;
}

// Seeded, and the same on every library: mt19937_64 is fully specified, the
// normal deviates are made here (Box-Muller).
class Random
{
public:
    explicit Random(quint64 seed)
        : engine(seed)
    {
    }
    double uniform() { return (double(engine() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }
    double normal() { return std::sqrt(-2.0 * std::log(uniform())) * std::cos(2.0 * M_PI * uniform()); }

private:
    std::mt19937_64 engine;
};

} // namespace

class TestNoiseStatistics : public QObject
{
    Q_OBJECT

private slots:
    void spreadNeverCollapses_data();
    void spreadNeverCollapses();
    void spikes_data();
    void spikes();
    void thresholdRuleHoldsForAnyResults();
    void measurementKeepsSpikesOutOfTheTouch();
    void untouchedStepNeedsFramesForANoiseFigure();
};

void TestNoiseStatistics::spreadNeverCollapses_data()
{
    QTest::addColumn<QByteArray>("samples");
    QTest::addColumn<double>("deviation");

    // Each byte stands for the signals within half a count of it.
    QTest::newRow("one value") << repeated({10}, 1000) << 0.25;
    QTest::newRow("most samples on one value") << repeated({10}, 600) + repeated({40}, 400) << 0.5 * 500.0 / 600.0;
    QTest::newRow("even spread") << repeated({8, 9, 10, 11, 12}, 200) << 0.5 + 300.0 / 400.0;
}

void TestNoiseStatistics::spreadNeverCollapses()
{
    QFETCH(QByteArray, samples);
    QFETCH(double, deviation);
    QVERIFY(qAbs(histogramOf(samples).medianAbsoluteDeviation() - deviation) < 1e-9);
}

void TestNoiseStatistics::spikes_data()
{
    QTest::addColumn<QByteArray>("untouched");
    QTest::addColumn<int>("spikes");
    QTest::addColumn<QString>("spikeRate");
    QTest::addColumn<bool>("setAside");

    const QByteArray noisy = repeated({8, 9, 10, 11, 12}, 200);
    QTest::newRow("none") << noisy << 0 << QStringLiteral("0.0 %") << true;
    QTest::newRow("rare spikes set aside") << noisy + repeated({90}, 3) << 3 << QStringLiteral("0.3 %") << true;
    QTest::newRow("spike rate at the limit") << repeated({10}, 990) + repeated({90}, 10) << 10
                                             << QStringLiteral("1.0 %") << true;
    // Above the limit they are noise: every figure includes them.
    QTest::newRow("spike rate above the limit") << repeated({10}, 989) + repeated({90}, 11) << 11
                                                << QStringLiteral("1.1 %") << false;
    // Shown rounded up: a rate above the limit never reads as the limit.
    QTest::newRow("spike rate just above the limit") << repeated({10}, 9899) + repeated({90}, 101) << 101
                                                     << QStringLiteral("1.1 %") << false;
    QTest::newRow("frequent bursts") << repeated({10}, 600) + repeated({40}, 400) << 400 << QStringLiteral("40.0 %")
                                     << false;
    QTest::newRow("wide noise is not spikes") << repeated({0, 10, 20, 30, 40}, 100) << 0 << QStringLiteral("0.0 %")
                                              << true;
}

void TestNoiseStatistics::spikes()
{
    QFETCH(QByteArray, untouched);
    QFETCH(int, spikes);
    QFETCH(QString, spikeRate);
    QFETCH(bool, setAside);
    const UntouchedNoise noise = NoiseStatistics::untouched(histogramOf(untouched), BaselineTrend(), ChannelBlocks());
    QCOMPARE(int(noise.spikes), spikes);
    QCOMPARE(NoiseStatistics::spikeRateText(noise), spikeRate);
    QCOMPARE(noise.spikesSetAside, setAside);
    QCOMPARE(noise.highest, int(quint8(*std::max_element(untouched.begin(), untouched.end(),
                                                         [](char a, char b) { return quint8(a) < quint8(b); }))));
}

// Whatever the figures, a suggestion lies above every untouched sample of
// the axis and below every passing touch, with both margins at least the
// rule's minimum in each channel's sigma, and a release between the untouched
// levels and the threshold; the failing channels said to stay below it do.
void TestNoiseStatistics::thresholdRuleHoldsForAnyResults()
{
    Random random(22);
    int suggested = 0;
    for (int set = 0; set < 2000; ++set) {
        QVector<ChannelResult> results;
        const int count = 1 + int(random.uniform() * 6);
        for (int k = 0; k < count; ++k) {
            const double level = 5.0 + random.uniform() * 60.0;
            const double sigma = 0.2 + random.uniform() * 4.0;
            const int highest = int(level + 3.0 * sigma) + (random.uniform() < 0.3 ? int(random.uniform() * 120.0) : 0);
            const double touch = random.uniform() < 0.1 ? -1.0 : level + random.uniform() * 200.0;
            results << channel(QStringLiteral("X%1").arg(k + 1), level, sigma, qMin(highest, 255), qMin(touch, 250.0),
                               touch >= 0.0 && random.uniform() > 0.3, touch < 0.0 ? -1 : qMin(int(touch) + int(random.uniform() * 10.0), 255));
        }
        const ThresholdSuggestion s = ThresholdRule::suggest(results, true);
        const QString what = s.explanation;
        if (!s.valid)
            continue;
        ++suggested;
        for (const ChannelResult& r : results) {
            QVERIFY2(s.threshold > r.noise.highest, qPrintable(what));
            const double noiseMargin = (s.threshold - r.noise.level) / r.noise.standardDeviation;
            QVERIFY2(noiseMargin >= ThresholdRule::MinimumMargin, qPrintable(what));
            QVERIFY2(s.release <= s.threshold && s.release > r.noise.level, qPrintable(what));
            if (r.passes())
                QVERIFY2((r.touchLevel - s.threshold) / r.noise.standardDeviation >= ThresholdRule::MinimumMargin,
                         qPrintable(what));
            QVERIFY2(s.belowThreshold.contains(r.name) == (!r.passes() && r.touchSeen() && r.touchPeak < s.threshold),
                     qPrintable(what));
        }
    }
    QVERIFY(suggested > 100);
}

// A one-frame spike during the touched step is no touch; a touch held for a
// few blocks is, at its held level.
void TestNoiseStatistics::measurementKeepsSpikesOutOfTheTouch()
{
    NoiseMeasurement m;
    m.setChannelCounts(2, 1);
    m.startUntouched(60000);
    for (int i = 0; i < 500; ++i)
        m.selfNormalizedDataSlot(bytes({9 + i % 3, 10, 10 + i % 2}));
    QVERIFY(m.finishStep());
    QCOMPARE(m.step(), NoiseMeasurement::Step::UntouchedDone);
    QVERIFY(m.startTouched(60000));
    const QByteArray quiet = bytes({10, 10, 10});
    for (int i = 0; i < 10; ++i)
        m.selfNormalizedDataSlot(quiet);
    m.selfNormalizedDataSlot(bytes({200, 10, 10}));  // spike on X1
    for (int i = 0; i < 64; ++i)
        m.selfNormalizedDataSlot(bytes({10, 120, 10}));  // touch on X2
    for (int i = 0; i < 16; ++i)
        m.selfNormalizedDataSlot(quiet);
    QVERIFY(m.finishStep());
    QCOMPARE(m.step(), NoiseMeasurement::Step::Done);

    const QVector<ChannelResult> r = m.results();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.at(0).name, QStringLiteral("X1"));
    QCOMPARE(r.at(0).verdict, ChannelResult::Verdict::NoTouch);
    QVERIFY2(qAbs(r.at(1).touchLevel - 120.0) < 0.5, qPrintable(QString::number(r.at(1).touchLevel)));
    QCOMPARE(r.at(1).verdict, ChannelResult::Verdict::Pass);
    QCOMPARE(r.at(2).name, QStringLiteral("Y1"));
    QCOMPARE(r.at(2).verdict, ChannelResult::Verdict::NoTouch);
}

// Six frames give no noise figure: the step cannot be finished early, and
// when its time runs out it ends unmeasured, saying how many frames came.
void TestNoiseStatistics::untouchedStepNeedsFramesForANoiseFigure()
{
    NoiseMeasurement m;
    m.setChannelCounts(2, 1);
    QSignalSpy tooShort(&m, &NoiseMeasurement::untouchedTooShort);
    m.startUntouched(60000);
    const QByteArray quiet = bytes({10, 11, 10});
    for (int i = 0; i < 6; ++i)
        m.selfNormalizedDataSlot(quiet);
    QVERIFY(!m.canFinishStep());
    QVERIFY(!m.finishStep());
    QCOMPARE(m.step(), NoiseMeasurement::Step::Untouched);
    QVERIFY(!m.startTouched(60000));
    for (quint64 i = 6; i < NoiseMeasurement::MinimumUntouchedFrames - 1; ++i)
        m.selfNormalizedDataSlot(quiet);
    QVERIFY(!m.finishStep());
    m.selfNormalizedDataSlot(quiet);
    QVERIFY(m.finishStep());
    QCOMPARE(m.step(), NoiseMeasurement::Step::UntouchedDone);
    QCOMPARE(m.results().at(0).verdict, ChannelResult::Verdict::NoTouch);
    QVERIFY(tooShort.isEmpty());

    m.startUntouched(1);
    for (int i = 0; i < 6; ++i)
        m.selfNormalizedDataSlot(quiet);
    QTRY_COMPARE(m.step(), NoiseMeasurement::Step::Idle);
    QCOMPARE(tooShort.size(), 1);
    QCOMPARE(tooShort.at(0).at(0).value<quint64>(), quint64(6));
    QCOMPARE(m.results().at(0).verdict, ChannelResult::Verdict::TooFewSamples);
}

QTEST_GUILESS_MAIN(TestNoiseStatistics)
#include "tst_noisestatistics.moc"
