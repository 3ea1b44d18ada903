/*
 * Turns one channel's untouched accumulators into noise figures, then judges the channel against
 * its touched blocks. untouched() finds spikes by a robust spread around the histogram median and
 * fits a rounded, clipped Gaussian to the kept counts by Fisher scoring. It then removes the
 * variance the drift line explains and tests the blocks for a finger step. evaluate() combines the
 * drift of both steps and takes the weakest touch from a low percentile of the touched blocks,
 * corrected by its expected order-statistic offset. From that it forms an SNR with a standard
 * error and picks a verdict from confidence bounds; the rest formats the texts.
 */
#include "tuning/noisestatistics.h"

#include <QStringList>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {

double cdf(double x)
{
    // The normal cumulative distribution through erfc, which keeps its precision in the lower
    // tail.
    return 0.5 * std::erfc(-x / M_SQRT2);
}

double density(double x)
{
    return 0.3989422804014327 * std::exp(-0.5 * x * x);
}

// The normal quantile (Acklam's rational approximation, 1e-9 relative).
double quantile(double p)
{
    static const double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                               1.383577518672690e+02, -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                               6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                               -2.549732539343734e+00, 4.374664141464968e+00, 2.938163982698783e+00};
    static const double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                               3.754408661907416e+00};
    // Clamped away from 0 and 1 so that log(p) stays finite.
    p = qBound(1e-12, p, 1.0 - 1e-12);
    // The lower tail uses the q form and the upper tail mirrors onto it by symmetry; the middle
    // uses the r form.
    if (p < 0.02425) {
        const double q = std::sqrt(-2.0 * std::log(p));
        return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5])
               / ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    if (p > 1.0 - 0.02425)
        return -quantile(1.0 - p);
    const double q = p - 0.5;
    const double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q
           / (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
}

struct Fit
{
    double level = 0.0;
    double sigma = 0.0;
    // The estimated variance of sigma, from the inverse information matrix; infinite when that
    // matrix is singular.
    double sigmaVariance = 0.0;
};

// Maximum likelihood of a rounded Gaussian, clipped to 0..255, for the
// counts of each byte value (kept[v] false: set aside as a spike), by Fisher
// scoring from the samples' own mean and deviation.
template <typename Count, typename Kept>
Fit fitRoundedGaussian(Count count, Kept kept, double mean, double deviation, int lowest, int highest)
{
    Fit fit;
    double mu = mean;
    // Sigma starts at 0.3 or more, so the first bin probabilities do not degenerate when the kept
    // samples barely spread.
    double s = qMax(deviation, 0.3);
    double total = 0.0;
    // total counts only kept samples and scales the expected information; set-aside spikes enter
    // neither it nor the score.
    for (int v = lowest; v <= highest; ++v)
        if (kept(v))
            total += double(count(v));
    double imm = 0.0, ims = 0.0, iss = 0.0;
    for (int iteration = 0; iteration < 60; ++iteration) {
        double gm = 0.0, gs = 0.0;
        imm = ims = iss = 0.0;
        // The bins run over at least the kept range and out to 12 sigma on either side, within
        // 0..255, so the mass the model puts beyond the data is included.
        const int from = qMax(0, qMin(lowest, int(std::floor(mu - 12.0 * s))));
        const int to = qMin(255, qMax(highest, int(std::ceil(mu + 12.0 * s))));
        for (int v = from; v <= to; ++v) {
            // Bin 0 takes everything below 0.5 and bin 255 everything above 254.5; that is how
            // clipping enters the likelihood.
            const bool bottom = v == 0;
            const bool top = v == 255;
            const double a = (v - 0.5 - mu) / s;
            const double b = (v + 0.5 - mu) / s;
            // Above the middle from the upper tail, so that far bins do not
            // vanish in the difference of two numbers close to 1.
            double p = 0.0;
            if (a > 0.0)
                p = cdf(-a) - (top ? 0.0 : cdf(-b));
            else
                p = (top ? 1.0 : cdf(b)) - (bottom ? 0.0 : cdf(a));
            // Bins of negligible probability are skipped, so p is never a near-zero divisor.
            if (p < 1e-30)
                continue;
            const double fa = bottom ? 0.0 : density(a);
            const double fb = top ? 0.0 : density(b);
            // dm and ds are the derivatives of the bin probability p with respect to mu and s; a
            // clipped edge contributes no density term.
            const double dm = -(fb - fa) / s;
            const double ds = -((top ? 0.0 : b * fb) - (bottom ? 0.0 : a * fa)) / s;
            if (kept(v) && count(v)) {
                const double n = double(count(v));
                gm += n / p * dm;
                gs += n / p * ds;
            }
            // The expected information uses total times the model probability rather than the
            // observed counts, so empty bins still contribute.
            imm += total * dm * dm / p;
            ims += total * dm * ds / p;
            iss += total * ds * ds / p;
        }
        const double det = imm * iss - ims * ims;
        if (!(det > 0.0))
            break;
        // Fisher scoring: the 2 by 2 information matrix inverted against the score.
        double stepM = (iss * gm - ims * gs) / det;
        double stepS = (imm * gs - ims * gm) / det;
        // Halve a step that would take sigma below a fifth of itself.
        while (s + stepS < 0.2 * s) {
            stepM /= 2.0;
            stepS /= 2.0;
        }
        mu += stepM;
        s += stepS;
        if (s < 0.02) {
            s = 0.02;
            break;
        }
        if (std::abs(stepM) < 1e-7 && std::abs(stepS) < 1e-7)
            break;
    }
    fit.level = mu;
    fit.sigma = s;
    const double det = imm * iss - ims * ims;
    // The variance of sigma is the ss entry of the inverse information, imm / det, taken from the
    // last iteration's matrix.
    fit.sigmaVariance = det > 0.0 ? imm / det : std::numeric_limits<double>::infinity();
    return fit;
}

} // namespace

