/*
 * Keeps a rolling history of per-channel byte values and draws it as two stacked charts, X
 * channels above Y channels, each with a legend, a value scale and a dashed touch-threshold line,
 * and a shared time axis underneath. Frames arrive through selfNormalizedDataSlot, are stamped
 * with the view's own clock and appended to m_live; repaints go through RepaintThrottle and are
 * not requested while paused. Pausing copies m_live into m_frozen, and painting reads whatever
 * shownHistory() returns. Each paint sorts the window's frames into one min/max column per device
 * pixel, then draws each channel straight into an RGB32 image. Hovering shows a readout box for
 * the column under the mouse.
 */
#include "tuningassistant/signalhistoryview.h"

#include "visual/repaintthrottle.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// setWindowSeconds clamps to this, so the chart spans 1 to 60 seconds.
const int MaxWindowSeconds = 60;
// Columns further apart than this are not joined: a gap that long means the
// job stopped or the link was gone, and a line across it would invent data.
const qint64 MaxJoinGapUs = 500000;

// Every paint clears the widget and both chart images to this colour, which is why the view can
// declare its paint events opaque.
const QColor Background(255, 255, 255);
const QRgb GridRgb = qRgb(232, 232, 232);
const QColor FrameColour(170, 170, 170);
const QColor TextColour(60, 60, 60);
const QColor HiddenColour(190, 190, 190);
// The touch view draws the X threshold dark red and the Y threshold purple.
const QColor ThresholdColour[2] = {QColor(Qt::darkRed), QColor(128, 0, 128)};

// Distinct on white, and none of them a threshold colour: the first ten are
// a well-known qualitative set, the rest darker shades of other hues.
const QRgb Palette[] = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
    0x393b79, 0x637939, 0xbd9e39, 0xad494a, 0x7b4173, 0x3182bd, 0x31a354, 0xe6550d, 0x636363, 0x5254a3,
    0x8ca252, 0xd6616b,
};
// channelColour wraps around at this count, so the colour repeats for an in-group index of
// PaletteSize or more.
const int PaletteSize = int(sizeof(Palette) / sizeof(Palette[0]));

// Pixel row of a value in a chart of the given height: 255 at the top row,
// 0 at the bottom row.
inline int rowOf(int value, int height)
{
    // The result is integer-truncated. With height 101, value 255 maps to row 0, value 0 maps to
    // row 100, and value 128 maps to 127 * 100 / 255 = 49.
    return (255 - value) * (height - 1) / 255;
}

// Writes directly into 32-bit pixels, with stride counted in QRgb units. The rows may be given in
// either order, and both end rows are painted.
inline void fillColumn(QRgb *bits, int stride, int x, int y0, int y1, QRgb colour)
{
    if (y0 > y1)
        std::swap(y0, y1);
    // size_t stops the row offset from overflowing int on large images.
    QRgb *p = bits + size_t(y0) * size_t(stride) + x;
    for (int y = y0; y <= y1; ++y, p += stride)
        *p = colour;
}

