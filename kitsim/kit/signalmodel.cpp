#include "kitsim/kit/signalmodel.h"

#include <QByteArray>
#include <QList>
#include <QtDebug>

#include <cmath>

namespace kitsim {

namespace {

// splitmix64's finaliser: every input bit reaches every output bit, so
// neighbouring milliseconds and channels give unrelated numbers.
quint64 mix(quint64 x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Uniform in (0, 1), never 0, so that the logarithm below is finite.
double uniform(quint64 h)
{
    return (double(h >> 11) + 0.5) * (1.0 / 9007199254740992.0); // 2^53
}

bool finiteAtLeastZero(double v)
{
    return std::isfinite(v) && v >= 0.0;
}

// A non-negative number from the environment; unset keeps the default, a
// malformed value is said and keeps it too.
double numberFromEnvironment(const char* name, double fallback)
{
    const QByteArray v = qgetenv(name).trimmed();
    if (v.isEmpty())
        return fallback;
    bool ok = false;
    const double value = v.toDouble(&ok);
    if (ok && finiteAtLeastZero(value))
        return value;
    qWarning("kitsim: %s=%s is not a number of 0 or more; using %g", name, v.constData(), fallback);
    return fallback;
}

// KITSIM_WEAK_CHANNEL: "index:gain" or "none".
void weakChannelFromEnvironment(int* index, double* gain)
{
    const QByteArray v = qgetenv("KITSIM_WEAK_CHANNEL").trimmed();
    if (v.isEmpty())
        return;
    if (v.toLower() == "none") {
        *index = -1;
        return;
    }
    const QList<QByteArray> parts = v.split(':');
    bool indexOk = false;
    bool gainOk = false;
    const int i = parts.size() == 2 ? parts.at(0).trimmed().toInt(&indexOk) : 0;
    const double g = parts.size() == 2 ? parts.at(1).trimmed().toDouble(&gainOk) : 0.0;
    if (indexOk && gainOk && i >= -1 && finiteAtLeastZero(g)) {
        *index = i;
        *gain = g;
        return;
    }
    qWarning("kitsim: KITSIM_WEAK_CHANNEL=%s is neither \"index:gain\" nor \"none\"; using %d:%g", v.constData(),
             *index, *gain);
}

}

SignalModel::SignalModel()
{
    restoreDefaults();
}

void SignalModel::restoreDefaults()
{
    level = DefaultUntouchedLevel;
    noiseSeed = DefaultSeed;
    setSigma(numberFromEnvironment("KITSIM_NOISE", DefaultSigma));
    setSpikeRate(numberFromEnvironment("KITSIM_SPIKES", DefaultSpikeRate));
    weakIndex = DefaultWeakChannel;
    weakChannelGain = DefaultWeakGain;
    weakChannelFromEnvironment(&weakIndex, &weakChannelGain);
}

void SignalModel::setSigma(double sigma)
{
    // Wider than a signal byte's range means nothing, and keeps the counts
    // well inside an int.
    noiseSigma = finiteAtLeastZero(sigma) ? qMin(sigma, MaxSigma) : 0.0;
}

void SignalModel::setSpikeRate(double perSecondPerChannel)
{
    spikesPerSecond = finiteAtLeastZero(perSecondPerChannel) ? perSecondPerChannel : 0.0;
}

void SignalModel::setWeakChannel(int index, double gain)
{
    weakIndex = index < 0 ? -1 : index;
    weakChannelGain = finiteAtLeastZero(gain) ? gain : 0.0;
}

void SignalModel::setUntouchedLevel(int counts)
{
    level = qBound(0, counts, 255);
}

double SignalModel::gain(int channel) const
{
    return channel == weakIndex ? weakChannelGain : 1.0;
}

int SignalModel::touchDelta(double bump, int channel) const
{
    // Truncated, so that a whole threshold is reached exactly when the
    // unrounded signal reaches it.
    return int(qBound(0.0, bump * gain(channel), 255.0));
}

int SignalModel::noise(qint64 t, int channel) const
{
    if (noiseSigma <= 0.0 && spikesPerSecond <= 0.0)
        return 0;
    const quint64 key = mix(mix(mix(noiseSeed) ^ quint64(t)) ^ quint64(quint32(channel)));
    int counts = 0;
    if (noiseSigma > 0.0) {
        // Box-Muller: one normal deviate from two uniform numbers.
        const double u1 = uniform(mix(key ^ 1));
        const double u2 = uniform(mix(key ^ 2));
        const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
        counts = int(std::floor(z * noiseSigma + 0.5));
    }
    if (spikesPerSecond > 0.0 && uniform(mix(key ^ 3)) < spikesPerSecond / 1000.0)
        counts += SpikeCounts;
    return counts;
}

int SignalModel::signal(double bump, qint64 t, int channel) const
{
    return qBound(0, level + touchDelta(bump, channel) + noise(t, channel), 255);
}

int SignalModel::filteredSignal(double bump, int channel) const
{
    return qBound(0, level + touchDelta(bump, channel), 255);
}

}
