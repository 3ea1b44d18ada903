/*
 * Drives the two-step run as a small state machine. Each start function resets its accumulators,
 * arms a single-shot timer and moves to Untouched or Touched. Frames arriving while a step runs
 * are stamped and fed to every channel. finishStep, called directly or by the timer, records the
 * step's frames and rate. The end of the untouched step freezes each channel's noise and re-arms
 * the blocks against it; results() judges channels against that frozen noise or, before it exists,
 * against noise computed live.
 */
#include "tuning/noisemeasurement.h"

#include <algorithm>

#include "tuning/noisestatistics.h"

NoiseMeasurement::NoiseMeasurement(QObject* parent)
    : QObject(parent)
{
    m_stepTimer.setSingleShot(true);
    connect(&m_stepTimer, &QTimer::timeout, this, &NoiseMeasurement::stepTimeUp);
    m_clock.start();
    resetUntouched();
}

void NoiseMeasurement::setChannelCounts(int xChannels, int yChannels)
{
    xChannels = qBound(0, xChannels, MaxChannels);
    // Y gets only what X leaves of MaxChannels: for 40 and 10, Y becomes 4.
    yChannels = qBound(0, yChannels, MaxChannels - xChannels);
    if (xChannels == m_xChannels && yChannels == m_yChannels)
        return;
    m_xChannels = xChannels;
    m_yChannels = yChannels;
    m_stepTimer.stop();
    resetUntouched();
    setStep(Step::Idle);
}

void NoiseMeasurement::startUntouched(int milliseconds)
{
    // Earlier untouched data and the fixed noise are dropped; m_originUs goes back to -1, so the
    // first frame sets the time origin for the drift.
    resetUntouched();
    m_framesInStep = 0;
    m_stepMs = qMax(1, milliseconds);
    m_stepClock.start();
    m_stepTimer.start(m_stepMs);
    setStep(Step::Untouched);
}

bool NoiseMeasurement::startTouched(int milliseconds)
{
    // The touch is judged against the fixed untouched noise. So it needs UntouchedDone, or Done to
    // repeat the touched step against the same noise.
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
    // A touched step may end with any number of frames, even none.
    return m_step == Step::Touched || (m_step == Step::Untouched && m_framesInStep >= MinimumUntouchedFrames);
}

bool NoiseMeasurement::finishStep()
{
    if (!canFinishStep())
        return false;
    m_stepTimer.stop();
    if (m_step == Step::Untouched) {
        m_untouchedFrames = m_framesInStep;
        m_untouchedRate = rate(m_stepFirstUs, m_stepLastUs, m_framesInStep);
        // fixNoise freezes the untouched noise, then puts every channel's blocks into touched mode
        // against it.
        fixNoise();
        setStep(Step::UntouchedDone);
    } else {
        m_touchedFrames = m_framesInStep;
        m_touchedRate = rate(m_stepFirstUs, m_stepLastUs, m_framesInStep);
        setStep(Step::Done);
    }
    return true;
}

void NoiseMeasurement::stepTimeUp()
{
    // finishStep fails only for an untouched step short of frames or for a step no longer running;
    // only the former goes on below.
    if (finishStep() || m_step != Step::Untouched)
        return;
    // Waiting on for frames might never end (the link gone, the job
    // stopped); the user is told and measures again, for longer.
    const quint64 frames = m_framesInStep;
    resetUntouched();
    emit untouchedTooShort(frames, m_stepMs);
    setStep(Step::Idle);
}

