/*
 * Turns a time-ordered list of touch samples into judged metric rows, plot data and an overall
 * verdict. Samples are first grouped into reports by equal time and cut into per-slot strokes.
 * Alongside, it records the moments both slots are down and the changes between one and two
 * fingers down. Strokes are then split into resting and moving ones, and each group feeds its own
 * metrics. Every metric becomes a row through Judge, which reads its limit from QualityLimits. The
 * overall verdict is taken from those rows last, so every row must be appended before that loop
 * runs.
 */
#include "quality/qualityanalysis.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

using Verdict = QualityResult::Verdict;

// One finger slot's run from touch-down to its lift, or to the end of the capture. t, p and u are
// parallel, with one entry per report. A stroke is never empty, because it is created on a down
// sample that is appended at once, which is what lets startMs and endMs read first and last.
struct Stroke
{
    int slot = 0;
    QVector<double> t;  // ms
    QVector<QPointF> p; // mm
    QVector<QPointF> u; // controller units
    // Set only when an up sample closes the stroke. A stroke still down when the capture ends
    // stays false, so the brevity rule for ghosts never applies to it.
    bool lifted = false;

    double startMs() const { return t.first(); }
    double endMs() const { return t.last(); }
};

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Takes its argument by value because nth_element reorders it. For an even size the lower middle
// is the largest of the partitioned first half: for {4, 1, 3, 2}, mid is 2 and v[2] is 3. The
// lower half then holds {1, 2}, so the result is (2 + 3) / 2 = 2.5. Returns 0 for an empty vector.
double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0.0;
    const int mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    const double upper = v[mid];
    if (v.size() % 2)
        return upper;
    return (*std::max_element(v.begin(), v.begin() + mid) + upper) / 2.0;
}

