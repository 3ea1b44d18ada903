/*
 * Builds the CSV report as one UTF-8 text. It starts with a header, then one row per channel in
 * the given order. Summary rows follow for the minimum SNR, the two recorded steps, the X and Y
 * suggestions, the threshold rule and each figure's definition. Free-text fields go through
 * quoted(), so commas, quotes and line breaks in explanations stay inside a single field.
 */
#include "tuning/tuningreport.h"

#include "tuning/noisestatistics.h"

namespace {

QString quoted(QString field)
{
    // A field containing a comma, double quote or line break is wrapped in double quotes, with
    // each inner quote doubled, so a"b becomes "a""b". Any other field is returned unchanged.
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + field.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return field;
}

QString suggestionLine(const QString& axis, const ThresholdSuggestion& s)
{
    // An invalid suggestion leaves the threshold cell empty, but its explanation, which says why,
    // is still written.
    return QStringLiteral("Suggested touch threshold %1,%2,%3\n")
        .arg(axis, s.valid ? QString::number(s.threshold) : QString(), quoted(s.explanation));
}

} // namespace

QByteArray TuningReport::csv(const QVector<ChannelResult>& results, const ThresholdSuggestion& x,
                             const ThresholdSuggestion& y, double minimumSnr, const RecordedSteps& steps)
{
    QString text = QStringLiteral("Channel,Untouched samples,Mean,Untouched level,Noise sigma,Noise p-p (6 sigma),"
                                  "Spikes,Touch level (weakest),Touch spread (10-90 %),Touch delta,SNR,SNR error,"
                                  "Drift (counts/min),Flags,Result\n");
    for (const ChannelResult& r : results) {
        const bool noise = r.noise.valid();
        // Touch cells are filled only when the channel also has a noise figure; otherwise they
        // stay empty, like the noise cells.
        const bool touched = r.touchSamples > 0 && noise;
        // A missing figure gives an empty cell rather than 0, so it is not read as a measured
        // zero.
        auto number = [](bool shown, double value, int decimals) {
            return shown ? QString::number(value, 'f', decimals) : QString();
        };
        // The SNR is cut by snrText to two decimals, as the window shows it, instead of being
        // rounded by number(). The flags and verdict are quoted because they are free text.
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15\n")
                    .arg(r.name)
                    .arg(r.noise.samples)
                    .arg(number(noise, r.noise.mean, 2), number(noise, r.noise.level, 2),
                         number(noise, r.noise.standardDeviation, 3), number(noise, r.noise.peakToPeak(), 2))
                    .arg(r.noise.spikes)
                    .arg(number(touched, r.touchLevel, 2),
                         touched ? QStringLiteral("%1..%2").arg(r.touchLow, 0, 'f', 1).arg(r.touchHigh, 0, 'f', 1)
                                 : QString(),
                         number(touched, r.delta, 2), touched ? NoiseStatistics::snrText(r.snr, 2) : QString(),
                         number(touched, r.snrError, 2), number(noise, r.driftPerMinute, 1),
                         quoted(NoiseStatistics::flagsText(r)), quoted(NoiseStatistics::verdictText(r, minimumSnr)));
    }
    text += QStringLiteral("Minimum SNR,%1\n").arg(minimumSnr, 0, 'f', 1);
    // Frame rates are written as whole frames per second.
    text += QStringLiteral("Untouched step,%1 frames,%2 frames/s\n").arg(steps.untouchedFrames).arg(steps.untouchedRate, 0, 'f', 0);
    text += QStringLiteral("Touched step,%1 frames,%2 frames/s\n").arg(steps.touchedFrames).arg(steps.touchedRate, 0, 'f', 0);
    text += suggestionLine(QStringLiteral("X"), x);
    text += suggestionLine(QStringLiteral("Y"), y);
    text += QStringLiteral("Rule,%1\n").arg(quoted(ThresholdRule::ruleText()));
    for (const QString& definition : {NoiseStatistics::definitionOfNoise(), NoiseStatistics::definitionOfPeakToPeak(),
                                      NoiseStatistics::definitionOfDelta(), NoiseStatistics::definitionOfSnr(minimumSnr),
                                      NoiseStatistics::definitionOfFlags()})
        text += QStringLiteral("Definition,%1\n").arg(quoted(definition));
    return text.toUtf8();
}
