/*
 * Paints one of five plots of a QualityResult into the widget, redrawn on each paint event. A
 * Mapping turns data coordinates into pixels inside a plot area. frame draws the box, title, axis
 * labels and end values for that mapping, and polyline draws a thinned path through it. setResult
 * and setPlot only store their argument and request a repaint, so paintEvent always draws the last
 * result held, in the plot chosen last. A plot with nothing to draw shows a unit frame with "no
 * data yet", except the paths plot, which always draws the pad frame.
 */
#include "qualityassistant/qualityplotview.h"

#include "quality/intervalhistogram.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Six colours, picked with k % 6, so a seventh set or line reuses the first colour.
const QColor Colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                          QColor(0x94, 0x67, 0xbd), QColor(0xff, 0x7f, 0x0e), QColor(0x8c, 0x56, 0x4b)};

// Maps [x0, x1] x [y0, y1] into the area; yUp: larger y drawn higher.
struct Mapping
{
    QRectF area;
    double x0, x1, y0, y1;
    bool yUp;

    QPointF at(double x, double y) const
    {
        // A zero or negative span is replaced by 1 to avoid dividing by zero; with x0 = x1 = 2, x
        // = 2 maps to the left edge.
        const double fx = (x - x0) / (x1 - x0 > 0 ? x1 - x0 : 1);
        const double fy = (y - y0) / (y1 - y0 > 0 ? y1 - y0 : 1);
        // With yUp, y0 lands on the bottom edge; otherwise y0 lands on the top, in screen order,
        // as the resting and paths plots use.
        return {area.left() + fx * area.width(), yUp ? area.bottom() - fy * area.height() : area.top() + fy * area.height()};
    }
};

// Draws outside m.area: the title 6 px above, the x label and end values in a 16 px strip below,
// and the rotated y label 22 px to the left. paintEvent's margins leave room for these.
void frame(QPainter& p, const Mapping& m, const QString& title, const QString& xLabel, const QString& yLabel)
{
    p.setPen(Qt::gray);
    p.drawRect(m.area);
    p.setPen(Qt::black);
    p.drawText(QPointF(m.area.left(), m.area.top() - 6), title);
    p.drawText(QRectF(m.area.left(), m.area.bottom() + 2, m.area.width(), 16), Qt::AlignHCenter, xLabel);
    p.drawText(QRectF(m.area.left(), m.area.bottom() + 2, m.area.width(), 16), Qt::AlignLeft, QString::number(m.x0, 'g', 3));
    p.drawText(QRectF(m.area.left(), m.area.bottom() + 2, m.area.width(), 16), Qt::AlignRight, QString::number(m.x1, 'g', 3));
    p.save();
    p.translate(m.area.left() - 22, m.area.center().y());
    p.rotate(-90);
    p.drawText(QRectF(-m.area.height() / 2, -8, m.area.height(), 16), Qt::AlignCenter, yLabel);
    p.restore();
    // The value printed at the top corner is y1 when y grows upward and y0 when it grows downward.
    const double top = m.yUp ? m.y1 : m.y0;
    const double bottom = m.yUp ? m.y0 : m.y1;
    p.drawText(QRectF(0, m.area.top(), m.area.left() - 4, 14), Qt::AlignRight, QString::number(top, 'g', 3));
    p.drawText(QRectF(0, m.area.bottom() - 14, m.area.left() - 4, 14), Qt::AlignRight, QString::number(bottom, 'g', 3));
}

// Fewer than two points draw nothing. Otherwise every step-th point is joined; 10000 points give
// step 2, so about 5000 are drawn, and anything under 8000 points is drawn in full.
void polyline(QPainter& p, const Mapping& m, const QVector<QPointF>& points, const QColor& colour)
{
    if (points.size() < 2)
        return;
    QPainterPath path(m.at(points.first().x(), points.first().y()));
    // A plot a few hundred pixels wide needs no more than a few thousand points.
    const int step = qMax(1, int(points.size() / 4000));
    for (int i = step; i < points.size(); i += step)
        path.lineTo(m.at(points[i].x(), points[i].y()));
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}

QualityPlotView::QualityPlotView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumSize(320, 200);
    // Auto fill with the Base role paints the palette's base colour behind every plot before
    // paintEvent runs.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

void QualityPlotView::setResult(const QualityResult& r)
{
    result = r;
    update();
}

void QualityPlotView::setPlot(Plot plot)
{
    shown = plot;
    update();
}

