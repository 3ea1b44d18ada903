#include "tuning/noisemeasurement.h"

#include <algorithm>

#include "tuning/noisestatistics.h"

NoiseMeasurement::NoiseMeasurement(QObject* parent)
    : QObject(parent)
{
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &NoiseMeasurement::stepTimeUp);
    resetTouch();
}

void NoiseMeasurement::setChannelCounts(int xChannels, int yChannels)
{
    xChannels = qBound(0, xChannels, MaxChannels);
    yChannels = qBound(0, yChannels, MaxChannels - xChannels);
    if (xChannels == m_xChannels && yChannels == m_yChannels)
        return;
    m_xChannels = xChannels;
    m_yChannels = yChannels;
    m_stepTimer.stop();
    for (ChannelHistogram& h : m_untouched)
        h.clear();
    resetTouch();
    setStep(Step::Idle);
}

void NoiseMeasurement::startUntouched(int milliseconds)
{
    for (ChannelHistogram& h : m_untouched)
        h.clear();
    resetTouch();
    m_framesInStep = 0;
    m_stepMs = qMax(1, milliseconds);
    m_stepClock.start();
    m_stepTimer.start(m_stepMs);
    setStep(Step::Untouched);
}

bool NoiseMeasurement::startTouched(int milliseconds)
{
    if (m_step != Step::UntouchedDone && m_step != Step::Done)
        return false;
    resetTouch();
    m_framesInStep = 0;
    m_stepMs = qMax(1, milliseconds);
    m_stepClock.start();
    m_stepTimer.start(m_stepMs);
    setStep(Step::Touched);
    return true;
}

bool NoiseMeasurement::canFinishStep() const
{
    return m_step == Step::Touched || (m_step == Step::Untouched && m_framesInStep >= MinimumUntouchedFrames);
}

bool NoiseMeasurement::finishStep()
{
    if (!canFinishStep())
        return false;
    m_stepTimer.stop();
    setStep(m_step == Step::Untouched ? Step::UntouchedDone : Step::Done);
    return true;
}

void NoiseMeasurement::stepTimeUp()
{
    if (finishStep() || m_step != Step::Untouched)
        return;
    // Waiting on for frames might never end (the link gone, the job
    // stopped); the user is told and measures again, for longer.
    const quint64 frames = m_framesInStep;
    for (ChannelHistogram& h : m_untouched)
        h.clear();
    emit untouchedTooShort(frames, m_stepMs);
    setStep(Step::Idle);
}

void NoiseMeasurement::cancel()
{
    m_stepTimer.stop();
    if (m_step == Step::Untouched) {
        for (ChannelHistogram& h : m_untouched)
            h.clear();
        setStep(Step::Idle);
    } else if (m_step == Step::Touched) {
        resetTouch();
        setStep(Step::UntouchedDone);
    }
}

int NoiseMeasurement::remainingMs() const
{
    if (!isRunning())
        return 0;
    return int(qMax<qint64>(0, m_stepMs - m_stepClock.elapsed()));
}

void NoiseMeasurement::selfNormalizedDataSlot(QByteArray frame)
{
    if (!isRunning())
        return;
    const int n = qMin(channelCount(), frame.size());
    const auto* values = reinterpret_cast<const quint8*>(frame.constData());
    ++m_framesInStep;
    if (m_step == Step::Untouched) {
        for (int k = 0; k < n; ++k)
            m_untouched[std::size_t(k)].add(values[k]);
        return;
    }
    for (int k = 0; k < n; ++k) {
        const std::size_t i = std::size_t(k);
        const quint8 a = m_previous2[i];
        const quint8 b = m_previous1[i];
        const quint8 c = values[k];
        if (m_framesInStep >= 3)
            m_touched[i].add(std::max(std::min(a, b), std::min(std::max(a, b), c)));
        m_previous2[i] = b;
        m_previous1[i] = c;
    }
}

QVector<ChannelResult> NoiseMeasurement::results() const
{
    QVector<ChannelResult> list;
    list.reserve(channelCount());
    for (int k = 0; k < channelCount(); ++k) {
        const UntouchedNoise noise = NoiseStatistics::untouched(m_untouched[std::size_t(k)]);
        list << NoiseStatistics::evaluate(channelName(k, m_xChannels), k < m_xChannels, noise,
                                          m_touched[std::size_t(k)], m_minimumSnr);
    }
    return list;
}

ThresholdSuggestion NoiseMeasurement::suggestion(bool xAxis) const
{
    return ThresholdRule::suggest(results(), xAxis);
}

QString NoiseMeasurement::channelName(int index, int xChannels)
{
    return index < xChannels ? QStringLiteral("X%1").arg(index + 1) : QStringLiteral("Y%1").arg(index - xChannels + 1);
}

void NoiseMeasurement::setStep(Step step)
{
    m_step = step;
    emit stepChanged(step);
}

void NoiseMeasurement::resetTouch()
{
    m_previous1.fill(0);
    m_previous2.fill(0);
    for (ChannelHistogram& h : m_touched)
        h.clear();
}