UntouchedNoise NoiseStatistics::untouched(const ChannelHistogram& histogram, const BaselineTrend& trend,
                                          const ChannelBlocks& blocks)
{
    UntouchedNoise noise;
    noise.samples = histogram.samples();
    if (noise.samples == 0)
        return noise;
    noise.highest = histogram.highest();
    noise.atZero = histogram.count(0);
    noise.atFull = histogram.count(255);
    // samples is non-zero here, so lowest and highest are real values, never -1.
    noise.constant = histogram.lowest() == histogram.highest();

    const int median = histogram.median();
    const double robustSigma = 1.4826 * histogram.medianAbsoluteDeviation();
    // Spikes lie further from the median than SpikeSpreads robust sigmas and never within
    // SpikeFloor counts of it, so a channel with a tiny MAD does not count ordinary noise as
    // spikes.
    const double limit = qMax(SpikeSpreads * robustSigma, double(SpikeFloor));
    for (int v = 0; v < 256; ++v)
        if (std::abs(v - median) > limit)
            noise.spikes += histogram.count(v);
    // Spikes are set aside only when rare; otherwise kept() accepts every value and the spikes
    // stay in all figures.
    noise.spikesSetAside = !noise.tooManySpikes();
    auto kept = [&](int v) { return !noise.spikesSetAside || std::abs(v - median) <= limit; };

    double sum = 0.0;
    double sumSquares = 0.0;
    quint64 count = 0;
    bool first = true;
    for (int v = 0; v < 256; ++v) {
        const quint64 n = histogram.count(v);
        if (n == 0 || !kept(v))
            continue;
        count += n;
        sum += double(n) * v;
        sumSquares += double(n) * v * v;
        // minimum and maximum become the first and the last kept value with samples, so the span
        // leaves set-aside spikes out.
        if (first) {
            noise.minimum = v;
            first = false;
        }
        noise.maximum = v;
    }
    // The median is never a spike, so count is at least half the samples.
    const double c = double(count);
    noise.mean = sum / c;
    // The sample standard deviation of the kept values, used only as the fit's starting point.
    const double deviation = count >= 2 ? std::sqrt(qMax(0.0, (sumSquares - sum * sum / c) / (c - 1.0))) : 0.0;

    double variance = 0.0;
    double sigmaVariance = 0.0;
    noise.level = noise.mean;
    // A constant channel, or a single kept sample, has no spread to fit: level stays at the mean,
    // variance at 0, and sigma falls to SigmaFloor.
    if (!noise.constant && count >= 2) {
        const Fit fit = fitRoundedGaussian([&](int v) { return histogram.count(v); }, kept, noise.mean, deviation,
                                           noise.minimum, noise.maximum);
        noise.level = fit.level;
        variance = fit.sigma * fit.sigma;
        sigmaVariance = fit.sigmaVariance;
    }
    // A drifting level spreads the samples of a long step by the line's own
    // spread; that is no noise.
    noise.driftPerSecond = trend.slope();
    if (trend.weight() > 0.0)
        variance -= noise.driftPerSecond * noise.driftPerSecond * trend.timeSpread() / trend.weight();
    noise.standardDeviation = qMax(std::sqrt(qMax(0.0, variance)), UntouchedNoise::SigmaFloor);
    // sigmaRelativeError is 0 when no fit ran, since sigmaVariance then stays 0.
    noise.sigmaRelativeError = std::sqrt(sigmaVariance) / noise.standardDeviation;
    noise.driftError = trend.slopeError(noise.standardDeviation);

    // A finger arriving or leaving steps the level within a few blocks; a
    // block's trimmed mean scatters by BlockSpread sigma, so a step of six
    // sigma is no noise, and bursts of two frames are trimmed away.
    noise.fingerStep = blocks.largestStep();
    const double blockSigma = qMax(blocks.differenceSigma(), UntouchedNoise::SigmaFloor);
    // The step must pass six block sigmas and also 2 counts: with blockSigma at its floor of 1/6,
    // six of them make 1, so the 2-count bound rules.
    noise.fingerSeen = noise.fingerStep > qMax(6.0 * blockSigma, 2.0);
    return noise;
}