// One channel's trace into a chart image, one device pixel per column: the
// column's min..max span, joined to the previous non-empty column by a line
// between the nearest ends of the two spans (drawn as vertical runs, so
// every column of the join is connected).
void drawTrace(QImage &image, const MinMaxDecimation &d, int channel, QRgb colour, int maxJoinColumns)
{
    const int height = image.height();
    // bytesPerLine can be wider than width times four, so rows are stepped by this stride and not
    // by the image width.
    const int stride = image.bytesPerLine() / int(sizeof(QRgb));
    QRgb *bits = reinterpret_cast<QRgb *>(image.bits());
    // The column count is capped at the image width, so the trace never writes past the right
    // edge.
    const int columns = qMin(d.columns(), image.width());
    int prevColumn = -1;
    int prevLo = 0;
    int prevHi = 0;
    for (int x = 0; x < columns; ++x) {
        if (d.isEmpty(x, channel))
            continue;
        const int lo = d.minimum(x, channel);
        const int hi = d.maximum(x, channel);
        // Columns that are too far apart are left unjoined. The gap then shows as blank space
        // instead of a made-up line across it.
        if (prevColumn >= 0 && x - prevColumn <= maxJoinColumns) {
            int from; // end of the previous span nearest to this one
            int to;   // end of this span nearest to the previous one
            // Example: the previous span is 100..120 and this span is 140..150. The line then runs
            // from 120 to 140, the closest ends of the two spans.
            if (lo > prevHi) {
                from = prevHi;
                to = lo;
            } else if (hi < prevLo) {
                from = prevLo;
                to = hi;
            } else {
                // When the spans overlap, the join is flat at the higher of the two lows, so
                // nothing is drawn beyond what the spans already cover.
                from = to = qMax(lo, prevLo);
            }
            const int yFrom = rowOf(from, height);
            const int yTo = rowOf(to, height);
            const int steps = x - prevColumn;
            int yPrev = yFrom;
            // Each column in between gets a vertical run from the previous step's row to its own
            // row, so steep joins leave no gaps. With steps 2, yFrom 10 and yTo 20, the first
            // column in between gets rows 10..15 and column x gets 15..20.
            for (int k = 1; k <= steps; ++k) {
                const int y = yFrom + (yTo - yFrom) * k / steps;
                fillColumn(bits, stride, prevColumn + k, yPrev, y, colour);
                yPrev = y;
            }
        }
        // Row of hi comes first because higher values sit on smaller rows.
        fillColumn(bits, stride, x, rowOf(hi, height), rowOf(lo, height), colour);
        prevColumn = x;
        prevLo = lo;
        prevHi = hi;
    }
}

QString groupTitle(SignalHistoryView::Group group)
{
    return group == SignalHistoryView::XGroup ? QStringLiteral("X channels") : QStringLiteral("Y channels");
}

QString secondsAgoText(double seconds)
{
    // Anything under 5 ms would round to zero, so it is shown without a minus sign.
    if (seconds < 0.005)
        return QStringLiteral("0.00 s");
    return QStringLiteral("-%1 s").arg(seconds, 0, 'f', 2);
}

const int LegendSwatch = 14;
const int LegendGap = 4;
const int LegendSpacing = 10;

} // namespace

// m_frozen is given m_live's capacity so that setPaused can copy the live history into it.
SignalHistoryView::SignalHistoryView(QWidget *parent)
    : QWidget(parent)
    , m_frozen(m_live.capacity())
    , m_throttle(new RepaintThrottle(this))
{
    // Frame times are measured from this moment, in microseconds.
    m_clock.start();
    // Mouse tracking makes move events arrive without a button pressed, which the hover readout
    // relies on.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SignalHistoryView::setChannelCounts(int xChannels, int yChannels)
{
    // Y gets only the room X leaves. The two counts together never go over
    // SignalHistory::MaxChannels.
    xChannels = qBound(0, xChannels, int(SignalHistory::MaxChannels));
    yChannels = qBound(0, yChannels, int(SignalHistory::MaxChannels) - xChannels);
    if (xChannels == m_xChannels && yChannels == m_yChannels)
        return;
    m_xChannels = xChannels;
    m_yChannels = yChannels;
    // A new channel layout makes the stored frames meaningless, so both histories are dropped. The
    // hidden masks are kept as they are.
    m_live.clear();
    m_frozen.clear();
    update();
}

void SignalHistoryView::setTouchThresholds(int x, int y)
{
    m_thresholdX = qBound(0, x, 255);
    m_thresholdY = qBound(0, y, 255);
    update();
}

void SignalHistoryView::setChannelVisible(int index, bool visible)
{
    if (index < 0 || index >= m_xChannels + m_yChannels)
        return;
    // Visibility is stored as one hidden bit per channel, indexed within its group. A clear bit
    // means shown, so a fresh view shows every channel.
    quint64 &hidden = index < m_xChannels ? m_hiddenX : m_hiddenY;
    const quint64 bit = quint64(1) << (index < m_xChannels ? index : index - m_xChannels);
    const quint64 before = hidden;
    // Repaints only when a bit actually changes, so setting the same state again costs nothing.
    hidden = visible ? hidden & ~bit : hidden | bit;
    if (hidden != before)
        update();
}

bool SignalHistoryView::isChannelVisible(int index) const
{
    // Out-of-range indices report as hidden.
    if (index < 0 || index >= m_xChannels + m_yChannels)
        return false;
    return index < m_xChannels ? visibleInGroup(XGroup, index) : visibleInGroup(YGroup, index - m_xChannels);
}

bool SignalHistoryView::visibleInGroup(Group group, int indexInGroup) const
{
    const quint64 hidden = group == XGroup ? m_hiddenX : m_hiddenY;
    return !(hidden & (quint64(1) << indexInGroup));
}

void SignalHistoryView::setPaused(bool paused)
{
    // Ignoring a repeated value also ends the loop in which the panel's button calls this and
    // pausedChanged updates the button again.
    if (paused == m_paused)
        return;
    // The snapshot is taken at the moment of pausing. Later frames keep going into m_live and show
    // up again on resume.
    if (paused)
        m_frozen.copyFrom(m_live);
    m_paused = paused;
    update();
    emit pausedChanged(paused);
}

void SignalHistoryView::setWindowSeconds(int seconds)
{
    // Example: 0 becomes 1 s and 90 becomes 60 s. The value is stored in microseconds to match the
    // frame times.
    m_windowUs = qint64(qBound(1, seconds, MaxWindowSeconds)) * 1000000;
    update();
}

void SignalHistoryView::clear()
{
    m_live.clear();
    m_frozen.clear();
    update();
}

void SignalHistoryView::appendFrame(qint64 timeUs, const quint8 *values, int count)
{
    // Frames are recorded even while paused. Only the repaint request is skipped, so the paused
    // picture stays still.
    m_live.append(timeUs, values, count);
    if (!m_paused)
        m_throttle->request();
}

void SignalHistoryView::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    // The frame time is the elapsed nanoseconds divided down to microseconds. Every byte of the
    // array is handed on as one channel value.
    appendFrame(m_clock.nsecsElapsed() / 1000, reinterpret_cast<const quint8 *>(selfNormalizedData.constData()),
                selfNormalizedData.size());
}