void QualityPlotView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The margins leave 48 px on the left for the y values and rotated label, 22 px on top for the
    // title and 24 px below for the x labels.
    const QRectF area = QRectF(rect()).adjusted(48, 22, -12, -24);
    const auto noData = [&](const QString& title) {
        frame(p, {area, 0, 1, 0, 1, true}, title, QString(), QString());
        p.drawText(area, Qt::AlignCenter, tr("no data yet"));
    };
    switch (shown) {
    case Plot::Resting: {
        const QString title = tr("Resting finger, centred on its widest pair (mm)");
        if (result.resting.isEmpty())
            return noData(title);
        // Half the side of the view in mm. It starts at 0.05 so a perfectly still finger still
        // gets a range, grows to the largest x or y offset of any point from its set's pair
        // midpoint, and gains a 10% margin.
        double half = 0.05;
        for (const QualityResult::RestingSet& set : qAsConst(result.resting)) {
            const QPointF c = (set.a + set.b) / 2;
            for (const QPointF& q : set.points)
                half = qMax(half, qMax(std::abs(q.x() - c.x()), std::abs(q.y() - c.y())));
        }
        half *= 1.1;
        // Square: the same scale on both axes.
        const double side = qMin(area.width(), area.height());
        // Centred horizontally and aligned to the top, so one mm spans the same pixels on both
        // axes.
        const QRectF square(area.left() + (area.width() - side) / 2, area.top(), side, side);
        const Mapping m{square, -half, half, -half, half, false};
        frame(p, m, title, tr("x"), tr("y"));
        int k = 0;
        for (const QualityResult::RestingSet& set : qAsConst(result.resting)) {
            const QColor colour = Colours[k++ % 6];
            const QPointF c = (set.a + set.b) / 2;
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            // Striding keeps each set to about 3000 dots at most.
            const int step = qMax(1, int(set.points.size() / 3000));
            for (int i = 0; i < set.points.size(); i += step)
                p.drawEllipse(m.at(set.points[i].x() - c.x(), set.points[i].y() - c.y()), 1.2, 1.2);
            // Half the widest pair's distance, in pixels at side / (2 * half) per mm. Pair 0.4 mm
            // apart, half 0.5, side 200 px: 0.2 / 1.0 * 200 = 40 px. The circle therefore passes
            // through both ends of the pair.
            const double r = std::hypot(set.a.x() - set.b.x(), set.a.y() - set.b.y()) / 2 / (2 * half) * side;
            p.setPen(QPen(colour, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(m.at(0, 0), r, r);
        }
        break;
    }
    case Plot::Residuals: {
        const QString title = tr("Residual along each line (mm)");
        if (result.residuals.isEmpty())
            return noData(title);
        // x0 and x1 start at 0, so the x range always includes zero. The y range is symmetric,
        // ±1.1 r, with r at least 0.05 mm, so zero residual sits at mid-height.
        double x0 = 0, x1 = 0, r = 0.05;
        for (const QVector<QPointF>& line : qAsConst(result.residuals))
            for (const QPointF& q : line) {
                x0 = qMin(x0, q.x());
                x1 = qMax(x1, q.x());
                r = qMax(r, std::abs(q.y()));
            }
        const Mapping m{area, x0, x1, -r * 1.1, r * 1.1, true};
        frame(p, m, title, tr("along the line (mm)"), tr("residual (mm)"));
        int k = 0;
        // Taken by value, so sorting by position along the line leaves the stored result
        // untouched; the sort makes the polyline run left to right.
        for (QVector<QPointF> line : result.residuals) {
            std::sort(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
            polyline(p, m, line, Colours[k++ % 6]);
        }
        break;
    }
    case Plot::Intervals: {
        const QString title = tr("Report intervals (ms)");
        if (result.intervalsMs.isEmpty())
            return noData(title);
        const IntervalHistogram h = IntervalHistogram::of(result.intervalsMs);
        // Bins run from 0 to h.span and the tallest count h.most reaches the top of the area.
        const Mapping m{area, 0, h.span, 0, double(h.most), true};
        frame(p, m, title, tr("interval (ms)"), tr("count"));
        p.setPen(Qt::NoPen);
        p.setBrush(Colours[0]);
        for (int b = 0; b < h.counts.size(); ++b)
            if (h.counts[b])
                p.drawRect(QRectF(m.at(b * h.width, h.counts[b]), m.at((b + 1) * h.width, 0)).adjusted(0, 0, -1, 0));
        break;
    }
    case Plot::TwoFingers: {
        const QString title = tr("Two-finger distance (mm) over time (s)");
        if (result.twoFingerDistance.isEmpty())
            return noData(title);
        // Starts at 1 mm so a distance that stays near zero still gets a visible range.
        double y1 = 1;
        for (const QPointF& q : qAsConst(result.twoFingerDistance))
            y1 = qMax(y1, q.y());
        const double x0 = result.twoFingerDistance.first().x();
        // The 0.001 s floor keeps a single sample, or samples all at one time, from collapsing the
        // x range.
        const Mapping m{area, x0, qMax(result.twoFingerDistance.last().x(), x0 + 0.001), 0, y1 * 1.1, true};
        frame(p, m, title, tr("time (s)"), tr("distance (mm)"));
        QVector<QPointF> stretch;
        for (const QPointF& q : qAsConst(result.twoFingerDistance)) {
            // A gap of 1 s or more ends a stretch, so times without two fingers are not bridged by
            // a straight line; samples at 2.0 s and then 3.5 s fall into different stretches. A
            // stretch of one point draws nothing.
            if (!stretch.isEmpty() && q.x() - stretch.last().x() >= 1.0) {
                polyline(p, m, stretch, Colours[0]);
                stretch.clear();
            }
            stretch.append(q);
        }
        polyline(p, m, stretch, Colours[0]);
        // Each merge is circled, 4 px in radius, in the second colour at its time and distance.
        p.setPen(QPen(Colours[1], 2));
        for (const QualityResult::Merge& merge : qAsConst(result.merges))
            p.drawEllipse(m.at(merge.seconds, merge.mm), 4, 4);
        break;
    }
    case Plot::Paths: {
        // Both sides are at least 1 mm. The smaller scale wins, keeping the pad's proportions:
        // area 360 x 214 px and pad 100 x 60 mm give 3.6 and 3.57, so 3.57 px per mm and a 357 x
        // 214 pad at the top left.
        const double w = qMax(1.0, result.widthMm), h = qMax(1.0, result.heightMm);
        // The pad's proportions.
        const double scale = qMin(area.width() / w, area.height() / h);
        const QRectF pad(area.left(), area.top(), w * scale, h * scale);
        const Mapping m{pad, 0, w, 0, h, false};
        frame(p, m, tr("Paths over the pad (mm)"), tr("x (mm)"), tr("y (mm)"));
        int k = 0;
        for (const QVector<QPointF>& path : qAsConst(result.paths))
            polyline(p, m, path, Colours[k++ % 6]);
        break;
    }
    }
}
