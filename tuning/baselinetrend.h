#pragma once

// A least-squares line through a channel's untouched samples over time:
// how fast its untouched level drifts. Samples may carry a weight (a block
// mean of 16 frames counts as 16 frames), so that the frames of the
// untouched step and the untouched stretches of the touched step add up.
// Fixed memory: five running sums.
class BaselineTrend
{
public:
    void clear() { *this = BaselineTrend(); }
    void add(double seconds, double value, double weight = 1.0)
    {
        w += weight;
        st += weight * seconds;
        stt += weight * seconds * seconds;
        sv += weight * value;
        stv += weight * seconds * value;
    }
    void add(const BaselineTrend& other);

    double weight() const { return w; }
    // Weighted spread of the times, sum of w (t - mean t)^2.
    double timeSpread() const;
    // Counts per second; 0 while the times do not spread.
    double slope() const;
    // Standard error of the slope for samples of noise sigma (per unit weight).
    double slopeError(double sigma) const;

private:
    double w = 0.0;
    double st = 0.0;
    double stt = 0.0;
    double sv = 0.0;
    double stv = 0.0;
};