QColor SignalHistoryView::channelColour(int indexInGroup)
{
    // Negative indices are clamped to the first palette entry.
    return QColor(Palette[qMax(0, indexInGroup) % PaletteSize]);
}

QString SignalHistoryView::channelName(int index, int xChannels)
{
    // Y names start again at 1. With 22 X channels, index 22 is "Y1".
    return index < xChannels ? QStringLiteral("X%1").arg(index + 1) : QStringLiteral("Y%1").arg(index - xChannels + 1);
}

QSize SignalHistoryView::sizeHint() const
{
    return QSize(1000, 560);
}

QSize SignalHistoryView::minimumSizeHint() const
{
    return QSize(360, 260);
}

qreal SignalHistoryView::pixelRatio() const
{
    // The chart images are sized in device pixels, and the ratio is never taken below 1.
    return qMax<qreal>(1.0, devicePixelRatioF());
}

// The window is half-open, [from, to). Setting to one past the newest frame time keeps the newest
// frame inside it, and it is always m_windowUs wide.
void SignalHistoryView::window(qint64 *fromUs, qint64 *toUs) const
{
    *toUs = shownHistory().newestTime() + 1;
    *fromUs = *toUs - m_windowUs;
}

int SignalHistoryView::legendRows(Group group, int width) const
{
    // Repeats drawLegend's wrapping so that chartGeometry can reserve enough height for the legend
    // before it is painted.
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setBold(true);
    int x = QFontMetrics(bold).horizontalAdvance(groupTitle(group)) + LegendSpacing;
    int rows = 1;
    for (int i = 0; i < channelCount(group); ++i) {
        const int w = LegendSwatch + LegendGap + fm.horizontalAdvance(channelName(firstChannel(group) + i, m_xChannels));
        if (x + w > width && x > 0) {
            ++rows;
            x = 0;
        }
        x += w + LegendSpacing;
    }
    return rows;
}

