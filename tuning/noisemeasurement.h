#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <array>

#include "tuning/channelhistogram.h"
#include "tuning/channelresult.h"
#include "tuning/thresholdrule.h"

// The two-step noise and signal-to-noise run, fed with the per-channel
// normalized signal frames (one byte per channel, X channels first).
//
// Untouched: for a set time with no finger on the pad, every channel's
// samples go into its histogram (fixed memory however long the step). A
// noise figure needs MinimumUntouchedFrames: before that the step does not
// finish, and a step whose time runs out with fewer ends unmeasured
// (untouchedTooShort, back to Idle).
// Touched: while the user touches each channel in turn, or the whole pad,
// every channel's three-sample medians (a single spike is no touch) go into
// a second histogram, from which the touched level is taken. The step ends
// at its time or when finishStep() is called. Results can be read at any
// time; during the touched step they show the touches seen so far.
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
    int channelCount() const { return m_xChannels + m_yChannels; }

    int m_xChannels = 9;
    int m_yChannels = 6;
    double m_minimumSnr = 5.0;
    Step m_step = Step::Idle;
    quint64 m_framesInStep = 0;
    int m_stepMs = 0;
    QElapsedTimer m_stepClock;
    QTimer m_stepTimer;
    std::array<ChannelHistogram, MaxChannels> m_untouched;
    // Touched step: the two previous samples and the medians of three.
    std::array<quint8, MaxChannels> m_previous1{};
    std::array<quint8, MaxChannels> m_previous2{};
    std::array<ChannelHistogram, MaxChannels> m_touched;
};
