#include "tuning/noisestatistics.h"

#include <QtMath>

#include <cmath>

UntouchedNoise NoiseStatistics::untouched(const ChannelHistogram& histogram)
{
    UntouchedNoise noise;
    noise.samples = histogram.samples();
    if (noise.samples == 0)
        return noise;
    noise.highest = histogram.highest();

    const int median = histogram.median();
    const double robustSigma = 1.4826 * histogram.medianAbsoluteDeviation();
    const double limit = qMax(SpikeSpreads * robustSigma, double(SpikeFloor));
    for (int v = 0; v < 256; ++v)
        if (std::abs(v - median) > limit)
            noise.spikes += histogram.count(v);
    noise.spikesSetAside = !noise.tooManySpikes();

    double sum = 0.0;
    double sumSquares = 0.0;
    quint64 count = 0;
    bool first = true;
    for (int v = 0; v < 256; ++v) {
        const quint64 n = histogram.count(v);
        if (n == 0 || (noise.spikesSetAside && std::abs(v - median) > limit))
            continue;
        count += n;
        sum += double(n) * v;
        sumSquares += double(n) * v * v;
        if (first) {
            noise.minimum = v;
            first = false;
        }
        noise.maximum = v;
    }
    // The median is never a spike, so count is at least half the samples.
    const double c = double(count);
    noise.mean = sum / c;
    noise.peakToPeak = noise.maximum - noise.minimum;
    if (count >= 2) {
        const double variance = (sumSquares - sum * sum / c) / (c - 1.0);
        noise.standardDeviation = std::sqrt(qMax(0.0, variance));
    }
    return noise;
}

ChannelResult NoiseStatistics::evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise,
                                        const ChannelHistogram& touched, double minimumSnr)
{
    ChannelResult result;
    result.name = name;
    result.xAxis = xAxis;
    result.noise = noise;
    result.touchPeak = touched.highest();
    if (!noise.valid()) {
        result.verdict = ChannelResult::Verdict::TooFewSamples;
        return result;
    }
    if (result.touchPeak >= 0) {
        const double halfWay = noise.mean + 0.5 * (result.touchPeak - noise.mean);
        const int from = qMax(noise.maximum + 1, int(std::ceil(halfWay)));
        double sum = 0.0;
        for (int v = from; v <= result.touchPeak; ++v) {
            result.touchSamples += touched.count(v);
            sum += double(touched.count(v)) * v;
        }
        if (result.touchSamples > 0) {
            result.touchLevel = sum / double(result.touchSamples);
            result.delta = result.touchLevel - noise.mean;
            result.snr = qMax(0.0, result.delta) / qMax(1, noise.peakToPeak);
        }
    }
    if (!noise.spikesSetAside)
        result.verdict = ChannelResult::Verdict::SpikeRate;
    else if (!result.touchSeen())
        result.verdict = ChannelResult::Verdict::NoTouch;
    else if (result.snr < minimumSnr)
        result.verdict = ChannelResult::Verdict::LowSnr;
    else
        result.verdict = ChannelResult::Verdict::Pass;
    return result;
}

QString NoiseStatistics::verdictText(const ChannelResult& result, double minimumSnr)
{
    switch (result.verdict) {
    case ChannelResult::Verdict::Pass:
        return QStringLiteral("pass");
    case ChannelResult::Verdict::LowSnr:
        return QStringLiteral("SNR below %1").arg(minimumSnr, 0, 'f', 1);
    case ChannelResult::Verdict::NoTouch:
        return QStringLiteral("no touch seen");
    case ChannelResult::Verdict::SpikeRate:
        return QStringLiteral("spike rate above %1").arg(percent(UntouchedNoise::MaxSpikePercent / 100.0));
    case ChannelResult::Verdict::TooFewSamples:
        break;
    }
    return QStringLiteral("too few samples");
}

QString NoiseStatistics::percent(double rate)
{
    return QStringLiteral("%1 %").arg(100.0 * rate, 0, 'f', 1);
}

QString NoiseStatistics::snrText(double snr, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::floor(snr * scale) / scale, 'f', decimals);
}

QString NoiseStatistics::spikeRateText(const UntouchedNoise& noise)
{
    if (noise.samples == 0)
        return percent(0.0);
    const quint64 tenthsOfPercent = (noise.spikes * 1000 + noise.samples - 1) / noise.samples;
    return QStringLiteral("%1.%2 %").arg(tenthsOfPercent / 10).arg(tenthsOfPercent % 10);
}