SignalHistoryView::Geometry SignalHistoryView::chartGeometry() const
{
    const QFontMetrics fm(font());
    const int line = fm.height();
    // The left margin fits the widest scale label, "255". The right margin fits half of "0 s", so
    // that label can be centred on the plot's right edge.
    const int left = fm.horizontalAdvance(QStringLiteral("255")) + 10;
    const int right = fm.horizontalAdvance(QStringLiteral("0 s")) / 2 + 6;
    const int top = 2;
    const int gap = 6;
    const int bottom = line + 8;
    const int plotWidth = qMax(1, width() - left - right);
    const int legendX = legendRows(XGroup, plotWidth) * (line + 2) + 4;
    const int legendY = legendRows(YGroup, plotWidth) * (line + 2) + 4;
    // Both plots get the same height, half of what the margins and legends leave over, and never
    // less than 8 pixels.
    const int plotHeight = qMax(8, (height() - top - gap - bottom - legendX - legendY) / 2);

    Geometry g;
    // From top to bottom: X legend, X plot, gap, Y legend, Y plot, then the time labels.
    g.legend[XGroup] = QRect(left, top, plotWidth, legendX);
    g.plot[XGroup] = QRect(left, g.legend[XGroup].bottom() + 1, plotWidth, plotHeight);
    g.legend[YGroup] = QRect(left, g.plot[XGroup].bottom() + 1 + gap, plotWidth, legendY);
    g.plot[YGroup] = QRect(left, g.legend[YGroup].bottom() + 1, plotWidth, plotHeight);
    g.timeLabelTop = g.plot[YGroup].bottom() + 4;
    return g;
}

QRect SignalHistoryView::plotRect(Group group) const
{
    return chartGeometry().plot[group];
}

QStringList SignalHistoryView::readoutAt(const QPoint &pos) const
{
    const Geometry g = chartGeometry();
    Group group;
    // Points outside both plots give an empty list, and drawCursor takes that to mean no readout.
    if (g.plot[XGroup].contains(pos))
        group = XGroup;
    else if (g.plot[YGroup].contains(pos))
        group = YGroup;
    else
        return {};

    // The column under pos as the chart draws it: same window, same device
    // pixel columns, so the values read are the ones drawn there.
    const qreal ratio = pixelRatio();
    // These are the same device-pixel columns that paintEvent decimates into. The plots share left
    // and width, so X's column count also fits Y.
    const int columns = qMax(1, int(g.plot[group].width() * ratio));
    const int column = qBound(0, int((pos.x() - g.plot[group].left()) * ratio), columns - 1);
    qint64 from, to;
    window(&from, &to);
    const qint64 span = to - from;
    // Frames of column c satisfy c x span <= (t - from) x columns < (c + 1) x span.
    auto columnStart = [&](qint64 c) { return from + (c * span + columns - 1) / columns; };
    MinMaxDecimation one;
    // A single-column decimation over just this column's time range gives the same min and max
    // that the drawn trace shows there.
    one.compute(shownHistory(), columnStart(column), columnStart(column + 1), 1, m_xChannels + m_yChannels);

    // The column's centre time. For column 4 of 1000 over 10 s, it is from + 9 * 10,000,000 / 2000
    // = from + 45,000 µs.
    const qint64 middle = from + (2 * column + 1) * span / (2 * columns);
    QStringList lines;
    lines << secondsAgoText(double(to - middle) / 1e6);
    for (int i = 0; i < channelCount(group); ++i) {
        if (!visibleInGroup(group, i))
            continue;
        const int channel = firstChannel(group) + i;
        QString value;
        // "-" means no frame in this column, one number means a constant value, and "lo..hi" means
        // the value varied within the column.
        if (one.isEmpty(0, channel))
            value = QStringLiteral("-");
        else if (one.minimum(0, channel) == one.maximum(0, channel))
            value = QString::number(one.minimum(0, channel));
        else
            value = QStringLiteral("%1..%2").arg(one.minimum(0, channel)).arg(one.maximum(0, channel));
        // drawCursor splits each line at the two spaces to put names and values in separate
        // columns, so names must not contain two spaces.
        lines << QStringLiteral("%1  %2").arg(channelName(channel, m_xChannels), value);
    }
    return lines;
}

