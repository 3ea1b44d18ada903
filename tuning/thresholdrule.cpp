/*
 * Suggests one touch threshold per axis from the per-channel results. Every whole count from 1 to
 * 254 is scored by its smallest margin, in each channel's own sigma: above the untouched levels of
 * the channels with a noise figure, and below the touch levels of the passing channels. The count
 * whose smallest margin is largest wins. The release level, the explanation and the notes on
 * failing channels are then derived from that threshold.
 */
#include "tuning/thresholdrule.h"

#include <QtMath>

#include <cmath>
#include <limits>

#include "tuning/noisestatistics.h"

namespace {

// Figures in tenths, as the window shows them.
qint64 tenths(double value)
{
    // std::llround rounds halves away from zero, so 3.25 becomes 33 tenths. shown() and the reach
    // test in suggest() both use these rounded figures.
    return qint64(std::llround(value * 10.0));
}

QString shown(double value)
{
    return QString::number(double(tenths(value)) / 10.0, 'f', 1);
}

struct Margin
{
    // Starts at the largest double so that the first channel always replaces it. With no channels,
    // sigmas stays there and channel stays null.
    double sigmas = std::numeric_limits<double>::max();
    const ChannelResult* channel = nullptr;
};

// The least margin of a level above the untouched levels of the channels.
Margin noiseMargin(const QVector<const ChannelResult*>& channels, double level)
{
    Margin m;
    for (const ChannelResult* r : channels) {
        // Positive when level lies above the channel's untouched level: level 40, untouched 30 and
        // sigma 2 give 5 sigma.
        const double sigmas = (level - r->noise.level) / r->noise.standardDeviation;
        if (sigmas < m.sigmas)
            m = {sigmas, r};
    }
    return m;
}

Margin touchMargin(const QVector<const ChannelResult*>& channels, double level)
{
    Margin m;
    for (const ChannelResult* r : channels) {
        // Positive when the channel's touch level lies above level: touch 60, level 40 and sigma 4
        // give 5 sigma.
        const double sigmas = (r->touchLevel - level) / r->noise.standardDeviation;
        if (sigmas < m.sigmas)
            m = {sigmas, r};
    }
    return m;
}

} // namespace

