#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include "tuning/channelresult.h"

// The suggested touch threshold of one axis.
struct ThresholdSuggestion
{
    bool valid = false;
    int threshold = 0;           // the rule's figure; a threshold to write only when valid
    double baseline = 0.0;       // highest untouched mean of the axis
    double smallestDelta = 0.0;  // smallest touch delta of the passing channels
    QString limitingChannel;     // the channel with that delta
    int bandTop = 0;             // highest untouched sample of the axis, spikes included
    QString bandTopChannel;      // the channel it was seen on
    double weakestTouch = 0.0;   // lowest touched level of the passing channels
    QString weakestChannel;      // the channel with it
    QStringList excluded;        // channels of the axis that failed
    // Failing channels whose highest touched level stays below the
    // threshold: set to it, none of the touches seen on them reaches it.
    QStringList belowThreshold;
    QString explanation;         // the rule with this axis' figures
};

// Where to put a touch threshold: in the safe zone between the untouched
// band and the weakest touch,
//
//     threshold = highest untouched mean + Fraction x smallest touch delta
//
// taken over the channels that pass. The controller applies one threshold to
// every channel of an axis, so it is suggested only when it lies above the
// highest untouched sample of every channel of the axis (spikes and failing
// channels included: any of them would be a false touch) and below the
// touched level of every passing channel. The figures in the explanation are
// the ones compared, rounded as shown (tenths), so that each of its
// sentences holds for the numbers written beside it.
class ThresholdRule
{
public:
    static constexpr double Fraction = 0.5;

    static ThresholdSuggestion suggest(const QVector<ChannelResult>& results, bool xAxis);
    static QString ruleText();
};