// Twice the signed area of the triangle o, a, b. It is positive when o→a→b turns counter-clockwise
// in the usual axes, and zero when the three points are collinear.
double cross(const QPointF& o, const QPointF& a, const QPointF& b)
{
    return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// The widest pair of a point set: it lies on the convex hull (monotone
// chain), whose few points are then compared pairwise.
void widestPair(QVector<QPointF> points, QPointF& a, QPointF& b, double& width)
{
    std::sort(points.begin(), points.end(), [](const QPointF& l, const QPointF& r) {
        return l.x() < r.x() || (l.x() == r.x() && l.y() < r.y());
    });
    // The hull vector has room for both chains, and k counts the hull points kept so far. A point
    // that makes no left turn with the last two pops them, so collinear points are dropped.
    QVector<QPointF> hull(2 * points.size());
    int k = 0;
    for (int i = 0; i < points.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    // The upper chain may pop back only to lower, so the lower chain's points stay. The last point
    // pushed repeats the first, and the resize below removes it; a single input point still leaves
    // one hull point.
    for (int i = points.size() - 2, lower = k + 1; i >= 0; --i) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(qMax(1, k - 1));
    width = 0.0;
    a = b = hull.first();
    // The pairwise search runs over the hull only. The widest pair and its distance come back
    // through a, b and width; with a one-point hull both ends are that point and width is 0.
    for (int i = 0; i < hull.size(); ++i)
        for (int j = i + 1; j < hull.size(); ++j) {
            const double d = distance(hull[i], hull[j]);
            if (d > width) {
                width = d;
                a = hull[i];
                b = hull[j];
            }
        }
}

// Sample standard deviation, dividing by n − 1. It gives 0 for fewer than two values.
double standardDeviation(const QVector<double>& v)
{
    if (v.size() < 2)
        return 0.0;
    double mean = 0.0;
    for (double x : v)
        mean += x;
    mean /= v.size();
    double sum = 0.0;
    for (double x : v)
        sum += (x - mean) * (x - mean);
    return std::sqrt(sum / (v.size() - 1));
}

// Formats to four significant digits, for limits, notes and the late-interval label.
QString number(double v)
{
    return QString::number(v, 'g', 4);
}

// Builds one result row per metric from the limit entry of the same key. entry() is dereferenced
// as is, so every key passed to atMost or atLeast must be one the QualityLimits defaults define.
struct Judge
{
    const QualityLimits& limits;

    // A limit that value must not exceed.
    QualityResult::Row atMost(const QString& key, const QString& metric, double value, int trials) const
    {
        // With no trials the row is NoData whatever the value. Above the limit it is Warn while a
        // warn bound (>= 0) is set and the value does not exceed it, otherwise Fail. With
        // jitterMm's 0.5 limit and 1.0 warn, 0.4 passes, 0.7 warns and 1.2 fails.
        const QualityLimits::Entry* e = limits.entry(key);
        QualityResult::Row row{key, metric, value, e->unit, QStringLiteral("<= %1").arg(number(e->limit)),
                               Verdict::Pass, trials, e->source, QString()};
        if (e->warn >= 0)
            row.limit += QStringLiteral(" (warn to %1)").arg(number(e->warn));
        if (trials == 0)
            row.verdict = Verdict::NoData;
        else if (value > e->limit)
            row.verdict = e->warn >= 0 && value <= e->warn ? Verdict::Warn : Verdict::Fail;
        return row;
    }
    // The lower-bound counterpart of atMost, with no warning band. Zero trials give NoData, a
    // value at or above the limit passes, and anything below it fails.
    QualityResult::Row atLeast(const QString& key, const QString& metric, double value, int trials) const
    {
        const QualityLimits::Entry* e = limits.entry(key);
        return {key, metric, value, e->unit, QStringLiteral(">= %1").arg(number(e->limit)),
                trials == 0 ? Verdict::NoData : (value >= e->limit ? Verdict::Pass : Verdict::Fail), trials,
                e->source, QString()};
    }
    // A figure reported without a limit. Its verdict is Info, or NoData with no trials, so it
    // never makes the capture pass or fail.
    static QualityResult::Row info(const QString& key, const QString& metric, double value, const QString& unit,
                                   int trials)
    {
        return {key, metric, value, unit, QString(), trials == 0 ? Verdict::NoData : Verdict::Info, trials, QString(),
                QString()};
    }
};

}

QualityResult QualityAnalysis::analyse(const TouchSamples& samples, const PadGeometry& pad,
                                       const QualityLimits& limits, const QVector<QuietStretch>& quiet)
{
    QualityResult result;
    result.widthMm = pad.widthMm;
    result.heightMm = pad.heightMm;
    // The capture's length is the last sample's time, since sample times run from the capture's
    // start.
    if (!samples.isEmpty())
        result.seconds = samples.last().ms / 1000.0;
    // Scale factors from controller units to millimetres per axis. p holds the scaled points and u
    // the raw ones, which edge reach uses.
    const double kx = pad.mmPerX();
    const double ky = pad.mmPerY();

    // Strokes, and the times at which both fingers are down.
    QVector<Stroke> strokes;
    // Index into strokes of each slot's open stroke, or -1 while that slot is up.
    int open[2] = {-1, -1};
    QVector<QPointF> twoDown; // (ms, mm)
    // A change between exactly one and exactly two fingers down. A report in which both fingers
    // land together, or both lift together, makes no Change.
    struct Change
    {
        double ms;
        int stayingStroke;  // the finger still down (merge) or already down (split)
        int otherStroke;    // the finger that lifted (merge) or came down (split)
        double mm;          // their distance at that moment
    };
    QVector<Change> lifts;  // two down, then one
    QVector<Change> arrivals;
    // Distance and strokes of the last report with both fingers down. A lift is measured at this
    // separation, because by the time it is seen one finger has already gone.
    double lastTwoMm = -1.0;
    int lastTwoStrokes[2] = {-1, -1};
    // i advances only in the inner loop, which consumes every sample sharing the current time, so
    // each pass handles one report.
    for (int i = 0; i < samples.size();) {
        // One report: the samples with the same time.
        const double ms = samples[i].ms;
        // The open state before the report, kept to tell whether this report is the one that
        // brought the second finger down.
        const bool wasTwo = open[0] >= 0 && open[1] >= 0;
        const int openBefore[2] = {open[0], open[1]};
        for (; i < samples.size() && samples[i].ms == ms; ++i) {
            const TouchSample& s = samples[i];
            // Only slots 0 and 1 are tracked; samples of any other slot are skipped.
            if (s.slot < 0 || s.slot > 1)
                continue;
            int& current = open[s.slot];
            // An up sample closes the slot's stroke. An up for a slot that is already up changes
            // nothing.
            if (!s.down) {
                if (current >= 0)
                    strokes[current].lifted = true;
                current = -1;
                continue;
            }
            // A down sample on an up slot starts a new stroke, so a lift followed by a re-touch on
            // the same slot gives two strokes.
            if (current < 0) {
                current = strokes.size();
                strokes.append(Stroke{s.slot, {}, {}, {}, false});
            }
            Stroke& stroke = strokes[current];
            stroke.t.append(s.ms);
            stroke.p.append(QPointF(s.x * kx, s.y * ky));
            stroke.u.append(QPointF(s.x, s.y));
        }
        const bool isTwo = open[0] >= 0 && open[1] >= 0;
        // Each report with both fingers down adds one (time, distance) point. The distance uses
        // each slot's latest point, which may come from an earlier report when only one slot
        // reported.
        if (isTwo) {
            const QPointF a = strokes[open[0]].p.last();
            const QPointF b = strokes[open[1]].p.last();
            lastTwoMm = distance(a, b);
            lastTwoStrokes[0] = open[0];
            lastTwoStrokes[1] = open[1];
            twoDown.append(QPointF(ms, lastTwoMm));
            // An arrival: exactly one finger was down before and both are down now. The finger
            // already down is the staying one and the other is the newcomer.
            if (!wasTwo && (openBefore[0] >= 0) != (openBefore[1] >= 0)) {
                const int staying = openBefore[0] >= 0 ? openBefore[0] : openBefore[1];
                arrivals.append({ms, staying, staying == open[0] ? open[1] : open[0], lastTwoMm});
            }
        } else if (wasTwo && (open[0] >= 0) != (open[1] >= 0)) {
            // A lift: both fingers were down and exactly one remains. The gone stroke comes from
            // lastTwoStrokes, since open no longer holds it, and the distance is the last one
            // measured with both down.
            const int staying = open[0] >= 0 ? open[0] : open[1];
            const int gone = staying == lastTwoStrokes[0] ? lastTwoStrokes[1] : lastTwoStrokes[0];
            lifts.append({ms, staying, gone, lastTwoMm});
        }
    }

    // Classification settings. value() gives 0 for a key it does not know.
    const double settle = limits.value(QStringLiteral("settleMs"));
    const double margin = limits.value(QStringLiteral("liftMarginMs"));
    const double stationaryMm = limits.value(QStringLiteral("stationaryMm"));
    const double movingMm = limits.value(QStringLiteral("movingMm"));
    const double ghostMs = limits.value(QStringLiteral("ghostMs"));
    // Origin for the times in the result, which are reported in seconds from it.
    const double t0 = 0.0; // sample times run from the start of the capture
    Judge judge{limits};

    // Ghost touches: a touch too brief for a finger, or any touch-down in a
    // stretch in which nobody touched.
    int ghosts = 0;
    // Example with ghostMs 60: a stroke lifted 40 ms after it began is a ghost. So is any stroke,
    // however long, that starts inside a quiet stretch, both ends included. The time recorded is
    // the stroke's start.
    for (const Stroke& s : strokes) {
        bool ghost = s.endMs() - s.startMs() < ghostMs && s.lifted;
        for (const QuietStretch& q : quiet)
            ghost = ghost || (s.startMs() >= q.fromMs && s.startMs() <= q.toMs);
        if (ghost) {
            ++ghosts;
            result.ghostSeconds.append((s.startMs() - t0) / 1000.0);
        }
    }

    // Resting fingers.
    double jitter = 0.0;
    double sigmaX = 0.0;
    double sigmaY = 0.0;
    int restingTrials = 0;
    QVector<int> moving;
    // Every stroke's path is kept for the paths plot. A stroke whose first and last points are
    // movingMm or more apart goes to the moving list and takes no part in jitter.
    for (int n = 0; n < strokes.size(); ++n) {
        const Stroke& s = strokes[n];
        result.paths.append(s.p);
        if (distance(s.p.first(), s.p.last()) >= movingMm) {
            moving.append(n);
            continue;
        }
        // The counted window runs from settle after touch-down to margin before the lift. With the
        // defaults, a stroke from 1000 ms to 3000 ms counts points from 1500 ms to 2800 ms, and a
        // stroke shorter than 700 ms counts none.
        const double from = s.startMs() + settle;
        const double to = s.endMs() - margin;
        QVector<QPointF> points;
        QVector<double> xs, ys;
        for (int i = 0; i < s.t.size(); ++i)
            if (s.t[i] >= from && s.t[i] <= to) {
                points.append(s.p[i]);
                xs.append(s.p[i].x());
                ys.append(s.p[i].y());
            }
        // A width and a standard deviation need at least two counted points.
        if (points.size() < 2)
            continue;
        QPointF a, b;
        double width = 0.0;
        widestPair(points, a, b, width);
        // A stroke that is neither moving nor still within stationaryMm belongs to neither group
        // and is not measured.
        if (width > stationaryMm)
            continue;
        ++restingTrials;
        // Each figure is the worst over all resting strokes, and each resting stroke counts as one
        // trial.
        jitter = qMax(jitter, width);
        sigmaX = qMax(sigmaX, standardDeviation(xs));
        sigmaY = qMax(sigmaY, standardDeviation(ys));
        result.resting.append({points, a, b});
    }
    result.rows.append(judge.atMost(QStringLiteral("jitterMm"), QStringLiteral("stationary jitter"), jitter, restingTrials));
    result.rows.append(Judge::info(QStringLiteral("sigmaXMm"), QStringLiteral("jitter sigma x"), sigmaX, QStringLiteral("mm"), restingTrials));
    result.rows.append(Judge::info(QStringLiteral("sigmaYMm"), QStringLiteral("jitter sigma y"), sigmaY, QStringLiteral("mm"), restingTrials));

    // Moving strokes: the line fit, reversed steps, steps of the slow ones,
    // the report rate, the edges.
    const double trim = limits.value(QStringLiteral("trimPct")) / 100.0;
    const double slow = limits.value(QStringLiteral("slowMmPerS"));
    const double backTolerance = limits.value(QStringLiteral("reversedToleranceMm"));
    double worstResidual = 0.0;
    double worstRms = 0.0;
    int lineTrials = 0;
    int reversed = 0;
    double largestStep = 0.0;
    double worstRatio = 0.0;
    int slowTrials = 0;
    double reports = 0.0;
    double movingMs = 0.0;
    double maxInterval = 0.0;
    int overInterval = 0;
    // The interval the one-finger rate limit allows: 1000 / 125 Hz = 8 ms with the default. Each
    // longer interval counts as late.
    const double nominalInterval = 1000.0 / limits.value(QStringLiteral("reportRateOneHz"));
    // Bounds in controller units, started inverted so that the first moving point sets each of
    // them.
    double lowX = pad.xRange, highX = 0.0, lowY = pad.yRange, highY = 0.0;
    bool tried[4] = {false, false, false, false}; // left, right, top, bottom
    for (int n : qAsConst(moving)) {
        const Stroke& s = strokes[n];
        const int count = s.p.size();
        // Reports left out at each end. With 25 reports and trimPct 10, cut is floor(2.5) = 2, and
        // the fit uses indices 2 to 22, which is 21 reports.
        const int cut = int(std::floor(count * trim));
        const int first = cut;
        const int last = count - cut; // exclusive
        // A line fit needs at least three reports after trimming. Shorter strokes still count for
        // steps, rate and edges below.
        if (last - first >= 3) {
            // Total least squares: the line through the centroid along the
            // principal axis of the points' covariance.
            double cx = 0.0, cy = 0.0;
            for (int i = first; i < last; ++i) {
                cx += s.p[i].x();
                cy += s.p[i].y();
            }
            cx /= last - first;
            cy /= last - first;
            double sxx = 0.0, syy = 0.0, sxy = 0.0;
            for (int i = first; i < last; ++i) {
                const double dx = s.p[i].x() - cx;
                const double dy = s.p[i].y() - cy;
                sxx += dx * dx;
                syy += dy * dy;
                sxy += dx * dy;
            }
            // The principal axis angle. For points along y = x, sxx = syy = sxy, so atan2(2 sxy,
            // 0) is 90 degrees and the angle is 45 degrees.
            const double angle = 0.5 * std::atan2(2.0 * sxy, sxx - syy);
            const double ux = std::cos(angle), uy = std::sin(angle);
            double sum = 0.0, most = 0.0;
            QVector<QPointF> residual;
            for (int i = first; i < last; ++i) {
                const double dx = s.p[i].x() - cx;
                const double dy = s.p[i].y() - cy;
                // r is the signed perpendicular distance from the fitted line. The stored point
                // pairs the along-line position (x) with r (y) for the residual plot.
                const double r = -dx * uy + dy * ux;
                sum += r * r;
                most = qMax(most, std::abs(r));
                residual.append(QPointF(dx * ux + dy * uy, r));
            }
            // Worst maximum and worst RMS are tracked separately, so they can come from different
            // strokes.
            worstResidual = qMax(worstResidual, most);
            worstRms = qMax(worstRms, std::sqrt(sum / (last - first)));
            result.residuals.append(residual);
            ++lineTrials;

            // Reversed steps, along the stroke's direction, over the same
            // trimmed reports (a finger rolls back a little as it lands and lifts).
            const QPointF direction = s.p[last - 1] - s.p[first];
            const double length = std::hypot(direction.x(), direction.y());
            // A stroke whose trimmed ends coincide has no direction, and its steps are not judged.
            if (length > 0) {
                for (int i = first + 1; i < last; ++i) {
                    const QPointF step = s.p[i] - s.p[i - 1];
                    if ((step.x() * direction.x() + step.y() * direction.y()) / length < -backTolerance)
                        ++reversed;
                }
            }
        }

        QVector<double> steps, speeds;
        // Steps, speeds and intervals use every report, untrimmed. A zero interval gives a step
        // but no speed, and it is still recorded as an interval.
        for (int i = 1; i < count; ++i) {
            const double d = distance(s.p[i], s.p[i - 1]);
            const double dt = s.t[i] - s.t[i - 1];
            steps.append(d);
            if (dt > 0)
                speeds.append(d / dt * 1000.0);
            result.intervalsMs.append(dt);
            maxInterval = qMax(maxInterval, dt);
            if (dt > nominalInterval)
                ++overInterval;
        }
        // The rate is intervals, not reports, over the time they span: 126 reports over 1000 ms
        // make 125 intervals, which is 125 Hz.
        reports += count - 1;
        movingMs += s.endMs() - s.startMs();
        // steps[i - 1] is the step into report i, so this keeps exactly the steps between the
        // trimmed reports first and last − 1.
        const QVector<double> trimmedSteps = first + 1 < last ? steps.mid(first, last - first - 1) : QVector<double>();
        // Steps are judged only on slow strokes, by median speed over all reports. Example: steps
        // of 0.2, 0.2, 0.3 and 0.6 mm give a largest of 0.6, a median of 0.25 and a ratio of 2.4.
        if (!trimmedSteps.isEmpty() && median(speeds) <= slow) {
            const double largest = *std::max_element(trimmedSteps.begin(), trimmedSteps.end());
            const double middle = median(trimmedSteps);
            largestStep = qMax(largestStep, largest);
            // A zero median step gives no ratio rather than a division by zero.
            if (middle > 0)
                worstRatio = qMax(worstRatio, largest / middle);
            ++slowTrials;
        }

        // Bounds reached by any moving stroke, in controller units.
        for (const QPointF& u : s.u) {
            lowX = qMin(lowX, u.x());
            highX = qMax(highX, u.x());
            lowY = qMin(lowY, u.y());
            highY = qMax(highY, u.y());
        }
        // A stroke off an edge begins or ends near it.
        for (const QPointF& end : {s.u.first(), s.u.last()}) {
            // Near means within 10% of the axis range, in controller units.
            tried[0] = tried[0] || end.x() <= 0.1 * pad.xRange;
            tried[1] = tried[1] || end.x() >= 0.9 * pad.xRange;
            tried[2] = tried[2] || end.y() <= 0.1 * pad.yRange;
            tried[3] = tried[3] || end.y() >= 0.9 * pad.yRange;
        }
    }
    result.rows.append(judge.atMost(QStringLiteral("linearityMm"), QStringLiteral("linearity (max residual)"), worstResidual, lineTrials));
    result.rows.append(Judge::info(QStringLiteral("linearityRmsMm"), QStringLiteral("linearity (RMS residual)"), worstRms, QStringLiteral("mm"), lineTrials));
    result.rows.append(judge.atMost(QStringLiteral("reversedSteps"), QStringLiteral("reversed motion"), reversed, lineTrials));
    result.rows.append(judge.atMost(QStringLiteral("stepMm"), QStringLiteral("largest step"), largestStep, slowTrials));
    result.rows.append(judge.atMost(QStringLiteral("gapRatio"), QStringLiteral("gap ratio"), worstRatio, slowTrials));
    // Rate rows count each moving stroke as a trial, or none when the moving strokes span no time.
    const int rateTrials = movingMs > 0 ? moving.size() : 0;
    result.rows.append(judge.atLeast(QStringLiteral("reportRateOneHz"), QStringLiteral("report rate"),
                                     movingMs > 0 ? reports / movingMs * 1000.0 : 0.0, rateTrials));
    result.rows.append(Judge::info(QStringLiteral("maxIntervalMs"), QStringLiteral("longest report interval"), maxInterval, QStringLiteral("ms"), rateTrials));
    result.rows.append(Judge::info(QStringLiteral("lateIntervalsPct"),
                                   QStringLiteral("intervals over %1 ms").arg(number(nominalInterval)),
                                   reports > 0 ? overInterval * 100.0 / reports : 0.0, QStringLiteral("%"), rateTrials));

    // Edges: the shortfall of each edge that a stroke went for.
    const double shortfall[4] = {lowX / pad.xRange * 100.0, (pad.xRange - highX) / pad.xRange * 100.0,
                                 lowY / pad.yRange * 100.0, (pad.yRange - highY) / pad.yRange * 100.0};
    const char* const edgeNames[4] = {"left", "right", "top", "bottom"};
    double worstEdge = 0.0;
    int edges = 0;
    QStringList edgeNotes;
    // Shortfall is a percentage of the axis range: with xRange 1000 and a lowest x of 5, the left
    // shortfall is 0.5 %. Edges no stroke went for are left out, and if no edge was tried the row
    // is NoData.
    for (int e = 0; e < 4; ++e) {
        if (!tried[e])
            continue;
        ++edges;
        worstEdge = qMax(worstEdge, shortfall[e]);
        edgeNotes << QStringLiteral("%1 %2 %").arg(QLatin1String(edgeNames[e]), number(shortfall[e]));
    }
    QualityResult::Row edgeRow = judge.atMost(QStringLiteral("edgeShortfallPct"), QStringLiteral("edge reach (shortfall)"), worstEdge, edges);
    edgeRow.note = edgeNotes.join(QStringLiteral(", "));
    result.rows.append(edgeRow);

    // Two fingers: the rate while both are down, merges and splits.
    double twoReports = 0.0, twoMs = 0.0;
    // Rate over the both-down reports. Each gap under a second adds one interval and its time, so
    // the pauses between stretches do not lower the rate.
    for (int i = 1; i < twoDown.size(); ++i) {
        const double dt = twoDown[i].x() - twoDown[i - 1].x();
        // Reports of one stretch of both fingers down; a longer pause is
        // another stretch.
        if (dt < 1000.0) {
            twoReports += 1;
            twoMs += dt;
        }
    }
    for (const QPointF& p : qAsConst(twoDown))
        result.twoFingerDistance.append(QPointF((p.x() - t0) / 1000.0, p.y()));
    // A stretch starts at the first point and again after each gap of a second or more.
    int twoStretches = 0;
    for (int i = 0; i < twoDown.size(); ++i)
        if (i == 0 || twoDown[i].x() - twoDown[i - 1].x() >= 1000.0)
            ++twoStretches;
    result.rows.append(judge.atLeast(QStringLiteral("reportRateTwoHz"), QStringLiteral("two-finger report rate"),
                                     twoMs > 0 ? twoReports / twoMs * 1000.0 : 0.0, twoMs > 0 ? twoStretches : 0));

    const double watch = limits.value(QStringLiteral("mergeWatchMm"));
    // One of two close fingers lifting while the other stays down (longer
    // than a ghost) is the two read as one: a merge.
    double worstMerge = 0.0;
    // Example with the defaults: a finger lifting 20 mm from the other, which then stays down 100
    // ms more, is a merge. At 35 mm, or if the other finger lifts within 60 ms, it is not.
    for (const Change& c : qAsConst(lifts)) {
        const Stroke& staying = strokes[c.stayingStroke];
        if (c.mm < watch && staying.endMs() - c.ms >= ghostMs) {
            result.merges.append({(c.ms - t0) / 1000.0, c.mm});
            worstMerge = qMax(worstMerge, c.mm);
        }
    }
    int splits = 0;
    // A split is the mirror case: a finger landing closer than watch to one that had already been
    // down for ghostMs or longer.
    for (const Change& c : qAsConst(arrivals))
        if (c.mm < watch && c.ms - strokes[c.stayingStroke].startMs() >= ghostMs)
            ++splits;
    double closest = 0.0;
    // Smallest distance seen with both fingers down, or 0 when they were never down together.
    if (!twoDown.isEmpty())
        closest = std::min_element(twoDown.begin(), twoDown.end(), [](const QPointF& a, const QPointF& b) {
                      return a.y() < b.y();
                  })->y();
    // Judged on the worst merge distance against mergeMm, with one trial per two-finger stretch.
    // No merges give a worst of 0, which passes whenever there was a stretch.
    QualityResult::Row separation = judge.atMost(QStringLiteral("mergeMm"), QStringLiteral("two-finger merge distance"),
                                                 worstMerge, twoStretches);
    separation.note = QStringLiteral("%1 merges, %2 splits; closest still two %3 mm")
                          .arg(result.merges.size())
                          .arg(splits)
                          .arg(number(closest));
    result.rows.append(separation);
    result.rows.append(Judge::info(QStringLiteral("closestTwoMm"), QStringLiteral("closest two fingers stayed two"), closest, QStringLiteral("mm"), twoStretches));

    // Ghost touches are judged on every capture that has samples. Its trials show the number of
    // quiet stretches, at least 1.
    QualityResult::Row ghostRow = judge.atMost(QStringLiteral("ghostTouches"), QStringLiteral("ghost touches"), ghosts, 1);
    QStringList at;
    for (double s : qAsConst(result.ghostSeconds))
        at << QStringLiteral("%1 s").arg(number(s));
    ghostRow.note = at.join(QStringLiteral(", "));
    ghostRow.trials = qMax(1, quiet.size());
    if (samples.isEmpty())
        ghostRow.verdict = Verdict::NoData;
    result.rows.append(ghostRow);

    // The capture fails on any failed metric; it passes when at least one
    // metric was measured and none failed.
    bool measured = false;
    bool failed = false;
    for (const QualityResult::Row& row : qAsConst(result.rows)) {
        if (row.verdict == Verdict::Fail)
            failed = true;
        // The ghost row is left out of measured. A capture whose only judged row is ghost touches
        // is therefore NoData, unless a ghost made it fail.
        if (row.verdict == Verdict::Pass || row.verdict == Verdict::Warn || row.verdict == Verdict::Fail)
            measured = measured || row.key != QLatin1String("ghostTouches");
    }
    result.overall = failed ? Verdict::Fail : (measured ? Verdict::Pass : Verdict::NoData);
    return result;
}
