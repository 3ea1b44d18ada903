/*
 * Renders a QualityResult as SVG plots, a JSON object and a standalone HTML page, and writes bytes
 * to disk. Each plot builds a Frame over its data's range, opens the SVG with svgOpen, appends
 * shapes mapped through the frame, and closes the element itself. Empty data gives the no-data
 * panel instead, except for the paths plot, which always draws its pad frame. toHtml combines the
 * rows table, all five plots and the limits table. toJson carries the same rows together with
 * merges, ghost times and the limits as QualityLimits::toJson writes them.
 */
#include "quality/qualityreport.h"

#include "quality/intervalhistogram.h"

#include <QJsonArray>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

// Every plot is PlotWidth by PlotHeight pixels with Margin on each side, which leaves a 348 by 188
// drawing area.
constexpr int PlotWidth = 420;
constexpr int PlotHeight = 260;
constexpr int Margin = 36;

// Two decimals, used for SVG coordinates and axis labels.
QString n(double v)
{
    return QString::number(v, 'f', 2);
}

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A plot frame mapping [x0, x1] x [y0, y1] into the SVG's drawing area.
struct Frame
{
    double x0, x1, y0, y1;
    bool flipY = true; // y up, as on a chart; the pad's own y runs down

    // Maps linearly into the drawing area, dividing by 1 when the span is zero or negative. With
    // x0 0 and x1 10, x = 5 lands at 36 + 0.5 × 348 = 210.
    double sx(double x) const { return Margin + (x - x0) / (x1 - x0 > 0 ? x1 - x0 : 1) * (PlotWidth - 2 * Margin); }
    // With flipY, y0 lands at the bottom of the drawing area; without it, y0 is at the top, as pad
    // coordinates run.
    double sy(double y) const
    {
        const double f = (y - y0) / (y1 - y0 > 0 ? y1 - y0 : 1);
        return flipY ? PlotHeight - Margin - f * (PlotHeight - 2 * Margin) : Margin + f * (PlotHeight - 2 * Margin);
    }
};

// Writes the opening svg tag, title, frame and axis end labels, but not the closing tag. Each
// caller appends that after its shapes.
QString svgOpen(const QString& title, const Frame& f, const QString& xLabel, const QString& yLabel)
{
    QString s = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                               "font-family=\"sans-serif\" font-size=\"11\">")
                    .arg(PlotWidth)
                    .arg(PlotHeight);
    s += QStringLiteral("<text x=\"%1\" y=\"14\" font-weight=\"bold\">%2</text>").arg(Margin).arg(escaped(title));
    s += QStringLiteral("<rect x=\"%1\" y=\"%1\" width=\"%2\" height=\"%3\" fill=\"none\" stroke=\"#999\"/>")
             .arg(Margin)
             .arg(PlotWidth - 2 * Margin)
             .arg(PlotHeight - 2 * Margin);
    const double bottom = PlotHeight - Margin;
    s += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text><text x=\"%4\" y=\"%2\" text-anchor=\"end\">%5</text>")
             .arg(Margin).arg(bottom + 14).arg(n(f.x0)).arg(PlotWidth - Margin).arg(n(f.x1));
    s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
             .arg(PlotWidth / 2).arg(bottom + 28).arg(escaped(xLabel));
    // The y-end labels follow flipY, so y0 is printed beside whichever edge sy puts it at.
    s += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text><text x=\"%1\" y=\"%4\" text-anchor=\"end\">%5</text>")
             .arg(Margin - 3).arg(f.flipY ? bottom : Margin + 10).arg(n(f.y0)).arg(f.flipY ? Margin + 10 : bottom).arg(n(f.y1));
    s += QStringLiteral("<text x=\"10\" y=\"%1\" transform=\"rotate(-90 10 %1)\" text-anchor=\"middle\">%2</text>")
             .arg(PlotHeight / 2).arg(escaped(yLabel));
    return s;
}

QString polyline(const QVector<QPointF>& points, const Frame& f, const char* colour, int limit = 4000)
{
    if (points.isEmpty())
        return QString();
    QString s = QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"1\" points=\"").arg(QLatin1String(colour));
    // A long trace is thinned to at most limit points: the plot is a few hundred pixels wide.
    const int step = qMax(1, int(points.size() / limit));
    for (int i = 0; i < points.size(); i += step)
        s += n(f.sx(points[i].x())) + QLatin1Char(',') + n(f.sy(points[i].y())) + QLatin1Char(' ');
    return s + QStringLiteral("\"/>");
}