ChannelResult NoiseStatistics::evaluate(const QString& name, bool xAxis, const UntouchedNoise& noise,
                                        const BaselineTrend& untouchedTrend, const ChannelBlocks& touched,
                                        double minimumSnr)
{
    ChannelResult result;
    result.name = name;
    result.xAxis = xAxis;
    result.noise = noise;
    // Too few untouched samples give nothing to judge: the verdict is TooFewSamples, and no flag
    // or touch figure is set.
    if (!noise.valid()) {
        result.verdict = ChannelResult::Verdict::TooFewSamples;
        return result;
    }
    const double sigma = noise.standardDeviation;

    // The drift over both steps: the untouched frames of the first and the
    // untouched blocks of the second.
    BaselineTrend both = untouchedTrend;
    both.add(touched.untouchedTrend());
    const double drift = both.slope();
    result.driftPerMinute = 60.0 * drift;
    // Drift is flagged only when it exceeds the per-minute limit and its slope lies more than
    // three standard errors from zero, so a noisy short run does not raise it.
    const bool drifting = std::abs(result.driftPerMinute) > ChannelResult::DriftLimitPerMinute
                          && std::abs(drift) > 3.0 * both.slopeError(sigma);

    const double highest = touched.highestDelta();
    // A negative highestDelta skips all touch figures, leaving touchLevel at -1 and touchSamples
    // at 0.
    if (highest >= 0.0) {
        result.touchPeak = int(std::floor(noise.level + highest));
        // Only blocks at least half-way to the firmest touch count: with a highest delta of 40,
        // the cut is 20.
        const double cut = 0.5 * highest;
        const quint64 blocks = touched.blocks(cut);
        result.touchSamples = blocks * ChannelBlocks::BlockFrames;
        // k counts from below to the low percentile and k90 to the high one; both are rounded up
        // and held at 1 or more where used.
        const quint64 k = quint64(std::ceil(TouchPercentile * double(blocks)));
        const quint64 k90 = quint64(std::ceil((1.0 - TouchPercentile) * double(blocks)));
        const double low = touched.smallestDelta(qMax<quint64>(1, k), cut);
        // The k-th smallest of n blocks lies quantile((k - 0.375) / (n + 0.25))
        // block spreads below their middle (Blom): taken back out.
        const double blockSigma = ChannelBlocks::BlockSpread * sigma;
        // Example: k = 3 of 30 blocks gives p = 2.625 / 30.25, about 0.087, whose quantile is
        // about -1.36, so delta lies some 1.36 block spreads above the observed low block.
        const double expected = quantile((double(qMax<quint64>(1, k)) - 0.375) / (double(blocks) + 0.25));
        result.delta = low - expected * blockSigma;
        result.touchLevel = noise.level + result.delta;
        result.touchLow = noise.level + low;
        result.touchHigh = noise.level + touched.smallestDelta(qMax<quint64>(1, k90), cut);
        // A negative delta gives an SNR of 0 rather than a negative ratio.
        result.snr = qMax(0.0, result.delta) / (6.0 * sigma);
        // The SNR's standard error: sigma's, and the low percentile's over
        // the blocks, with the level it is taken from.
        const double zp = quantile(TouchPercentile);
        // The first term is the large-sample variance of a sample quantile, p(1 - p) / (n
        // f(z_p)^2), scaled by the block spread squared; the second adds sigma squared over 64 for
        // the level.
        const double deltaVariance = blockSigma * blockSigma * TouchPercentile * (1.0 - TouchPercentile)
                                         / (double(blocks) * density(zp) * density(zp))
                                     + sigma * sigma / 64.0;
        // Relative variances add: sigma's own and the delta's. A non-positive delta contributes
        // none, and its SNR is 0 anyway.
        const double relative = noise.sigmaRelativeError * noise.sigmaRelativeError
                                + (result.delta > 0.0 ? deltaVariance / (result.delta * result.delta) : 0.0);
        result.snrError = result.snr * std::sqrt(relative);
    }

    if (noise.atZero > 0)
        result.flags |= ChannelResult::ClippedAtZero;
    if (noise.atFull > 0 || touched.saturatedFrames() > 0)
        result.flags |= ChannelResult::SaturatedAtFull;
    if (noise.fingerSeen)
        result.flags |= ChannelResult::FingerWhileUntouched;
    if (noise.constant)
        result.flags |= ChannelResult::ConstantChannel;
    if (drifting)
        result.flags |= ChannelResult::Drift;

    const double lower = result.snr - ConfidenceZ * result.snrError;
    const double upper = result.snr + ConfidenceZ * result.snrError;
    // Order matters: too many spikes and a finger in the untouched step override everything, then
    // a missing touch. Then Pass needs the lower bound at the minimum or above, and LowSnr needs
    // the upper bound below DecisionMargin times it; anything between is undecided.
    if (!noise.spikesSetAside)
        result.verdict = ChannelResult::Verdict::SpikeRate;
    else if (noise.fingerSeen)
        result.verdict = ChannelResult::Verdict::FingerUntouched;
    else if (!result.touchSeen())
        result.verdict = ChannelResult::Verdict::NoTouch;
    else if (lower >= minimumSnr)
        result.verdict = ChannelResult::Verdict::Pass;
    else if (upper < DecisionMargin * minimumSnr)
        result.verdict = ChannelResult::Verdict::LowSnr;
    else {
        result.verdict = ChannelResult::Verdict::RecordLonger;
        // The error shrinks with the root of the untouched frames; it has to
        // shrink until one of the two bounds is crossed.
        const double room = qMax(result.snr - minimumSnr, DecisionMargin * minimumSnr - result.snr) / ConfidenceZ;
        // A zero room gives a factor of 1e6, so frames reaches the 1e7 cap.
        const double factor = room > 0.0 ? (result.snrError / room) * (result.snrError / room) : 1e6;
        const double frames = qMin(1e7, std::ceil(double(noise.samples) * factor / 100.0) * 100.0);
        // The estimate is at least 100 frames more than already recorded, so it always asks for
        // more.
        result.framesToDecide = quint64(qMax(frames, double(noise.samples) + 100.0));
    }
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
    case ChannelResult::Verdict::RecordLonger:
        return QStringLiteral("record longer: about %1 untouched frames would decide it").arg(result.framesToDecide);
    case ChannelResult::Verdict::FingerUntouched:
        return QStringLiteral("finger seen during the untouched step: measure it again");
    case ChannelResult::Verdict::TooFewSamples:
        break;
    }
    // TooFewSamples breaks out of the switch, so every enumerator is handled and all paths still
    // return.
    return QStringLiteral("too few samples");
}

