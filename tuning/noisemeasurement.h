#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <array>

#include "tuning/baselinetrend.h"
#include "tuning/channelblocks.h"
#include "tuning/channelhistogram.h"
#include "tuning/channelresult.h"
#include "tuning/thresholdrule.h"

// The two-step noise and signal-to-noise run, fed with the per-channel
// normalized signal frames (one byte per channel, X channels first).
//
// Untouched: for a set time with no finger on the pad, every channel's
// samples go into its histogram, its drift line and its 16-frame blocks
// (fixed memory however long the step). A noise figure needs
// MinimumUntouchedFrames: before that the step does not finish, and a step
// whose time runs out with fewer ends unmeasured (untouchedTooShort, back to
// Idle). Its end fixes each channel's noise and untouched level.
// Touched: while the user touches each channel in turn, or the whole pad,
// every channel's frames go into 16-frame blocks judged against that level
// (ChannelBlocks), from which the weakest touch is taken. The step ends at
// its time or when finishStep() is called. Results can be read at any time;
// during the touched step they show the touches seen so far.
// Frames are stamped on arrival with a monotonic clock (or by the caller,
// addFrame()); the stamps give each step's frame rate and the drift.
class NoiseMeasurement : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxChannels = 44;
    static constexpr quint64 MinimumUntouchedFrames = UntouchedNoise::MinimumSamples;

    enum class Step { Idle, Untouched, UntouchedDone, Touched, Done };
    Q_ENUM(Step)

    explicit NoiseMeasurement(QObject* parent = nullptr);

    // A change of the channel counts invalidates what was measured.
    void setChannelCounts(int xChannels, int yChannels);
    int xChannels() const { return m_xChannels; }
    int yChannels() const { return m_yChannels; }
    void setMinimumSnr(double minimumSnr) { m_minimumSnr = minimumSnr; }
    double minimumSnr() const { return m_minimumSnr; }

    // Starting the untouched step discards any earlier result; the touched
    // step needs a finished untouched step.
    void startUntouched(int milliseconds);
    bool startTouched(int milliseconds);
    // False, and the step goes on, while the untouched step has fewer than
    // MinimumUntouchedFrames.
    bool finishStep();
    bool canFinishStep() const;
    void cancel();

    Step step() const { return m_step; }
    bool isRunning() const { return m_step == Step::Untouched || m_step == Step::Touched; }
    int remainingMs() const;
    quint64 framesInStep() const { return m_framesInStep; }
    // Frames and frames per second of each step as recorded (0: not yet).
    quint64 untouchedFrames() const { return m_untouchedFrames; }
    double untouchedRate() const { return m_untouchedRate; }
    quint64 touchedFrames() const { return m_touchedFrames; }
    double touchedRate() const { return m_touchedRate; }

    // A frame stamped by the caller (microseconds of a monotonic clock).
    void addFrame(const QByteArray& frame, qint64 microseconds);

    QVector<ChannelResult> results() const;
    ThresholdSuggestion suggestion(bool xAxis) const;
    static QString channelName(int index, int xChannels);

public slots:
    void selfNormalizedDataSlot(QByteArray frame);

signals:
    void stepChanged(NoiseMeasurement::Step step);
    // The untouched step's time ran out with too few frames for a noise
    // figure; the step is discarded (stepChanged(Idle) follows).
    void untouchedTooShort(quint64 frames, int milliseconds);

private:
    void stepTimeUp();
    void setStep(Step step);
    void resetTouch();
    void resetUntouched();
    void fixNoise();
    UntouchedNoise noiseOf(int channel) const;
    double rate(qint64 firstUs, qint64 lastUs, quint64 frames) const;
    int channelCount() const { return m_xChannels + m_yChannels; }

    int m_xChannels = 9;
    int m_yChannels = 6;
    double m_minimumSnr = 5.0;
    Step m_step = Step::Idle;
    quint64 m_framesInStep = 0;
    int m_stepMs = 0;
    QElapsedTimer m_stepClock;
    QTimer m_stepTimer;
    QElapsedTimer m_clock;       // the slot's stamps
    qint64 m_originUs = -1;      // first frame of the untouched step
    qint64 m_stepFirstUs = 0;
    qint64 m_stepLastUs = 0;
    quint64 m_untouchedFrames = 0;
    double m_untouchedRate = 0.0;
    quint64 m_touchedFrames = 0;
    double m_touchedRate = 0.0;
    std::array<ChannelHistogram, MaxChannels> m_untouched;
    std::array<BaselineTrend, MaxChannels> m_trend;
    // Fixed at the end of the untouched step.
    bool m_noiseFixed = false;
    std::array<UntouchedNoise, MaxChannels> m_noise;
    std::array<ChannelBlocks, MaxChannels> m_blocks;
};