// Series colours; the plots cycle through them with k % 6.
const char* const Colours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b"};

// Draws a frame over the unit square with a centred message. The fixed range only fills the end
// labels.
QString noData(const QString& title)
{
    Frame f{0, 1, 0, 1};
    return svgOpen(title, f, QString(), QString())
        + QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"middle\">no data</text></svg>").arg(PlotWidth / 2).arg(PlotHeight / 2);
}

}

QString QualityReport::resting(const QualityResult& result)
{
    const QString title = QStringLiteral("Resting finger, centred (mm)");
    if (result.resting.isEmpty())
        return noData(title);
    // Each set about its own widest pair's midpoint, all on one scale.
    double half = 0.05;
    // half starts at 0.05 mm, so a set of identical points still has a visible scale. The frame is
    // square in mm and reaches 10% beyond the farthest point on either axis.
    for (const QualityResult::RestingSet& set : result.resting) {
        const QPointF c = (set.a + set.b) / 2;
        for (const QPointF& p : set.points)
            half = qMax(half, qMax(std::abs(p.x() - c.x()), std::abs(p.y() - c.y())));
    }
    Frame f{-half * 1.1, half * 1.1, -half * 1.1, half * 1.1, false};
    QString s = svgOpen(title, f, QStringLiteral("x"), QStringLiteral("y"));
    int k = 0;
    for (const QualityResult::RestingSet& set : result.resting) {
        const QPointF c = (set.a + set.b) / 2;
        const char* colour = Colours[k++ % 6];
        // Each set is thinned to about 2000 dots by the same integer-step rule as polyline.
        const int step = qMax(1, int(set.points.size() / 2000));
        for (int i = 0; i < set.points.size(); i += step) {
            const QPointF p = set.points[i] - c;
            s += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"1.2\" fill=\"%3\"/>")
                     .arg(n(f.sx(p.x())), n(f.sy(p.y())), QLatin1String(colour));
        }
        // The circle's radius is half the widest pair's distance, and it is centred at that pair's
        // midpoint, so it passes through both points. It is converted to pixels with the
        // horizontal scale.
        const double radius = std::hypot(set.a.x() - set.b.x(), set.a.y() - set.b.y()) / 2;
        const double pixels = radius / (f.x1 - f.x0) * (PlotWidth - 2 * Margin);
        s += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"none\" stroke=\"%4\"/>")
                 .arg(n(f.sx(0)), n(f.sy(0)), n(pixels), QLatin1String(colour));
    }
    return s + QStringLiteral("</svg>");
}

