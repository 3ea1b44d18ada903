#include <QtTest>

#include <QSignalSpy>

#include <cmath>
#include <random>

#include "tuning/noisemeasurement.h"
#include "tuning/noisestatistics.h"
#include "tuning/thresholdrule.h"
#include "tests/support/bytes.h"

Q_DECLARE_METATYPE(ChannelResult::Verdict)
Q_DECLARE_METATYPE(QVector<ChannelResult>)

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

// A channel of the rule's tables: its untouched figures as given, touched
// for 100 samples at touchLevel (-1: never), half of them touchSpread
// above it and half below.
ChannelResult channel(const QString& name, bool xAxis, double mean, int maximum, int peakToPeak, int touchLevel,
                      double minimumSnr = 5.0, int highest = -1, bool spikesSetAside = true, int touchSpread = 0)
{
    UntouchedNoise noise;
    noise.samples = 1000;
    noise.mean = mean;
    noise.maximum = maximum;
    noise.minimum = maximum - peakToPeak;
    noise.peakToPeak = peakToPeak;
    noise.highest = highest < 0 ? maximum : highest;
    noise.spikes = noise.highest > maximum ? 5 : 0;
    noise.spikesSetAside = spikesSetAside;
    ChannelHistogram touched;
    for (int i = 0; touchLevel >= 0 && i < 100; ++i)
        touched.add(quint8(qBound(0, touchLevel + (i % 2 ? touchSpread : -touchSpread), 255)));
    return NoiseStatistics::evaluate(name, xAxis, noise, touched, minimumSnr);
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
    void channelFigures_data();
    void channelFigures();
    void thresholdRule_data();
    void thresholdRule();
    void thresholdRuleHoldsForAnyResults();
    void measurementKeepsSpikesOutOfTheTouch();
    void untouchedStepNeedsFramesForANoiseFigure();
    void channelsBelowTheMinimumSnrFail();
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

void TestNoiseStatistics::channelFigures_data()
{
    QTest::addColumn<QByteArray>("untouched");
    QTest::addColumn<QByteArray>("touched");  // the three-sample medians of the touched step
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("standardDeviation");
    QTest::addColumn<int>("peakToPeak");
    QTest::addColumn<int>("spikes");
    QTest::addColumn<QString>("spikeRate");
    QTest::addColumn<double>("touchLevel");
    QTest::addColumn<double>("snr");
    QTest::addColumn<ChannelResult::Verdict>("verdict");

    using V = ChannelResult::Verdict;
    const QByteArray noisy = repeated({8, 9, 10, 11, 12}, 200);
    // Population variance 2 over 1000 samples; the sample deviation uses n - 1.
    const double noisySd = std::sqrt(2.0 * 1000.0 / 999.0);
    auto sd = [](double p, double step, double n) { return std::sqrt(p * (1.0 - p) * step * step * n / (n - 1.0)); };

    const QString none = QStringLiteral("0.0 %");

    // A flat channel still has one count of noise: the signal's resolution.
    QTest::newRow("flat") << repeated({10}, 1000) << repeated({60}, 50) << 10.0 << 0.0 << 0 << 0 << none << 60.0
                          << 50.0 << V::Pass;
    QTest::newRow("noisy, clear touch") << noisy << repeated({40}, 50) << 10.0 << noisySd << 4 << 0 << none << 40.0
                                        << 7.5 << V::Pass;
    QTest::newRow("noisy, weak touch") << noisy << repeated({25}, 50) << 10.0 << noisySd << 4 << 0 << none << 25.0
                                       << 3.75 << V::LowSnr;
    QTest::newRow("rare spikes set aside") << noisy + repeated({90}, 3) << repeated({40}, 50) << 10.0 << noisySd << 4
                                           << 3 << QStringLiteral("0.3 %") << 40.0 << 7.5 << V::Pass;
    QTest::newRow("spike rate at the limit")
        << repeated({10}, 990) + repeated({90}, 10) << repeated({60}, 50) << 10.0 << 0.0 << 0 << 10 << QStringLiteral("1.0 %")
        << 60.0 << 50.0 << V::Pass;
    // Above the limit they are noise: every figure includes them.
    QTest::newRow("spike rate above the limit")
        << repeated({10}, 989) + repeated({90}, 11) << repeated({160}, 50) << 10.88 << sd(0.011, 80.0, 1000.0) << 80
        << 11 << QStringLiteral("1.1 %") << 160.0 << (160.0 - 10.88) / 80.0 << V::SpikeRate;
    // Shown rounded up: a rate above the limit never reads as the limit.
    QTest::newRow("spike rate just above the limit")
        << repeated({10}, 9899) + repeated({90}, 101) << repeated({160}, 50) << 10.808 << sd(0.0101, 80.0, 10000.0)
        << 80 << 101 << QStringLiteral("1.1 %") << 160.0 << (160.0 - 10.808) / 80.0 << V::SpikeRate;
    // 40 % of the samples 30 counts up is a burst level, not spikes.
    QTest::newRow("frequent bursts") << repeated({10}, 600) + repeated({40}, 400) << repeated({70}, 50) << 22.0
                                     << sd(0.4, 30.0, 1000.0) << 30 << 400 << QStringLiteral("40.0 %") << 70.0 << 48.0 / 30.0
                                     << V::SpikeRate;
    QTest::newRow("wide noise is not spikes")
        << repeated({0, 10, 20, 30, 40}, 100) << repeated({255}, 50) << 20.0 << std::sqrt(200.0 * 500.0 / 499.0)
        << 40 << 0 << none << 255.0 << 5.875 << V::Pass;
    // The touched level is the mean while touched: untouched stretches and a
    // finger on the neighbour (below half the channel's touch) are not, and
    // the noise on the touch does not lift it.
    QTest::newRow("touched level over the touch only")
        << noisy << repeated({10}, 500) + repeated({67}, 100) + repeated({208, 212}, 50) << 10.0 << noisySd << 4 << 0
        << none << 210.0 << 50.0 << V::Pass;
    QTest::newRow("touch inside the noise band") << noisy << repeated({13}, 50) << 10.0 << noisySd << 4 << 0 << none
                                                 << 13.0 << 0.75 << V::NoTouch;
    QTest::newRow("never touched") << noisy << QByteArray() << 10.0 << noisySd << 4 << 0 << none << -1.0 << 0.0
                                   << V::NoTouch;
    QTest::newRow("touch below the mean") << noisy << repeated({5}, 50) << 10.0 << noisySd << 4 << 0 << none << -1.0
                                          << 0.0 << V::NoTouch;
    // A noise figure needs 100 samples.
    QTest::newRow("99 samples") << repeated({8, 9, 10}, 33) << repeated({60}, 50) << 9.0 << std::sqrt(66.0 / 98.0)
                                << 2 << 0 << none << -1.0 << 0.0 << V::TooFewSamples;
    QTest::newRow("100 samples") << repeated({8, 9, 10, 11, 12}, 20) << repeated({60}, 50) << 10.0
                                 << std::sqrt(200.0 / 99.0) << 4 << 0 << none << 60.0 << 12.5 << V::Pass;
    QTest::newRow("no samples") << QByteArray() << repeated({60}, 50) << 0.0 << 0.0 << 0 << 0 << none << -1.0 << 0.0
                                << V::TooFewSamples;
}

void TestNoiseStatistics::channelFigures()
{
    QFETCH(QByteArray, untouched);
    QFETCH(QByteArray, touched);
    QFETCH(double, mean);
    QFETCH(double, standardDeviation);
    QFETCH(int, peakToPeak);
    QFETCH(int, spikes);
    QFETCH(QString, spikeRate);
    QFETCH(double, touchLevel);
    QFETCH(double, snr);
    QFETCH(ChannelResult::Verdict, verdict);

    const UntouchedNoise noise = NoiseStatistics::untouched(histogramOf(untouched));
    QCOMPARE(int(noise.samples), untouched.size());
    QVERIFY2(qAbs(noise.mean - mean) < 1e-9, qPrintable(QString::number(noise.mean)));
    QVERIFY2(qAbs(noise.standardDeviation - standardDeviation) < 1e-9,
             qPrintable(QString::number(noise.standardDeviation)));
    QCOMPARE(noise.peakToPeak, peakToPeak);
    QCOMPARE(int(noise.spikes), spikes);
    QCOMPARE(NoiseStatistics::spikeRateText(noise), spikeRate);
    if (!untouched.isEmpty())
        QCOMPARE(noise.highest, int(quint8(*std::max_element(untouched.begin(), untouched.end(),
                                                             [](char a, char b) { return quint8(a) < quint8(b); }))));

    const ChannelResult result = NoiseStatistics::evaluate(QStringLiteral("X1"), true, noise, histogramOf(touched), 5.0);
    QCOMPARE(result.verdict, verdict);
    QVERIFY2(qAbs(result.touchLevel - touchLevel) < 1e-9, qPrintable(QString::number(result.touchLevel)));
    QVERIFY2(qAbs(result.snr - snr) < 1e-9, qPrintable(QString::number(result.snr)));
}

void TestNoiseStatistics::thresholdRule_data()
{
    QTest::addColumn<QVector<ChannelResult>>("results");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QStringList>("excluded");
    QTest::addColumn<QStringList>("belowThreshold");
    QTest::addColumn<QString>("explanation");

    const ChannelResult x1 = channel("X1", true, 10.0, 14, 8, 210);
    const ChannelResult x2 = channel("X2", true, 12.0, 16, 8, 162);
    const ChannelResult weak = channel("X3", true, 11.0, 15, 8, 41);  // SNR 3.75
    const ChannelResult untouched = channel("X4", true, 9.0, 13, 8, -1);
    const ChannelResult bursts = channel("X5", true, 10.0, 40, 30, 200, 5.0, -1, false);
    const ChannelResult wide = channel("X6", true, 10.0, 40, 60, 85, 5.0, -1, true, 5);  // SNR 1.25
    // Y channels never move the X threshold, however low or high they are.
    const ChannelResult y1 = channel("Y1", false, 40.0, 50, 20, 60);

    QTest::newRow("half the smallest delta above the highest mean")
        << QVector<ChannelResult>{x1, x2, y1} << true << 87 << QStringList() << QStringList()
        << "X: 87 = highest untouched mean 12.0 + 0.5 x touch delta 150.0 (X2); 71 above the highest untouched "
           "level (16, X2, spikes included), 75.0 below the weakest passing touch (162.0, X2)";
    // Whether a failing channel's touch reaches the threshold is said as it is.
    QTest::newRow("failing channels named with their touch")
        << QVector<ChannelResult>{x1, weak, x2, untouched, bursts, wide} << true << 87
        << QStringList{"X3", "X4", "X5", "X6"} << QStringList{"X3"}
        << "X: 87 = highest untouched mean 12.0 + 0.5 x touch delta 150.0 (X2); 47 above the highest untouched "
           "level (40, X5, spikes included), 75.0 below the weakest passing touch (162.0, X2). Left "
           "out: X3 (SNR 3.7; touched at 41.0, highest 41: never reached 87), X4 (no touch seen), X5 (spike rate "
           "above 1.0 %; touched at 200.0, highest 200: not below 87), X6 (SNR 1.2; touched at 85.0, highest 90: "
           "reached 87 only at times)";
    QTest::newRow("nothing passes") << QVector<ChannelResult>{weak, untouched, y1} << false << 0
                                    << QStringList{"X3", "X4"} << QStringList() << "X: no suggestion, no X channel passed";
    // A rare spike is kept out of the noise, but a threshold at or below it
    // would be a false touch.
    QTest::newRow("spikes stay below the threshold")
        << QVector<ChannelResult>{channel("X1", true, 10.0, 12, 4, 210), channel("X2", true, 10.0, 12, 4, 230, 5.0, 120)}
        << false << 110 << QStringList() << QStringList()
        << "X: no suggestion: highest untouched mean 10.0 + 0.5 x touch delta 200.0 (X1) gives 110, not above the "
           "highest untouched level (120, X2, spikes included)";
    // A failing channel's untouched band is on the same threshold.
    QTest::newRow("a failing channel's band")
        << QVector<ChannelResult>{channel("X1", true, 10.0, 12, 4, 110), channel("X2", true, 10.0, 62, 52, 110)}
        << false << 60 << QStringList{"X2"} << QStringList()
        << "X: no suggestion: highest untouched mean 10.0 + 0.5 x touch delta 100.0 (X1) gives 60, not above the "
           "highest untouched level (62, X2, spikes included)";
    QTest::newRow("above a weak channel's touch")
        << QVector<ChannelResult>{channel("X1", true, 10.0, 12, 4, 60), channel("X2", true, 40.0, 42, 4, 240)} << false
        << 65 << QStringList() << QStringList()
        << "X: no suggestion: highest untouched mean 40.0 + 0.5 x touch delta 50.0 (X1) gives 65, not below the "
           "weakest passing touch (60.0, X1)";
    // With the minimum SNR lowered to 1 a channel may pass whose half delta
    // stays inside the untouched band: no safe threshold exists.
    QTest::newRow("no safe zone") << QVector<ChannelResult>{channel("X1", true, 10.0, 14, 4, 17, 1.0)} << false << 14
                                  << QStringList() << QStringList()
                                  << "X: no suggestion: highest untouched mean 10.0 + 0.5 x touch delta 7.0 (X1) "
                                     "gives 14, not above the highest untouched level (14, X1, spikes included)";
}

void TestNoiseStatistics::thresholdRule()
{
    QFETCH(QVector<ChannelResult>, results);
    QFETCH(bool, valid);
    QFETCH(int, threshold);
    QFETCH(QStringList, excluded);
    QFETCH(QStringList, belowThreshold);
    QFETCH(QString, explanation);

    const ThresholdSuggestion s = ThresholdRule::suggest(results, true);
    QCOMPARE(s.valid, valid);
    QCOMPARE(s.threshold, threshold);
    QCOMPARE(s.excluded, excluded);
    QCOMPARE(s.belowThreshold, belowThreshold);
    QCOMPARE(s.explanation, explanation);
}

// Whatever the figures, a suggestion lies above every untouched sample of the
// axis and below every passing touch, and a refusal names the bound it
// misses; the failing channels said to stay below it do.
void TestNoiseStatistics::thresholdRuleHoldsForAnyResults()
{
    Random random(22);
    int suggested = 0;
    for (int set = 0; set < 2000; ++set) {
        QVector<ChannelResult> results;
        const int count = 1 + int(random.uniform() * 6);
        for (int k = 0; k < count; ++k) {
            const double mean = 5.0 + random.uniform() * 60.0;
            const int pp = int(random.uniform() * 20.0);
            const int maximum = int(mean + pp / 2.0 + 0.5);
            const int highest = random.uniform() < 0.3 ? maximum + int(random.uniform() * 120.0) : maximum;
            const int touch = random.uniform() < 0.1 ? -1 : int(mean + random.uniform() * 200.0);
            results << channel(QStringLiteral("X%1").arg(k + 1), true, mean, qMin(maximum, 255), pp, qMin(touch, 255),
                               1.0 + random.uniform() * 6.0, qMin(highest, 255), random.uniform() > 0.1,
                               int(random.uniform() * 10.0));
        }
        const ThresholdSuggestion s = ThresholdRule::suggest(results, true);
        const QString what = s.explanation;
        int bandTop = 0;
        double weakest = 1e9;
        for (const ChannelResult& r : results) {
            bandTop = qMax(bandTop, r.noise.highest);
            if (r.passes())
                weakest = qMin(weakest, r.touchLevel);
        }
        if (s.valid) {
            ++suggested;
            QVERIFY2(s.threshold > bandTop && s.threshold < weakest, qPrintable(what));
            for (const ChannelResult& r : results)
                QVERIFY2(s.belowThreshold.contains(r.name)
                             == (!r.passes() && r.touchSeen() && r.touchPeak < s.threshold),
                         qPrintable(what));
        } else if (weakest < 1e9) {
            QCOMPARE(what.contains(QStringLiteral("not above")), s.threshold <= bandTop);
            QVERIFY2(what.contains(QStringLiteral("not below")) == (s.threshold * 10 >= std::llround(weakest * 10)),
                     qPrintable(what));
        }
    }
    QVERIFY(suggested > 100);
}

// A one-frame spike during the touched step is no touch; a touch held for a
// few frames is, at its held level.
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
    for (int i = 0; i < 5; ++i)
        m.selfNormalizedDataSlot(bytes({10, 120, 10}));  // touch on X2
    m.selfNormalizedDataSlot(quiet);
    QVERIFY(m.finishStep());
    QCOMPARE(m.step(), NoiseMeasurement::Step::Done);

    const QVector<ChannelResult> r = m.results();
    QCOMPARE(r.size(), 3);
    QCOMPARE(r.at(0).name, QStringLiteral("X1"));
    QCOMPARE(r.at(0).verdict, ChannelResult::Verdict::NoTouch);
    QCOMPARE(r.at(1).touchLevel, 120.0);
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

// Seeded runs of channels whose true SNR lies around the minimum: the
// untouched noise as the kit makes it, then each channel touched in turn
// (its neighbours see a third of its touch). A channel whose true touch delta
// is below the minimum SNR times its measured noise must fail.
void TestNoiseStatistics::channelsBelowTheMinimumSnrFail()
{
    constexpr int Runs = 60;
    constexpr int Channels = 8;
    constexpr double MinimumSnr = 5.0;
    Random random(2222);
    int below = 0;
    int belowPassed = 0;
    int clear = 0;
    int clearPassed = 0;
    double relativeError = 0.0;
    int measured = 0;
    auto sample = [&random](double level, double sigma) {
        return char(qBound(0, int(std::lround(level + sigma * random.normal())), 255));
    };
    for (int run = 0; run < Runs; ++run) {
        double level[Channels];
        double sigma[Channels];
        double delta[Channels];
        for (int k = 0; k < Channels; ++k) {
            level[k] = 10.0 + 30.0 * random.uniform();
            sigma[k] = 0.8 + 2.2 * random.uniform();
            // Some 6 sigma of peak-to-peak noise over 300 samples.
            delta[k] = (3.5 + 3.0 * random.uniform()) * 6.0 * sigma[k];
        }
        NoiseMeasurement m;
        m.setChannelCounts(Channels, 0);
        m.setMinimumSnr(MinimumSnr);
        m.startUntouched(600000);
        QByteArray f(Channels, 0);
        for (int i = 0; i < 300; ++i) {
            for (int k = 0; k < Channels; ++k)
                f[k] = sample(level[k], sigma[k]);
            m.selfNormalizedDataSlot(f);
        }
        QVERIFY(m.finishStep());
        QVERIFY(m.startTouched(600000));
        for (int touched = 0; touched < Channels; ++touched) {
            for (int i = 0; i < 80; ++i) {
                const bool resting = i >= 20;
                for (int k = 0; k < Channels; ++k) {
                    const double share = !resting ? 0.0 : k == touched ? 1.0 : qAbs(k - touched) == 1 ? 0.3 : 0.0;
                    f[k] = sample(level[k] + share * delta[k], sigma[k]);
                }
                m.selfNormalizedDataSlot(f);
            }
        }
        QVERIFY(m.finishStep());
        const QVector<ChannelResult> results = m.results();
        for (int k = 0; k < Channels; ++k) {
            const ChannelResult& r = results.at(k);
            const double trueSnr = delta[k] / qMax(1, r.noise.peakToPeak);
            if (trueSnr < MinimumSnr) {
                ++below;
                belowPassed += r.passes();
            } else if (trueSnr >= 1.1 * MinimumSnr) {
                ++clear;
                clearPassed += r.passes();
            }
            if (r.touchSeen()) {
                relativeError += (r.delta - delta[k]) / delta[k];
                ++measured;
            }
        }
    }
    const double falsePass = double(belowPassed) / below;
    const double bias = relativeError / measured;
    qInfo("%d channels: %d of %d with a true SNR below %.1f passed (%.1f %%), %d of %d at %.1f or more passed; "
          "mean delta error %+.2f %%",
          Runs * Channels, belowPassed, below, MinimumSnr, 100.0 * falsePass, clearPassed, clear, 1.1 * MinimumSnr,
          100.0 * bias);
    QVERIFY(below >= 100 && clear >= 100);
    QVERIFY(falsePass <= 0.02);
    QVERIFY(double(clearPassed) / clear >= 0.95);
    QVERIFY(qAbs(bias) < 0.01);
}

QTEST_GUILESS_MAIN(TestNoiseStatistics)
#include "tst_noisestatistics.moc"
