#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include "tuning/channelresult.h"
#include "tuning/thresholdrule.h"

// The measurement result as CSV: one line per channel, then the minimum
// SNR, the suggested thresholds with the figures behind them, and the rule.
class TuningReport
{
public:
    static QByteArray csv(const QVector<ChannelResult>& results, const ThresholdSuggestion& x,
                          const ThresholdSuggestion& y, double minimumSnr);
};