QString QualityReport::residuals(const QualityResult& result)
{
    const QString title = QStringLiteral("Residual along each line (mm)");
    if (result.residuals.isEmpty())
        return noData(title);
    // x starts at 0 both ways so the range always includes the centroid. r starts at 0.05 mm so
    // that flat residuals still get a scale.
    double x0 = 0, x1 = 0, r = 0.05;
    for (const QVector<QPointF>& line : result.residuals)
        for (const QPointF& p : line) {
            x0 = qMin(x0, p.x());
            x1 = qMax(x1, p.x());
            r = qMax(r, std::abs(p.y()));
        }
    Frame f{x0, x1, -r * 1.1, r * 1.1};
    QString s = svgOpen(title, f, QStringLiteral("along the line (mm)"), QStringLiteral("residual (mm)"));
    int k = 0;
    // Each line is copied and sorted by along-line position before drawing, since its points are
    // stored in report order.
    for (QVector<QPointF> line : result.residuals) {
        std::sort(line.begin(), line.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        s += polyline(line, f, Colours[k++ % 6]);
    }
    return s + QStringLiteral("</svg>");
}

QString QualityReport::intervals(const QualityResult& result)
{
    const QString title = QStringLiteral("Report intervals (ms)");
    if (result.intervalsMs.isEmpty())
        return noData(title);
    // Bars start at b × width ms. Each bar is at least one pixel wide and otherwise one pixel
    // narrower than its bin, and empty bins are skipped.
    const IntervalHistogram h = IntervalHistogram::of(result.intervalsMs);
    const QVector<int>& counts = h.counts;
    const double width = h.width;
    Frame f{0, h.span, 0, double(h.most)};
    QString s = svgOpen(title, f, QStringLiteral("interval (ms)"), QStringLiteral("count"));
    for (int b = 0; b < counts.size(); ++b) {
        if (!counts[b])
            continue;
        const double top = f.sy(counts[b]);
        s += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#1f77b4\"/>")
                 .arg(n(f.sx(b * width)), n(top), n(qMax(1.0, f.sx((b + 1) * width) - f.sx(b * width) - 1)),
                      n(f.sy(0) - top));
    }
    return s + QStringLiteral("</svg>");
}

QString QualityReport::twoFingers(const QualityResult& result)
{
    const QString title = QStringLiteral("Two-finger distance (mm) over time (s)");
    if (result.twoFingerDistance.isEmpty())
        return noData(title);
    // Times are in seconds. A single point widens the x range by 1 ms, and the y range reaches at
    // least 1 mm.
    double x0 = result.twoFingerDistance.first().x(), x1 = result.twoFingerDistance.last().x(), y1 = 1;
    for (const QPointF& p : result.twoFingerDistance)
        y1 = qMax(y1, p.y());
    Frame f{x0, qMax(x1, x0 + 0.001), 0, y1 * 1.1};
    QString s = svgOpen(title, f, QStringLiteral("time (s)"), QStringLiteral("distance (mm)"));
    // Stretches apart (a second or more between them) are drawn apart.
    QVector<QPointF> stretch;
    for (const QPointF& p : result.twoFingerDistance) {
        // A gap of one second or more flushes the current stretch as its own polyline. The last
        // stretch is drawn after the loop.
        if (!stretch.isEmpty() && p.x() - stretch.last().x() >= 1.0) {
            s += polyline(stretch, f, Colours[0]);
            stretch.clear();
        }
        stretch.append(p);
    }
    s += polyline(stretch, f, Colours[0]);
    // Merges are circled at their time and distance on the same frame.
    for (const QualityResult::Merge& m : result.merges)
        s += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"4\" fill=\"none\" stroke=\"#d62728\" stroke-width=\"2\"/>")
                 .arg(n(f.sx(m.seconds)), n(f.sy(m.mm)));
    return s + QStringLiteral("</svg>");
}

QString QualityReport::paths(const QualityResult& result)
{
    const QString title = QStringLiteral("Paths over the pad (mm)");
    // The frame is the pad's size in mm, at least 1 each way, with y running down as on the pad.
    // Paths are thinned with a limit of 1000.
    Frame f{0, qMax(1.0, result.widthMm), 0, qMax(1.0, result.heightMm), false};
    QString s = svgOpen(title, f, QStringLiteral("x (mm)"), QStringLiteral("y (mm)"));
    int k = 0;
    for (const QVector<QPointF>& path : result.paths)
        s += polyline(path, f, Colours[k++ % 6], 1000);
    return s + QStringLiteral("</svg>");
}

QJsonObject QualityReport::toJson(const QualityResult& result, const QualityLimits& limits, const Origin& origin)
{
    QJsonArray rows;
    for (const QualityResult::Row& row : result.rows) {
        QJsonObject o{{QStringLiteral("key"), row.key},
                      {QStringLiteral("metric"), row.metric},
                      {QStringLiteral("unit"), row.unit},
                      {QStringLiteral("verdict"), QLatin1String(QualityResult::verdictText(row.verdict))},
                      {QStringLiteral("trials"), row.trials}};
        // value is left out of NoData rows, so a reader of the file cannot take the placeholder
        // for a measurement.
        if (row.verdict != QualityResult::Verdict::NoData)
            o.insert(QStringLiteral("value"), row.value);
        if (!row.limit.isEmpty())
            o.insert(QStringLiteral("limit"), row.limit);
        if (!row.source.isEmpty())
            o.insert(QStringLiteral("source"), row.source);
        if (!row.note.isEmpty())
            o.insert(QStringLiteral("note"), row.note);
        rows.append(o);
    }
    QJsonArray merges;
    for (const QualityResult::Merge& m : result.merges)
        merges.append(QJsonObject{{QStringLiteral("s"), m.seconds}, {QStringLiteral("mm"), m.mm}});
    QJsonArray ghosts;
    for (double s : result.ghostSeconds)
        ghosts.append(s);
    // The limits used are embedded whole, so the file records what every verdict was judged
    // against.
    return {{QStringLiteral("capture"), origin.capture},
            {QStringLiteral("format"), origin.format},
            {QStringLiteral("note"), origin.note},
            {QStringLiteral("size"), QJsonObject{{QStringLiteral("widthMm"), result.widthMm},
                                                 {QStringLiteral("heightMm"), result.heightMm}}},
            {QStringLiteral("seconds"), result.seconds},
            {QStringLiteral("verdict"), QLatin1String(QualityResult::verdictText(result.overall))},
            {QStringLiteral("metrics"), rows},
            {QStringLiteral("merges"), merges},
            {QStringLiteral("ghostTouches"), ghosts},
            {QStringLiteral("limits"), limits.toJson()}};
}

