#pragma once

#include <QVector>

// The report intervals in whole-millisecond bins from 0 to the longest
// interval (at most 100 bins, widened to fit): what the report and the
// quality window both draw.
struct IntervalHistogram
{
    double width = 1;    // of a bin, in ms
    double span = 1;     // the bins cover 0 up to this, in ms
    QVector<int> counts;
    int most = 0;        // the fullest bin's count

    static IntervalHistogram of(const QVector<double>& intervalsMs);
};