void SignalHistoryView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // This fill covers the whole widget, which WA_OpaquePaintEvent requires.
    painter.fillRect(rect(), Background);
    const Geometry g = chartGeometry();

    qint64 from, to;
    window(&from, &to);
    const qreal ratio = pixelRatio();
    const int columns = qMax(1, int(g.plot[XGroup].width() * ratio));
    // One decimation pass covers every channel of both groups. drawPlot and drawTrace read it for
    // each chart.
    m_decimation.compute(shownHistory(), from, to, columns, m_xChannels + m_yChannels);

    for (Group group : {XGroup, YGroup}) {
        drawLegend(painter, group, g.legend[group]);
        drawPlot(painter, group, g.plot[group], from, to);
        drawThreshold(painter, group, g.plot[group]);
    }
    drawTimeAxis(painter, g);

    // The message goes over the X plot only.
    if (shownHistory().isEmpty()) {
        painter.setPen(HiddenColour.darker(130));
        painter.drawText(g.plot[XGroup], Qt::AlignCenter, QStringLiteral("No signal data yet"));
    }
    // The badge is drawn last apart from the cursor, so traces never cover it.
    if (m_paused) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const QFontMetrics fm(bold);
        const QString text = QStringLiteral("Paused");
        const QRect box(g.plot[XGroup].right() - fm.horizontalAdvance(text) - 12, g.plot[XGroup].top() + 4,
                        fm.horizontalAdvance(text) + 8, fm.height() + 2);
        painter.fillRect(box, QColor(255, 236, 179));
        painter.setPen(QColor(120, 80, 0));
        painter.drawText(box, Qt::AlignCenter, text);
        painter.setFont(font());
    }
    // Drawn last so the readout box sits on top of everything else.
    drawCursor(painter, g);
}

void SignalHistoryView::drawPlot(QPainter &painter, Group group, const QRect &plot, qint64 fromUs, qint64 toUs)
{
    const qreal ratio = pixelRatio();
    const QSize size(qMax(1, int(plot.width() * ratio)), qMax(1, int(plot.height() * ratio)));
    QImage &image = m_plotImage[group];
    // The image is reused across paints and only reallocated when the plot's device size changes.
    // RGB32 allows the direct QRgb writes below.
    if (image.size() != size)
        image = QImage(size, QImage::Format_RGB32);
    image.fill(Background);

    // Grid: value lines every 64 counts and a line at each labelled second.
    QRgb *bits = reinterpret_cast<QRgb *>(image.bits());
    const int stride = image.bytesPerLine() / int(sizeof(QRgb));
    for (int v : {64, 128, 192}) {
        QRgb *row = bits + size_t(rowOf(v, size.height())) * size_t(stride);
        std::fill(row, row + size.width(), GridRgb);
    }
    const qint64 span = toUs - fromUs;
    // The grid steps get wider as the window grows: 1 s up to 10 s, 2 s up to 20 s, 5 s up to 30
    // s, and 10 s beyond that. drawTimeAxis uses the same steps.
    const int step = m_windowUs <= 10000000 ? 1 : m_windowUs <= 20000000 ? 2 : m_windowUs <= 30000000 ? 5 : 10;
    for (qint64 s = step; s * 1000000 < span; s += step) {
        // Seconds are counted back from the right edge. In a 10 s window at 1000 pixels, the line
        // for s = 3 sits at x = 700.
        const int x = int((span - s * 1000000) * size.width() / span);
        fillColumn(bits, stride, x, 0, size.height() - 1, GridRgb);
    }

    // Turns the half-second gap limit into columns. With 1000 columns over 10 s, columns up to 50
    // apart are joined.
    const int columnsPerJoin = int(qMax<qint64>(1, MaxJoinGapUs * m_decimation.columns() / qMax<qint64>(1, span)));
    for (int i = 0; i < channelCount(group); ++i) {
        if (visibleInGroup(group, i))
            drawTrace(image, m_decimation, firstChannel(group) + i, channelColour(i).rgb(), columnsPerJoin);
    }
    // With the ratio set, the image is drawn at the plot's logical size, one image pixel per
    // device pixel.
    image.setDevicePixelRatio(ratio);
    painter.drawImage(plot.topLeft(), image);

    painter.setPen(FrameColour);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));

    // Value scale at the left.
    const QFontMetrics fm(font());
    painter.setPen(TextColour);
    for (int v : {0, 64, 128, 192, 255}) {
        // Label positions are worked out from the device row and divided back to logical pixels,
        // so they line up with the grid lines in the image.
        const int y = plot.top() + int(rowOf(v, size.height()) / ratio);
        const QRect label(0, y - fm.height() / 2, plot.left() - 5, fm.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
        painter.drawLine(plot.left() - 4, y, plot.left() - 2, y);
    }
}

