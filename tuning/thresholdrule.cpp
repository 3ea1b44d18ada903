#include "tuning/thresholdrule.h"

#include <QtMath>

#include <cmath>
#include <limits>

#include "tuning/noisestatistics.h"

namespace {

// Figures in tenths, as the window shows them.
qint64 tenths(double value)
{
    return qint64(std::llround(value * 10.0));
}

QString shown(qint64 tenthsValue)
{
    return QString::number(double(tenthsValue) / 10.0, 'f', 1);
}

} // namespace

ThresholdSuggestion ThresholdRule::suggest(const QVector<ChannelResult>& results, bool xAxis)
{
    ThresholdSuggestion s;
    const QString axis = xAxis ? QStringLiteral("X") : QStringLiteral("Y");
    bool anySample = false;
    bool anyNoise = false;
    bool anyPass = false;
    double smallest = std::numeric_limits<double>::max();
    double weakest = std::numeric_limits<double>::max();
    QVector<const ChannelResult*> failing;
    for (const ChannelResult& r : results) {
        if (r.xAxis != xAxis)
            continue;
        if (r.noise.samples > 0 && (!anySample || r.noise.highest > s.bandTop)) {
            s.bandTop = r.noise.highest;
            s.bandTopChannel = r.name;
            anySample = true;
        }
        if (r.noise.valid()) {
            s.baseline = anyNoise ? qMax(s.baseline, r.noise.mean) : r.noise.mean;
            anyNoise = true;
        }
        if (!r.passes()) {
            s.excluded << r.name;
            failing << &r;
            continue;
        }
        anyPass = true;
        if (r.delta < smallest) {
            smallest = r.delta;
            s.limitingChannel = r.name;
        }
        if (r.touchLevel < weakest) {
            weakest = r.touchLevel;
            s.weakestChannel = r.name;
        }
    }
    if (!anyPass) {
        s.explanation = QStringLiteral("%1: no suggestion, no %1 channel passed").arg(axis);
        return s;
    }
    s.smallestDelta = smallest;
    s.weakestTouch = weakest;

    // threshold = baseline + Fraction x delta, worked out on the figures
    // shown and rounded half up; Fraction is one half.
    static_assert(Fraction == 0.5, "the sum below is worked out in twentieths for a half");
    const qint64 baseline10 = tenths(s.baseline);
    const qint64 delta10 = tenths(smallest);
    const qint64 weakest10 = tenths(weakest);
    s.threshold = int((2 * baseline10 + delta10 + 10) / 20);
    const QString formula = QStringLiteral("highest untouched mean %1 + %2 x touch delta %3 (%4)")
                                .arg(shown(baseline10))
                                .arg(Fraction, 0, 'f', 1)
                                .arg(shown(delta10))
                                .arg(s.limitingChannel);
    const QString bandText = QStringLiteral("the highest untouched level (%1, %2, spikes included)")
                                 .arg(s.bandTop)
                                 .arg(s.bandTopChannel);
    const QString touchText = QStringLiteral("the weakest passing touch (%1, %2)")
                                  .arg(shown(weakest10))
                                  .arg(s.weakestChannel);
    const bool aboveBand = s.threshold > s.bandTop;
    const bool belowTouch = 10 * qint64(s.threshold) < weakest10;
    if (!aboveBand || !belowTouch) {
        QStringList why;
        if (!aboveBand)
            why << QStringLiteral("not above ") + bandText;
        if (!belowTouch)
            why << QStringLiteral("not below ") + touchText;
        s.explanation = QStringLiteral("%1: no suggestion: %2 gives %3, %4")
                            .arg(axis, formula)
                            .arg(s.threshold)
                            .arg(why.join(QStringLiteral(" and ")));
        return s;
    }
    s.valid = true;
    s.explanation = QStringLiteral("%1: %2 = %3; %4 above %5, %6 below %7")
                        .arg(axis)
                        .arg(s.threshold)
                        .arg(formula)
                        .arg(s.threshold - s.bandTop)
                        .arg(bandText)
                        .arg(shown(weakest10 - 10 * qint64(s.threshold)))
                        .arg(touchText);
    if (!failing.isEmpty()) {
        QStringList named;
        for (const ChannelResult* r : failing) {
            // A low SNR is said with the channel's own figure.
            QString line = r->verdict == ChannelResult::Verdict::LowSnr
                               ? QStringLiteral("%1 (SNR %2").arg(r->name, NoiseStatistics::snrText(r->snr))
                               : QStringLiteral("%1 (%2").arg(r->name, NoiseStatistics::verdictText(*r, 0.0));
            if (r->touchSeen()) {
                // Its mean touched level and its highest (filtered) level
                // against the threshold: below it with both, the channel's
                // touches did not reach it once.
                const qint64 level10 = tenths(r->touchLevel);
                const qint64 threshold10 = 10 * qint64(s.threshold);
                QString reach = QStringLiteral("not below %1").arg(s.threshold);
                if (r->touchPeak < s.threshold) {
                    reach = QStringLiteral("never reached %1").arg(s.threshold);
                    s.belowThreshold << r->name;
                } else if (level10 < threshold10) {
                    reach = QStringLiteral("reached %1 only at times").arg(s.threshold);
                }
                line += QStringLiteral("; touched at %1, highest %2: %3").arg(shown(level10)).arg(r->touchPeak).arg(reach);
            }
            named << line + QLatin1Char(')');
        }
        s.explanation += QStringLiteral(". Left out: %1").arg(named.join(QStringLiteral(", ")));
    }
    return s;
}

QString ThresholdRule::ruleText()
{
    return QStringLiteral("Threshold = highest untouched mean + %1 x smallest touch delta of the passing "
                          "channels, suggested only when above the highest untouched level of the axis (spikes and "
                          "failing channels included) and below the weakest passing touch. Failing channels are "
                          "left out.")
        .arg(Fraction, 0, 'f', 1);
}
