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
// samples go into its histogram (fixed memory however long the step).
// Touched: while the user touches each channel in turn, or the whole pad,
// every channel keeps its highest level, taken through a three-sample median
// so that a single spike cannot pass for a touch. The step ends at its time
// or when finishStep() is called. Results can be read at any time; during
// the touched step they show the touches seen so far.
class NoiseMeasurement : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxChannels = 44;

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
    void finishStep();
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

private:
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
    // Touched step: the two previous samples and the highest median of three.
    std::array<quint8, MaxChannels> m_previous1{};
    std::array<quint8, MaxChannels> m_previous2{};
    std::array<int, MaxChannels> m_touchLevel{};
};
