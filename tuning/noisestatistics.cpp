#include "tuning/noisestatistics.h"

#include <QtMath>

#include <cmath>

UntouchedNoise NoiseStatistics::untouched(const ChannelHistogram& histogram)
{
    UntouchedNoise noise;
    if (histogram.samples() == 0)
        return noise;

    const int median = histogram.median();
    const double robustSigma = 1.4826 * histogram.medianAbsoluteDeviation();
    const double limit = qMax(6.0 * robustSigma, double(SpikeFloor));

    double sum = 0.0;
    double sumSquares = 0.0;
    bool first = true;
    for (int v = 0; v < 256; ++v) {
        const quint64 n = histogram.count(v);
        if (n == 0)
            continue;
        if (std::abs(v - median) > limit) {
            noise.spikes += n;
            continue;
        }
        noise.samples += n;
        sum += double(n) * v;
        sumSquares += double(n) * v * v;
        if (first) {
            noise.minimum = v;
            first = false;
        }
        noise.maximum = v;
    }
    if (noise.samples == 0)
        return noise;
    const double count = double(noise.samples);
    noise.mean = sum / count;
    noise.peakToPeak = noise.maximum - noise.minimum;
    if (noise.samples >= 2) {
        const double variance = (sumSquares - sum * sum / count) / (count - 1.0);
        noise.standardDeviation = std::sqrt(qMax(0.0, variance));
    }
    return noise;
}

ChannelResult NoiseStatistics::evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise, int touchLevel,
                                        double minimumSnr)
{
    ChannelResult result;
    result.name = name;
    result.xAxis = xAxis;
    result.noise = noise;
    result.touchLevel = touchLevel;
    if (!noise.valid()) {
        result.verdict = ChannelResult::Verdict::TooFewSamples;
        return result;
    }
    const double noiseWidth = qMax(1, noise.peakToPeak);
    if (touchLevel >= 0) {
        result.delta = touchLevel - noise.mean;
        result.snr = qMax(0.0, result.delta) / noiseWidth;
    }
    // A touch that never left the untouched band is no touch at all.
    if (touchLevel < 0 || result.delta <= noiseWidth)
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
    case ChannelResult::Verdict::TooFewSamples:
        break;
    }
    return QStringLiteral("too few samples");
}
