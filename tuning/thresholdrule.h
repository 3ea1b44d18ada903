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
    int release = 0;             // the suggested release level (hysteresis), shown only
    double noiseMargin = 0.0;    // threshold above the untouched level, in that channel's sigma (the least)
    QString noiseChannel;        // the channel with that least margin
    double touchMargin = 0.0;    // threshold below the weakest touch, in that channel's sigma (the least)
    QString touchChannel;
    double releaseMargin = 0.0;  // release above the untouched level, in sigma (the least)
    int bandTop = 0;             // highest untouched sample of the axis, spikes included
    QString bandTopChannel;      // the channel it was seen on
    double weakestTouch = 0.0;   // lowest touched level of the passing channels
    QString weakestChannel;      // the channel with it
    QStringList excluded;        // channels of the axis that did not pass
    // Failing channels whose highest touched level stays below the
    // threshold: set to it, none of the touches seen on them reaches it.
    QStringList belowThreshold;
    QString explanation;         // the rule with this axis' figures
};

// Where to put a touch threshold: the controller applies one threshold to
// every channel of an axis, so each channel has two margins to it, both in
// its own noise sigma: the threshold above its untouched level (every
// channel with a noise figure, failing ones included: any of them would
// give false touches) and below its weakest touch (the passing channels).
// The threshold is the whole count where the smallest of all these margins
// is largest. It is suggested when that margin is at least MinimumMargin
// sigma and the threshold lies above every untouched sample of the axis
// (spikes included). The release level (the controller has no register for
// one; it is shown as a suggestion for firmware that filters its touches) is
// the lowest whole count whose margin above the untouched levels is half the
// threshold's.
class ThresholdRule
{
public:
    static constexpr double MinimumMargin = 3.0;

    static ThresholdSuggestion suggest(const QVector<ChannelResult>& results, bool xAxis);
    static QString ruleText();
};