QString NoiseStatistics::flagsText(const ChannelResult& r)
{
    QStringList flags;
    if (r.hasFlag(ChannelResult::ClippedAtZero))
        flags << QStringLiteral("clipped at 0 (%1 samples)").arg(r.noise.atZero);
    if (r.hasFlag(ChannelResult::SaturatedAtFull))
        flags << QStringLiteral("saturated at 255");
    if (r.hasFlag(ChannelResult::FingerWhileUntouched))
        flags << QStringLiteral("finger while untouched (step of %1)").arg(r.noise.fingerStep, 0, 'f', 1);
    if (r.hasFlag(ChannelResult::ConstantChannel))
        flags << QStringLiteral("constant");
    if (r.hasFlag(ChannelResult::Drift))
        flags << QStringLiteral("drift %1 counts/min").arg(r.driftPerMinute, 0, 'f', 1);
    return flags.join(QStringLiteral(", "));
}

QString NoiseStatistics::percent(double rate)
{
    return QStringLiteral("%1 %").arg(100.0 * rate, 0, 'f', 1);
}

QString NoiseStatistics::snrText(double snr, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Rounds down, so the shown SNR never exceeds the computed one: 4.996 with 2 decimals shows
    // 4.99.
    return QString::number(std::floor(snr * scale) / scale, 'f', decimals);
}

