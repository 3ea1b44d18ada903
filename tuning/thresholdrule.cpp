#include "tuning/thresholdrule.h"

#include <QtMath>

#include <cmath>
#include <limits>

ThresholdSuggestion ThresholdRule::suggest(const QVector<ChannelResult>& results, bool xAxis)
{
    ThresholdSuggestion s;
    const QString axis = xAxis ? QStringLiteral("X") : QStringLiteral("Y");
    bool anyNoise = false;
    bool anyPass = false;
    double smallest = std::numeric_limits<double>::max();
    int weakest = std::numeric_limits<int>::max();
    for (const ChannelResult& r : results) {
        if (r.xAxis != xAxis)
            continue;
        if (r.noise.valid()) {
            s.baseline = anyNoise ? qMax(s.baseline, r.noise.mean) : r.noise.mean;
            s.bandTop = anyNoise ? qMax(s.bandTop, r.noise.maximum) : r.noise.maximum;
            anyNoise = true;
        }
        if (!r.passes()) {
            s.excluded << r.name;
            continue;
        }
        anyPass = true;
        if (r.delta < smallest) {
            smallest = r.delta;
            s.limitingChannel = r.name;
        }
        weakest = qMin(weakest, r.touchLevel);
    }
    if (!anyPass) {
        s.explanation = QStringLiteral("%1: no suggestion, no %1 channel passed").arg(axis);
        return s;
    }
    s.smallestDelta = smallest;
    s.weakestTouch = weakest;
    s.threshold = qBound(1, int(std::lround(s.baseline + Fraction * smallest)), 255);
    if (s.threshold <= s.bandTop || s.threshold >= weakest) {
        s.explanation = QStringLiteral("%1: no suggestion, the untouched band (up to %2) reaches the weakest touch (%3)")
                            .arg(axis)
                            .arg(s.bandTop)
                            .arg(weakest);
        return s;
    }
    s.valid = true;
    s.explanation = QStringLiteral("%1: %2 = untouched mean %3 + %4 x touch delta %5 of %6; %7 counts above the "
                                   "untouched band (up to %8), %9 below the weakest touch (%10)")
                        .arg(axis)
                        .arg(s.threshold)
                        .arg(s.baseline, 0, 'f', 1)
                        .arg(Fraction, 0, 'f', 1)
                        .arg(smallest, 0, 'f', 1)
                        .arg(s.limitingChannel)
                        .arg(s.threshold - s.bandTop)
                        .arg(s.bandTop)
                        .arg(weakest - s.threshold)
                        .arg(weakest);
    if (!s.excluded.isEmpty())
        s.explanation += QStringLiteral("; left out: %1").arg(s.excluded.join(QStringLiteral(", ")));
    return s;
}

QString ThresholdRule::ruleText()
{
    return QStringLiteral("Suggested threshold = highest untouched mean + %1 x smallest touch delta of the channels "
                          "that pass. With SNR of at least 5 it sits two noise widths or more above the untouched "
                          "band and below the weakest touch; failing channels are left out.")
        .arg(Fraction, 0, 'f', 1);
}