ThresholdSuggestion ThresholdRule::suggest(const QVector<ChannelResult>& results, bool xAxis)
{
    ThresholdSuggestion s;
    const QString axis = xAxis ? QStringLiteral("X") : QStringLiteral("Y");
    bool anySample = false;
    QVector<const ChannelResult*> noisy;
    QVector<const ChannelResult*> passing;
    QVector<const ChannelResult*> failing;
    double weakest = std::numeric_limits<double>::max();
    for (const ChannelResult& r : results) {
        if (r.xAxis != xAxis)
            continue;
        // bandTop is the highest untouched sample over every channel of the axis that has samples,
        // passing or failing. The first such channel sets it whatever its value.
        if (r.noise.samples > 0 && (!anySample || r.noise.highest > s.bandTop)) {
            s.bandTop = r.noise.highest;
            s.bandTopChannel = r.name;
            anySample = true;
        }
        // A failing channel with a noise figure still counts on the noise side, because its
        // untouched level would also meet the threshold.
        if (r.noise.valid())
            noisy << &r;
        if (!r.passes()) {
            s.excluded << r.name;
            failing << &r;
            continue;
        }
        passing << &r;
        if (r.touchLevel < weakest) {
            weakest = r.touchLevel;
            s.weakestChannel = r.name;
        }
    }
    // With no passing channel there is no touch side to bound the threshold, so threshold stays 0
    // and valid stays false.
    if (passing.isEmpty()) {
        s.explanation = QStringLiteral("%1: no suggestion, no %1 channel passed").arg(axis);
        return s;
    }
    s.weakestTouch = weakest;

    double best = -std::numeric_limits<double>::max();
    // Only a strictly larger minimum replaces best, so on a tie the lowest count is kept. Counts 0
    // and 255 are never tried.
    for (int t = 1; t < 255; ++t) {
        const double least = qMin(noiseMargin(noisy, t).sigmas, touchMargin(passing, t).sigmas);
        if (least > best) {
            best = least;
            s.threshold = t;
        }
    }
    const Margin noise = noiseMargin(noisy, s.threshold);
    const Margin touch = touchMargin(passing, s.threshold);
    s.noiseMargin = noise.sigmas;
    s.noiseChannel = noise.channel->name;
    s.touchMargin = touch.sigmas;
    s.touchChannel = touch.channel->name;
    s.release = s.threshold;
    // Scans upward from 0 for the first count whose noise margin reaches half the threshold's.
    // With an 8 sigma margin, release is the lowest count with at least 4. When the threshold's
    // margin is negative, no count qualifies and release stays at the threshold.
    for (int t = 0; t <= s.threshold; ++t) {
        if (noiseMargin(noisy, t).sigmas >= 0.5 * s.noiseMargin) {
            s.release = t;
            break;
        }
    }
    s.releaseMargin = noiseMargin(noisy, s.release).sigmas;

    const QString margins = QStringLiteral("%1 sigma above the untouched level of %2, %3 sigma below the weakest touch "
                                           "of %4")
                                .arg(shown(s.noiseMargin), s.noiseChannel, shown(s.touchMargin), s.touchChannel);
    // Both tests must pass. Margins of 3.4 and 2.8 fail a MinimumMargin of 3.0, and a threshold
    // equal to bandTop fails because it must lie strictly above it.
    const bool enough = qMin(s.noiseMargin, s.touchMargin) >= MinimumMargin;
    const bool aboveBand = s.threshold > s.bandTop;
    if (!enough || !aboveBand) {
        QStringList why;
        if (!enough)
            why << QStringLiteral("a margin under %1 sigma").arg(MinimumMargin, 0, 'f', 1);
        if (!aboveBand)
            why << QStringLiteral("not above the highest untouched level (%1, %2, spikes included)")
                       .arg(s.bandTop)
                       .arg(s.bandTopChannel);
        s.explanation = QStringLiteral("%1: no suggestion: the best threshold, %2 (%3), has %4")
                            .arg(axis)
                            .arg(s.threshold)
                            .arg(margins, why.join(QStringLiteral(" and ")));
        return s;
    }
    s.valid = true;
    s.explanation = QStringLiteral("%1: %2: %3; release at %4 (%5 sigma above the untouched level, a suggestion: "
                                   "the controller has no release level)")
                        .arg(axis)
                        .arg(s.threshold)
                        .arg(margins)
                        .arg(s.release)
                        .arg(shown(s.releaseMargin));
    if (!failing.isEmpty()) {
        QStringList named;
        for (const ChannelResult* r : failing) {
            // A low SNR is said with the channel's own figure.
            QString line = r->verdict == ChannelResult::Verdict::LowSnr
                               ? QStringLiteral("%1 (SNR %2").arg(r->name, NoiseStatistics::snrText(r->snr))
                               : QStringLiteral("%1 (%2").arg(r->name, NoiseStatistics::verdictText(*r, 0.0));
            // A failing channel on which a touch was seen is compared with the threshold. If
            // touchPeak is below it, no touch reached it, and the name goes to belowThreshold.
            // Otherwise the weakest level is compared in the tenths shown: at threshold 40, a
            // level of 39.96 rounds to 400 tenths and reads "not below 40".
            if (r->touchSeen()) {
                // Its weakest touched level and its highest against the
                // threshold: below it with both, the channel's touches did
                // not reach it once.
                const qint64 level10 = tenths(r->touchLevel);
                const qint64 threshold10 = 10 * qint64(s.threshold);
                QString reach = QStringLiteral("not below %1").arg(s.threshold);
                if (r->touchPeak < s.threshold) {
                    reach = QStringLiteral("never reached %1").arg(s.threshold);
                    s.belowThreshold << r->name;
                } else if (level10 < threshold10) {
                    reach = QStringLiteral("reached %1 only at times").arg(s.threshold);
                }
                line += QStringLiteral("; touched at %1, highest %2: %3").arg(shown(r->touchLevel)).arg(r->touchPeak).arg(reach);
            }
            named << line + QLatin1Char(')');
        }
        s.explanation += QStringLiteral(". Left out: %1").arg(named.join(QStringLiteral(", ")));
    }
    return s;
}

QString ThresholdRule::ruleText()
{
    // The margin in the text is formatted from MinimumMargin, so the wording follows the constant.
    return QStringLiteral("Threshold = the whole count where the smaller of the two margins, in each channel's noise "
                          "sigma, is largest: above the untouched level of every channel of the axis, and below the "
                          "weakest touch of every passing channel. Suggested when both are at least %1 sigma and it "
                          "lies above every untouched sample of the axis (spikes included). Release = the lowest "
                          "level with half the threshold's margin above the untouched levels. Channels that did not "
                          "pass are left out of the touch side.")
        .arg(MinimumMargin, 0, 'f', 1);
}