QString NoiseStatistics::spikeRateText(const UntouchedNoise& noise)
{
    if (noise.samples == 0)
        return percent(0.0);
    // Tenths of a percent, rounded up, so any spike shows as at least 0.1 %: 1 spike in 3000
    // samples gives 1 tenth.
    const quint64 tenthsOfPercent = (noise.spikes * 1000 + noise.samples - 1) / noise.samples;
    return QStringLiteral("%1.%2 %").arg(tenthsOfPercent / 10).arg(tenthsOfPercent % 10);
}

QString NoiseStatistics::definitionOfNoise()
{
    return QStringLiteral("Noise sigma: the standard deviation of the untouched noise, fitted to the counts of each "
                          "value (rounding, and clipping at 0 and 255, taken into account; spikes and the baseline "
                          "drift taken out). It does not grow with the length of the recording.");
}

QString NoiseStatistics::definitionOfPeakToPeak()
{
    return QStringLiteral("Noise p-p: 6 x sigma, a fixed basis (the span of the samples themselves grows with the "
                          "number of frames: some 5 sigma over 100, 7 over 3000).");
}

QString NoiseStatistics::definitionOfDelta()
{
    return QStringLiteral("Touch delta: the weakest touch above the untouched level: the 10th percentile of the "
                          "steady 16-frame blocks at least half-way to the channel's firmest block (bursts of a frame "
                          "or two trimmed away), against the level of the untouched blocks around it (drift "
                          "corrected). Touch spread: the blocks' 10th to 90th percentile.");
}

QString NoiseStatistics::definitionOfSnr(double minimumSnr)
{
    return QStringLiteral("SNR = touch delta / (6 x sigma). Pass: at least %1 with %2 % confidence; fail: below "
                          "%3 with %2 % confidence; else record longer (the frames that would decide it are named).")
        .arg(minimumSnr, 0, 'f', 1)
        .arg(ConfidencePercent)
        .arg(DecisionMargin * minimumSnr, 0, 'f', 2);
}

QString NoiseStatistics::definitionOfFlags()
{
    return QStringLiteral("Flags: clipped at 0 (untouched samples at 0), saturated at 255, finger while untouched "
                          "(the level stepped by more than 6 sigma between 16-frame blocks), constant (one value "
                          "all through the untouched step), drift (untouched level moving faster than %1 counts/min "
                          "over both steps).")
        .arg(ChannelResult::DriftLimitPerMinute, 0, 'f', 0);
}