void SignalHistoryView::drawThreshold(QPainter &painter, Group group, const QRect &plot) const
{
    const int threshold = touchThreshold(group);
    const qreal ratio = pixelRatio();
    // Uses the same device-row mapping as the traces, so the line sits exactly where a sample
    // equal to the threshold would be drawn.
    const int y = plot.top() + int(rowOf(threshold, int(plot.height() * ratio)) / ratio);
    QPen pen(ThresholdColour[group], 1, Qt::DashLine);
    painter.setPen(pen);
    painter.drawLine(plot.left(), y, plot.right(), y);

    // Its value at the left end, above the line unless that leaves the chart.
    const QFontMetrics fm(font());
    const QString text = QStringLiteral("Touch threshold %1: %2").arg(group == XGroup ? "X" : "Y").arg(threshold);
    const int w = fm.horizontalAdvance(text) + 8;
    const int h = fm.height();
    // If there is no room above the line inside the plot, as with a threshold near 255, the label
    // goes below it.
    const int top = y - h - 1 >= plot.top() ? y - h - 1 : y + 2;
    const QRect box(plot.left() + 4, top, w, h);
    painter.fillRect(box, QColor(255, 255, 255, 210));
    painter.setPen(ThresholdColour[group]);
    painter.drawText(box, Qt::AlignCenter, text);
}

