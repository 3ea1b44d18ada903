#include "tuning/tuningreport.h"

#include "tuning/noisestatistics.h"

namespace {

QString quoted(QString field)
{
    if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\n')))
        return QLatin1Char('"') + field.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return field;
}

QString suggestionLine(const QString& axis, const ThresholdSuggestion& s)
{
    return QStringLiteral("Suggested touch threshold %1,%2,%3\n")
        .arg(axis, s.valid ? QString::number(s.threshold) : QString(), quoted(s.explanation));
}

} // namespace

QByteArray TuningReport::csv(const QVector<ChannelResult>& results, const ThresholdSuggestion& x,
                             const ThresholdSuggestion& y, double minimumSnr)
{
    QString text = QStringLiteral("Channel,Untouched samples,Mean,Standard deviation,Peak-to-peak noise,Spikes,"
                                  "Touch level,Touch delta,SNR,Result\n");
    for (const ChannelResult& r : results) {
        const bool touched = r.touchSamples > 0 && r.noise.valid();
        text += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9,%10\n")
                    .arg(r.name)
                    .arg(r.noise.samples)
                    .arg(r.noise.valid() ? QString::number(r.noise.mean, 'f', 2) : QString())
                    .arg(r.noise.valid() ? QString::number(r.noise.standardDeviation, 'f', 2) : QString())
                    .arg(r.noise.valid() ? QString::number(r.noise.peakToPeak) : QString())
                    .arg(r.noise.spikes)
                    .arg(touched ? QString::number(r.touchLevel, 'f', 2) : QString())
                    .arg(touched ? QString::number(r.delta, 'f', 2) : QString())
                    .arg(touched ? NoiseStatistics::snrText(r.snr, 2) : QString())
                    .arg(NoiseStatistics::verdictText(r, minimumSnr));
    }
    text += QStringLiteral("Minimum SNR,%1\n").arg(minimumSnr, 0, 'f', 1);
    text += suggestionLine(QStringLiteral("X"), x);
    text += suggestionLine(QStringLiteral("Y"), y);
    text += QStringLiteral("Rule,%1\n").arg(quoted(ThresholdRule::ruleText()));
    return text.toUtf8();
}
