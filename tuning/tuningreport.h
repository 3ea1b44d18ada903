#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "tuning/channelresult.h"
#include "tuning/thresholdrule.h"

// Frames and frame rate of each step, as recorded.
struct RecordedSteps
{
    quint64 untouchedFrames = 0;
    double untouchedRate = 0.0;
    quint64 touchedFrames = 0;
    double touchedRate = 0.0;
};

// The measurement result as CSV: the header line names each figure with its
// basis, one line per channel, then the minimum SNR, the frames and rate of
// each step, the suggested thresholds with the figures behind them, the rule
// and the definitions of the figures.
class TuningReport
{
public:
    static QByteArray csv(const QVector<ChannelResult>& results, const ThresholdSuggestion& x,
                          const ThresholdSuggestion& y, double minimumSnr, const RecordedSteps& steps = {});
};