QString QualityReport::toHtml(const QualityResult& result, const QualityLimits& limits, const Origin& origin)
{
    QString h = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Touch quality: %1</title>"
                               "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
                               "td,th{border:1px solid #bbb;padding:3px 8px;text-align:left}"
                               ".pass{color:#2a7d2a}.warn{color:#b8860b}.fail{color:#c00;font-weight:bold}"
                               ".plots svg{margin:6px;border:1px solid #eee}</style></head><body>\n")
                    .arg(escaped(origin.capture));
    // The first word of the verdict text serves as the CSS class of the heading and of each
    // verdict cell. The text is coloured only when that word matches one of the pass, warn and
    // fail styles.
    h += QStringLiteral("<h1>Touch quality: <span class=\"%1\">%2</span></h1>\n")
             .arg(QString::fromLatin1(QualityResult::verdictText(result.overall)).split(QLatin1Char(' ')).first(),
                  QLatin1String(QualityResult::verdictText(result.overall)));
    h += QStringLiteral("<p>Capture: %1 (%2), %3 s; active area %4 x %5 mm.</p>\n")
             .arg(escaped(origin.capture), escaped(origin.format), n(result.seconds), n(result.widthMm), n(result.heightMm));
    if (!origin.note.isEmpty())
        h += QStringLiteral("<p>%1</p>\n").arg(escaped(origin.note));
    h += QStringLiteral("<table><tr><th>metric</th><th>value</th><th>unit</th><th>limit</th><th>verdict</th>"
                        "<th>trials</th><th>note</th></tr>\n");
    for (const QualityResult::Row& row : result.rows) {
        const QString verdict = QString::fromLatin1(QualityResult::verdictText(row.verdict));
        // Values show four significant digits, or a dash for NoData rows.
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td class=\"%5\">%6</td><td>%7</td><td>%8</td></tr>\n")
                 .arg(escaped(row.metric),
                      row.verdict == QualityResult::Verdict::NoData ? QStringLiteral("-") : QString::number(row.value, 'g', 4),
                      escaped(row.unit), escaped(row.limit), verdict.split(QLatin1Char(' ')).first(), verdict)
                 .arg(row.trials)
                 .arg(escaped(row.note));
    }
    h += QStringLiteral("</table>\n<h2>Plots</h2><div class=\"plots\">\n");
    // All plots are inlined as SVG, so the page needs no other files.
    h += resting(result) + residuals(result) + intervals(result) + twoFingers(result) + paths(result);
    h += QStringLiteral("</div>\n<h2>Limits used</h2><table><tr><th>key</th><th>limit</th><th>warn</th><th>unit</th>"
                        "<th>meaning</th><th>source</th></tr>\n");
    // One row per limit entry, in entries() order; warn is blank when none is set.
    for (const QualityLimits::Entry& e : limits.entries())
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td></tr>\n")
                 .arg(e.key, QString::number(e.limit), e.warn >= 0 ? QString::number(e.warn) : QString(), escaped(e.unit),
                      escaped(e.meaning), escaped(e.source));
    h += QStringLiteral("</table>\n</body></html>\n");
    return h;
}

bool QualityReport::write(const QString& path, const QByteArray& content, QString& error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
