/*
 * Example: a longest interval of 250 ms gives min(251, 100) = 100 bins, span 251 and width 2.51
 * ms.
 */
#include "quality/intervalhistogram.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

IntervalHistogram IntervalHistogram::of(const QVector<double>& intervalsMs)
{
    IntervalHistogram h;
    if (intervalsMs.isEmpty())
        return h;
    const double longest = *std::max_element(intervalsMs.begin(), intervalsMs.end());
    const int bins = qBound(1, int(std::ceil(longest)) + 1, 100);
    h.span = longest + 1;
    h.width = h.span / bins;
    h.counts = QVector<int>(bins, 0);
    for (double v : intervalsMs)
        ++h.counts[qBound(0, int(v / h.width), bins - 1)];
    h.most = *std::max_element(h.counts.begin(), h.counts.end());
    return h;
}
