#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "tuning/channelresult.h"

// The suggested touch threshold of one axis.
struct ThresholdSuggestion
{
    bool valid = false;
    int threshold = 0;
    double baseline = 0.0;       // highest untouched mean of the axis
    double smallestDelta = 0.0;  // smallest touch delta of the passing channels
    QString limitingChannel;     // the channel with that delta
    int bandTop = 0;             // highest untouched sample of the axis, spikes aside
    int weakestTouch = 0;        // lowest touch level of the passing channels
    QStringList excluded;        // channels of the axis that failed
    QString explanation;         // the rule with this axis' figures, one line
};

// Where to put a touch threshold: in the middle of the safe zone between
// the untouched band and the weakest touch,
//
//     threshold = highest untouched mean + Fraction x smallest touch delta
//
// taken over the channels that pass. A channel passes only with a signal to
// noise ratio of at least the minimum (5 by default), so its delta is at
// least five noise widths; half of it leaves the threshold at least two
// noise widths above the untouched band and two below that touch. Failing
// channels are left out and named: no threshold can serve them safely.
class ThresholdRule
{
public:
    static constexpr double Fraction = 0.5;

    static ThresholdSuggestion suggest(const QVector<ChannelResult>& results, bool xAxis);
    static QString ruleText();
};
