/*
 * Finishes the weighted least-squares drift line from its five running sums. Merging two trends
 * adds their sums, so the result matches adding all of their samples to one trend.
 */
#include "tuning/baselinetrend.h"

#include <cmath>
#include <limits>

void BaselineTrend::add(const BaselineTrend& other)
{
    w += other.w;
    st += other.st;
    stt += other.stt;
    sv += other.sv;
    stv += other.stv;
}

double BaselineTrend::timeSpread() const
{
    if (w <= 0.0)
        return 0.0;
    // Rounding can leave this a little below zero when all times are equal, so it is clamped to 0.
    const double spread = stt - st * st / w;
    return spread > 0.0 ? spread : 0.0;
}

double BaselineTrend::slope() const
{
    const double spread = timeSpread();
    // Times that hardly spread (frames stamped in the same microsecond)
    // say nothing about a drift.
    if (spread <= 1e-12 * (stt > 1.0 ? stt : 1.0))
        return 0.0;
    return (stv - st * sv / w) / spread;
}

double BaselineTrend::slopeError(double sigma) const
{
    const double spread = timeSpread();
    if (spread <= 0.0)
        return std::numeric_limits<double>::infinity();
    return sigma / std::sqrt(spread);
}