void SignalHistoryView::drawLegend(QPainter &painter, Group group, const QRect &area) const
{
    const QFontMetrics fm(font());
    const int line = fm.height() + 2;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    painter.setPen(TextColour);
    const QString title = groupTitle(group);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    int x = area.left();
    int y = area.top() + 2;
    painter.drawText(QRect(x, y, titleWidth, line), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(font());
    x += titleWidth + LegendSpacing;

    for (int i = 0; i < channelCount(group); ++i) {
        const QString name = channelName(firstChannel(group) + i, m_xChannels);
        const int w = LegendSwatch + LegendGap + fm.horizontalAdvance(name);
        // A channel moves to a new line when it would pass the right edge, unless it is the first
        // item on its line. An item wider than the area still gets drawn.
        if (x + w > area.right() && x > area.left()) {
            x = area.left();
            y += line;
        }
        const bool visible = visibleInGroup(group, i);
        const QRect swatch(x, y + line / 2 - 2, LegendSwatch, 4);
        if (visible)
            painter.fillRect(swatch, channelColour(i));
        else {
            painter.setPen(HiddenColour);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        }
        painter.setPen(visible ? TextColour : HiddenColour);
        painter.drawText(QRect(x + LegendSwatch + LegendGap, y, w, line), Qt::AlignLeft | Qt::AlignVCenter, name);
        x += w + LegendSpacing;
    }
}

void SignalHistoryView::drawTimeAxis(QPainter &painter, const Geometry &g) const
{
    const QFontMetrics fm(font());
    const QRect &plot = g.plot[YGroup];
    const int step = m_windowUs <= 10000000 ? 1 : m_windowUs <= 20000000 ? 2 : m_windowUs <= 30000000 ? 5 : 10;
    painter.setPen(TextColour);
    for (qint64 s = 0; s * 1000000 <= m_windowUs; s += step) {
        // Labels run from "0 s" at the right edge back to the full window at the left, and are
        // placed along the Y plot's width.
        const int x = plot.left() + int((m_windowUs - s * 1000000) * plot.width() / m_windowUs);
        const QString text = s == 0 ? QStringLiteral("0 s") : QStringLiteral("-%1 s").arg(s);
        const int w = fm.horizontalAdvance(text);
        // Labels are kept inside the widget, so the ones at the ends are not cut off.
        const int left = qBound(0, x - w / 2, width() - w);
        painter.drawLine(x, plot.bottom() + 1, x, plot.bottom() + 3);
        painter.drawText(QRect(left, g.timeLabelTop, w, fm.height()), Qt::AlignCenter, text);
    }
}

void SignalHistoryView::drawCursor(QPainter &painter, const Geometry &g) const
{
    // The readout is recomputed on every paint, so it follows new frames while the mouse stays
    // still.
    const QStringList lines = readoutAt(m_mouse);
    if (lines.isEmpty())
        return;
    // readoutAt returned lines, so the mouse is in one of the plots. If it is not in X, it must be
    // in Y.
    const Group group = g.plot[XGroup].contains(m_mouse) ? XGroup : YGroup;
    const QRect &plot = g.plot[group];

    painter.setPen(QPen(QColor(40, 40, 40, 160), 1));
    // The time cursor runs through both plots, whichever one the mouse is over.
    for (Group each : {XGroup, YGroup})
        painter.drawLine(m_mouse.x(), g.plot[each].top(), m_mouse.x(), g.plot[each].bottom());

    // The box lists the time and then the channels, in as many columns as
    // the pane's height asks for.
    const QFontMetrics fm(font());
    const int line = fm.height();
    const int pad = 5;
    const int rowsFit = qMax(2, (plot.height() - 2 * pad) / line);
    const int channelLines = lines.size() - 1;
    // The first row holds the time, so each text column fits one row fewer. With a 200-pixel plot,
    // 16-pixel lines and 22 visible channels: rowsFit 11, perColumn 10, three columns.
    const int perColumn = qMax(1, rowsFit - 1);
    const int textColumns = qMax(1, (channelLines + perColumn - 1) / perColumn);
    // Names and values in columns of their own, so the values line up.
    int nameWidth = 0;
    int valueWidth = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const int split = lines.at(i).indexOf(QLatin1String("  "));
        nameWidth = qMax(nameWidth, fm.horizontalAdvance(lines.at(i).left(split)));
        valueWidth = qMax(valueWidth, fm.horizontalAdvance(lines.at(i).mid(split + 2)));
    }
    const int swatchWidth = LegendSwatch / 2 + 4;
    const int columnWidth = swatchWidth + nameWidth + 6 + valueWidth;
    const int rows = 1 + qMin(channelLines, perColumn);
    QFont bold = font();
    bold.setBold(true);
    const int boxWidth = qMax(QFontMetrics(bold).horizontalAdvance(lines.first()), textColumns * columnWidth + (textColumns - 1) * 8) + 2 * pad;
    const int boxHeight = rows * line + 2 * pad;
    // The box goes right of the cursor, or left of it if it would pass the plot's right edge, and
    // in either case no further left than the plot.
    int left = m_mouse.x() + 12;
    if (left + boxWidth > plot.right())
        left = m_mouse.x() - 12 - boxWidth;
    left = qMax(plot.left(), left);
    // Centred on the mouse and kept inside the plot vertically. If the box is taller than the
    // plot, it starts at the plot's top.
    const int top = qBound(plot.top(), m_mouse.y() - boxHeight / 2, qMax(plot.top(), plot.bottom() - boxHeight));
    const QRect box(left, top, boxWidth, boxHeight);
    painter.setPen(FrameColour);
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawRect(box);

    painter.setFont(bold);
    painter.setPen(TextColour);
    painter.drawText(QRect(box.left() + pad, box.top() + pad, boxWidth - 2 * pad, line), Qt::AlignLeft | Qt::AlignVCenter,
                     lines.first());
    painter.setFont(font());
    // This skips hidden channels in the same order readoutAt does, so visibleIndex always points
    // at the matching line.
    int visibleIndex = 0;
    for (int i = 0; i < channelCount(group); ++i) {
        if (!visibleInGroup(group, i))
            continue;
        const int column = visibleIndex / perColumn;
        const int row = 1 + visibleIndex % perColumn;
        const int x = box.left() + pad + column * (columnWidth + 8);
        const int y = box.top() + pad + row * line;
        const QString &text = lines.at(1 + visibleIndex);
        const int split = text.indexOf(QLatin1String("  "));
        painter.fillRect(QRect(x, y + line / 2 - 3, LegendSwatch / 2, 6), channelColour(i));
        painter.setPen(TextColour);
        painter.drawText(QRect(x + swatchWidth, y, nameWidth, line), Qt::AlignLeft | Qt::AlignVCenter, text.left(split));
        painter.drawText(QRect(x + swatchWidth + nameWidth + 6, y, valueWidth, line), Qt::AlignLeft | Qt::AlignVCenter,
                         text.mid(split + 2));
        ++visibleIndex;
    }
}

void SignalHistoryView::mouseMoveEvent(QMouseEvent *event)
{
    // Every move repaints, so the cursor line and the readout follow the mouse.
    m_mouse = event->pos();
    update();
}

void SignalHistoryView::leaveEvent(QEvent *)
{
    // This point lies left of any plot, which sits past the label margin, so readoutAt returns
    // nothing and the cursor disappears.
    m_mouse = QPoint(-1, -1);
    update();
}