void NoiseMeasurement::cancel()
{
    m_stepTimer.stop();
    // Cancelling the untouched step discards it; cancelling the touched step drops only the
    // touches and keeps the fixed noise, so the touched step can start again.
    if (m_step == Step::Untouched) {
        resetUntouched();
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
    addFrame(frame, m_clock.nsecsElapsed() / 1000);
}

void NoiseMeasurement::addFrame(const QByteArray& frame, qint64 microseconds)
{
    if (!isRunning())
        return;
    // A short frame feeds only the channels it carries; bytes beyond the configured channels are
    // ignored.
    const int n = qMin(channelCount(), frame.size());
    const auto* values = reinterpret_cast<const quint8*>(frame.constData());
    // The time origin is the first untouched frame; touched frames keep it, so their seconds
    // continue on the same axis.
    if (m_step == Step::Untouched && m_originUs < 0)
        m_originUs = microseconds;
    if (m_framesInStep == 0)
        m_stepFirstUs = microseconds;
    m_stepLastUs = microseconds;
    ++m_framesInStep;
    const double seconds = double(microseconds - m_originUs) / 1e6;
    if (m_step == Step::Untouched) {
        for (int k = 0; k < n; ++k) {
            const std::size_t i = std::size_t(k);
            m_untouched[i].add(values[k]);
            m_trend[i].add(seconds, values[k]);
            m_blocks[i].add(values[k], seconds);
        }
        return;
    }
    // In the touched step only the blocks take frames; the histogram and drift line stay as the
    // untouched step left them.
    for (int k = 0; k < n; ++k)
        m_blocks[std::size_t(k)].add(values[k], seconds);
}

UntouchedNoise NoiseMeasurement::noiseOf(int channel) const
{
    const std::size_t i = std::size_t(channel);
    // Before the untouched step ends, the noise is recomputed on every call from the live
    // accumulators.
    if (m_noiseFixed)
        return m_noise[i];
    return NoiseStatistics::untouched(m_untouched[i], m_trend[i], m_blocks[i]);
}

QVector<ChannelResult> NoiseMeasurement::results() const
{
    QVector<ChannelResult> list;
    list.reserve(channelCount());
    for (int k = 0; k < channelCount(); ++k) {
        const std::size_t i = std::size_t(k);
        const UntouchedNoise noise = noiseOf(k);
        if (m_noiseFixed) {
            list << NoiseStatistics::evaluate(channelName(k, m_xChannels), k < m_xChannels, noise, m_trend[i],
                                              m_blocks[i], m_minimumSnr);
        } else {
            // No touched step yet: nothing of the blocks is a touch.
            ChannelBlocks none;
            none.startTouched(noise);
            list << NoiseStatistics::evaluate(channelName(k, m_xChannels), k < m_xChannels, noise, m_trend[i], none,
                                              m_minimumSnr);
        }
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

double NoiseMeasurement::rate(qint64 firstUs, qint64 lastUs, quint64 frames) const
{
    if (frames < 2 || lastUs <= firstUs)
        return 0.0;
    // Frames minus one intervals over the span: 101 frames over 1 s give 100 frames per second.
    return double(frames - 1) * 1e6 / double(lastUs - firstUs);
}

void NoiseMeasurement::fixNoise()
{
    for (int k = 0; k < MaxChannels; ++k) {
        const std::size_t i = std::size_t(k);
        m_noise[i] = NoiseStatistics::untouched(m_untouched[i], m_trend[i], m_blocks[i]);
    }
    m_noiseFixed = true;
    // m_noiseFixed must be set before resetTouch, which does nothing until then.
    resetTouch();
}

void NoiseMeasurement::resetUntouched()
{
    for (ChannelHistogram& h : m_untouched)
        h.clear();
    for (BaselineTrend& t : m_trend)
        t.clear();
    for (ChannelBlocks& b : m_blocks)
        b.startUntouched();
    m_noiseFixed = false;
    m_originUs = -1;
    m_untouchedFrames = 0;
    m_untouchedRate = 0.0;
    m_touchedFrames = 0;
    m_touchedRate = 0.0;
}

void NoiseMeasurement::resetTouch()
{
    // The blocks of the untouched step are kept in its noise figures.
    if (!m_noiseFixed)
        return;
    for (int k = 0; k < MaxChannels; ++k)
        m_blocks[std::size_t(k)].startTouched(m_noise[std::size_t(k)]);
    m_touchedFrames = 0;
    m_touchedRate = 0.0;
}
