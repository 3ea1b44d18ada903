#include "visual/touchview.h"

#include "protocol/devicemodetraits.h"
#include "visual/repaintthrottle.h"
#include "visual/signalbar.h"

#include <QPaintEvent>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <iterator>
#include <climits>

namespace {

const QColor kPurple(128, 0, 128);

// How far beyond its shape's own extent a drawing may touch pixels (smoothed
// edges, glyphs' overhang), for the areas each frame draws over.
constexpr int Margin = 3;

bool usesTrace(int mode)
{
    return DeviceModeTraits::of(mode).tracesCoordinates;
}

bool twoFingers(int mode)
{
    return DeviceModeTraits::of(mode).twoFingers;
}

bool oneFingerTrace(int mode)
{
    return usesTrace(mode) && !twoFingers(mode);
}

bool twoFingerTrace(int mode)
{
    return usesTrace(mode) && twoFingers(mode);
}

} // namespace

TouchView::TouchView(QWidget *parent)
    : ChannelPadWidget(0.75f, parent)
{
    // The view paints its white body itself, so that a repaint at the data
    // rate does not repaint the panel's frame beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    computeGeometry(width(), height());
}

void TouchView::setResolution(quint32 xResolution, quint32 yResolution)
{
    m_xResolution = xResolution;
    m_yResolution = yResolution;
    update();
}

void TouchView::setStatusMessage(const QString &message)
{
    m_statusMessage = message;
    update();
}

void TouchView::applyPinConfigurationSlot()
{
    m_numberOfXChannels = m_pendingNumberOfXChannels;
    m_numberOfYChannels = m_pendingNumberOfYChannels;
    const int mode = deviceMode();
    if (DeviceModeTraits::of(mode).asksCoordinates) {
        m_xResolution = m_yResolution = coordinateFullScale();
    } else {
        m_xResolution = m_numberOfXChannels * 64;
        m_yResolution = m_numberOfYChannels * 64;
    }
    // The cells follow the new channel counts.
    computeGeometry(m_geometrySize.width(), m_geometrySize.height());
    m_trace.clearFingerOne();
    update();
}

void TouchView::graphAutoClear(bool enable)
{
    m_trace.setAutoClear(enable);
}

void TouchView::clearGraph()
{
    m_trace.clear(deviceMode());
}

void TouchView::touchDataSlot(QByteArray touchData)
{
    // A packet too short to hold the first position carries nothing to draw.
    if (m_trace.take(touchData, deviceMode(), m_yResolution))
        m_repaint->request();
}

bool TouchView::mapToPad(const QPoint &controllerPoint, int mode, QPoint *pixel) const
{
    // A zero full scale (failed coordinate query, zero channels) has no
    // meaningful position on the pad.
    if (m_xResolution == 0 || m_yResolution == 0)
        return false;
    const float px = float(controllerPoint.x()) / float(m_xResolution) * m_padWidth;
    float py = float(controllerPoint.y()) / float(m_yResolution) * m_padHeight;
    if (DeviceModeTraits::of(mode).drawsYUpwards)
        py = m_padHeight - py;
    *pixel = QPoint(toPixel(px), toPixel(py));
    return true;
}

void TouchView::showEvent(QShowEvent *event)
{
    // Other widgets may have painted where the view was.
    m_overdrawn.forget();
    ChannelPadWidget::showEvent(event);
}

void TouchView::hideEvent(QHideEvent *event)
{
    m_overdrawn.forget();
    ChannelPadWidget::hideEvent(event);
}

void TouchView::paintEvent(QPaintEvent *event)
{
    if (m_geometrySize != size())
        computeGeometry(width(), height());

    const int mode = deviceMode();
    // The touch texts sit above the legend rows, so the block height has to
    // match this paint's mode before either is drawn.
    if (usesTrace(mode))
        m_textBlockHeight = quint8((m_textSize + m_lineSpacing) * (twoFingers(mode) ? 8 : 6));

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (usesTrace(mode)) {
        QFont font = painter.font();
        font.setPointSize(m_textSize);
        painter.setFont(font);
    }
    // The text block's rows, laid out once for the font and the drawing.
    const QStringList rows = touchTexts(mode);
    const QFont block = blockFont(painter.font(), mode, rows);

    // The body, grid, threshold lines and legend change only with the
    // geometry, the thresholds and the mode; drawing the grid's smoothed
    // lines took a quarter of every paint at the data rate. It is drawn for
    // the device painted on, which for a render into an image need not have
    // the widget's pixel ratio. Into the window, only what the last frame
    // drew over it is drawn again, and the signals may stay as they are.
    const QVector<QRect> marks = markAreas(mode);
    const bool signalsStay =
        m_overdrawn.drawBackground(painter, event->region(), rect(),
                                   background(painter.paintEngine()->paintDevice()->devicePixelRatioF(), mode, block),
                                   signalsMayStay() ? &marks : nullptr);
    for (const QRect &area : marks)
        m_overdrawn.add(area);
    painter.setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter.setPen(QColor(Qt::lightGray));

    drawTouchLayer(painter, mode, rows, block);
    drawStatusMessage(painter);
    if (signalsStay) {
        // Signals that came meanwhile are shown at their pace, even if
        // nothing else comes.
        if (m_selfNormalizedData != m_signalsShown)
            m_repaint->request(RepaintThrottle::Pace::Signals);
        return;
    }
    drawSignalLayer(painter, mode);
    if (m_overdrawn.recording()) {
        m_signalsShown = m_selfNormalizedData;
        m_signalsDrawn.start();
    }
}

QStringList TouchView::touchTexts(int mode) const
{
    // Rows of the text block above the legend: coordinates (both fingers in
    // mode 6), then the finger state.
    QStringList rows;
    if (m_trace.fingerOne().isEmpty()) {
        if (twoFingers(mode))
            rows << QStringLiteral("X1: N/A, Y1: N/A") << QStringLiteral("X2: N/A, Y2: N/A");
        else
            rows << QStringLiteral("X: N/A, Y: N/A");
        rows << QStringLiteral("No Touch");
        return rows;
    }

    const QPoint newestOne = m_trace.fingerOne().first();
    if (twoFingers(mode)) {
        rows << QStringLiteral("X1: %1, Y1: %2").arg(newestOne.x()).arg(newestOne.y());
        if (m_trace.fingerState() == 2 && !m_trace.fingerTwo().isEmpty()) {
            const QPoint newestTwo = m_trace.fingerTwo().first();
            rows << QStringLiteral("X2: %1, Y2: %2").arg(newestTwo.x()).arg(newestTwo.y());
        } else {
            rows << QStringLiteral("X2: N/A, Y2: N/A");
        }
    } else {
        rows << QStringLiteral("X: %1, Y: %2").arg(newestOne.x()).arg(newestOne.y());
    }
    rows << (m_trace.fingerState() == 2 ? QStringLiteral("Dual Finger") : QStringLiteral("Single Finger"));
    return rows;
}

QStringList TouchView::legendTexts(int mode) const
{
    if (usesTrace(mode))
        return {QStringLiteral("Touch Thres. HOR"), QStringLiteral("Touch Thres. VER")};
    return {QStringLiteral("Touch Threshold X"), QStringLiteral("Touch Threshold Y")};
}

QFont TouchView::blockFont(const QFont &base, int mode, const QStringList &touchRows)
{
    // The whole lower-right block, coordinates included, is laid out for the
    // small text size on a fixed row pitch and a fixed width against the
    // right edge. The platform's widget font may be much larger, and even the
    // small size may be too wide: shrink until the widest row fits. A full
    // 12-bit position stands in for the coordinates so that the size does not
    // jump while the finger moves.
    //
    // The coordinate rows change with every report, the other rows seldom:
    // the size that fits the other rows is kept, and each paint only tries
    // the coordinate rows from there. Sizes are tried from the largest down,
    // so that is the size a search over all rows would find.
    QStringList coordinates = touchRows;
    QStringList rows = QStringList(coordinates.takeLast()) + legendTexts(mode);
    rows << (twoFingers(mode) ? QStringLiteral("X1: 4095, Y1: 4095") : QStringLiteral("X: 4095, Y: 4095"));
    const int room = (usesTrace(mode) ? int(m_textBlockWidth) : 105) - 1;
    // Rows sit a fixed pitch apart: one row's descenders must not run into
    // the next row's capitals either.
    const int pitch = usesTrace(mode) ? m_textSize + m_lineSpacing : 13;

    const auto fits = [&](const QFont &f, const QStringList &texts) {
        const QFontMetrics metrics(f);
        if (metrics.ascent() + metrics.descent() > pitch + 1)
            return false;
        for (const QString &row : texts) {
            if (metrics.horizontalAdvance(row) > room)
                return false;
        }
        return true;
    };
    const auto shrinkUntilFit = [&](QFont font, const QStringList &texts) {
        while (font.pointSizeF() > 6.0 && !fits(font, texts))
            font.setPointSizeF(font.pointSizeF() - 0.5);
        return font;
    };

    if (!m_blockFontValid || m_blockFontBase != base || m_blockFontRows != rows || m_blockFontRoom != room
        || m_blockFontPitch != pitch || m_blockFontSize != m_textSize) {
        QFont font = base;
        font.setPointSizeF(m_textSize);
        m_blockFont = shrinkUntilFit(font, rows);
        m_blockFontBase = base;
        m_blockFontRows = rows;
        m_blockFontRoom = room;
        m_blockFontPitch = pitch;
        m_blockFontSize = m_textSize;
        m_blockFontValid = true;
        const QFontMetrics metrics(m_blockFont);
        const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
        m_blockFontDigitsEven = true;
        for (char digit = '1'; digit <= '9'; ++digit)
            m_blockFontDigitsEven = m_blockFontDigitsEven && metrics.horizontalAdvance(QLatin1Char(digit)) == zero;
        m_fittingCoordinates.clear();
    }
    if (m_blockFont.pointSizeF() <= 6.0)
        return m_blockFont;
    // Where every digit has the same advance (tabular figures, as the usual
    // sans fonts have), coordinate rows with their digits in the same places
    // are equally wide: the rows are measured once for each such shape, not
    // at every paint.
    QString shape;
    if (m_blockFontDigitsEven) {
        shape = coordinates.join(QLatin1Char('\n'));
        for (QChar &c : shape) {
            if (c.isDigit())
                c = QLatin1Char('0');
        }
        if (shape == m_fittingCoordinates)
            return m_blockFont;
    }
    // The other rows fit the kept size; at a smaller one they are tried again
    // with the coordinates.
    if (fits(m_blockFont, coordinates)) {
        m_fittingCoordinates = shape;
        return m_blockFont;
    }
    return shrinkUntilFit(m_blockFont, rows + coordinates);
}

const QPixmap &TouchView::background(qreal ratio, int mode, const QFont &block)
{
    const float cells[4] = {m_padWidth, m_padHeight, m_cellWidth, m_cellHeight};
    const QPoint thresholdLines = thresholdLinePlaces();
    const int legend[5] = {mode, m_textBlockWidth, m_textBlockHeight, m_textSize, m_lineSpacing};
    if (m_background.isNull() || m_backgroundSize != size() || m_backgroundRatio != ratio
        || !std::equal(std::begin(cells), std::end(cells), std::begin(m_backgroundCells))
        || m_backgroundThresholdLines != thresholdLines
        || !std::equal(std::begin(legend), std::end(legend), std::begin(m_backgroundLegend))
        || m_backgroundFont != block) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        m_background.fill(Qt::white);
        QPainter painter(&m_background);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QColor(Qt::lightGray));
        drawGrid(painter);
        drawThresholdLines(painter);
        // The legend's corner lies beside the strips and their lines.
        drawLegend(painter, mode, block);
        m_backgroundSize = size();
        m_backgroundRatio = ratio;
        std::copy(std::begin(cells), std::end(cells), std::begin(m_backgroundCells));
        m_backgroundThresholdLines = thresholdLines;
        std::copy(std::begin(legend), std::end(legend), std::begin(m_backgroundLegend));
        m_backgroundFont = block;
    }
    return m_background;
}

QPoint TouchView::thresholdLinePlaces() const
{
    // Each threshold line sits at threshold / 255 of its strip: x of the
    // Y strip's line, y of the X strip's.
    return QPoint(toPixel(m_yStripLeft + float(m_touchThresholdY) / 255.0f * m_stripWidth),
                  toPixel(m_xStripTop + float(m_touchThresholdX) / 255.0f * m_stripHeight));
}

void TouchView::drawThresholdLines(QPainter &painter) const
{
    // The dashed lines run through the strips, beside the pad and its
    // marks, and under the bars: with the grid they are the background.
    // Drawing their smoothed dashes took a twentieth of a paint.
    const QPoint lines = thresholdLinePlaces();
    painter.setPen(QPen(kPurple, 1, Qt::DashLine));
    painter.setBrush(kPurple);
    painter.drawLine(lines.x(), 0, lines.x(), toPixel(m_padHeight));

    painter.setPen(QPen(QColor(Qt::darkRed), 1, Qt::DashLine));
    painter.setBrush(QColor(Qt::darkRed));
    painter.drawLine(0, lines.y(), toPixel(m_padWidth), lines.y());
}

void TouchView::drawGrid(QPainter &painter) const
{
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);
    if (m_cellWidth > 0.0f) {
        for (int k = 0;; ++k) {
            const float x = (float(k) + 0.5f) * m_cellWidth;
            if (!(x < m_padWidth))
                break;
            painter.drawLine(toPixel(x), 0, toPixel(x), padBottom);
        }
    }
    if (m_cellHeight > 0.0f) {
        for (int k = 0;; ++k) {
            const float y = (float(k) + 0.5f) * m_cellHeight;
            if (!(y < m_padHeight))
                break;
            painter.drawLine(0, toPixel(y), padRight, toPixel(y));
        }
    }
    painter.drawLine(padRight, 0, padRight, padBottom);
    painter.drawLine(0, padBottom, padRight, padBottom);
}

void TouchView::drawTrace(QPainter &painter, const QVector<QPoint> &points,
                          const QColor &colour, int penWidth, int mode) const
{
    QPen pen(colour, penWidth, Qt::SolidLine);
    QPoint from;
    QPoint to;
    for (int i = 0; i + 1 < points.size(); ++i) {
        if (!mapToPad(points.at(i), mode, &from) || !mapToPad(points.at(i + 1), mode, &to))
            return;
        QColor segment = colour;
        if (m_trace.autoClear()) {
            // Newest segment opaque, the hundredth almost gone.
            const int alpha = toPixel(255.0f - (float(i) / 100.0f) * 255.0f);
            segment.setAlpha(std::max(0, std::min(255, alpha)));
        }
        pen.setColor(segment);
        painter.setPen(pen);
        painter.drawLine(from, to);
    }
}

QRect TouchView::traceArea(const QVector<QPoint> &points, int penWidth, int mode) const
{
    // What drawTrace draws over.
    QPoint from;
    QPoint to;
    QRect drawn;
    for (int i = 0; i + 1 < points.size(); ++i) {
        if (!mapToPad(points.at(i), mode, &from) || !mapToPad(points.at(i + 1), mode, &to))
            break;
        drawn |= QRect(from, to).normalized();
    }
    // The pen's square caps reach half its width beyond the ends.
    const int reach = penWidth + 2;
    return drawn.isNull() ? QRect() : drawn.adjusted(-reach, -reach, reach, reach);
}

void TouchView::drawBlockText(QPainter &painter, int left, int top, const QString &text)
{
    // As drawText into the rectangle from (left, top) to the widget's
    // bottom-right corner, aligned to its top left, draws it, pixel for
    // pixel: the rectangle clips nothing that the widget's edge does not.
    // Drawn from its baseline, the row is laid out without the line
    // breaking that the rectangle asks for, in a third of the time, and
    // from the layout of its shape.
    m_coordinateTexts.drawBelow(painter, left, top, text);
}

void TouchView::drawPreparedBlockText(QPainter &painter, int left, int top, const QString &text)
{
    m_blockTexts.drawTopLeft(painter, QRect(QPoint(left, top), QPoint(width() - 1, height() - 1)), text);
}

TouchView::TextRows TouchView::textRows(int mode) const
{
    // Where the coordinate and finger-state rows go in this mode.
    const int W = width();
    const int H = height();
    const int L = m_textSize + m_lineSpacing;
    const int B = m_textBlockHeight;
    TextRows rows{W - 105, H - 54, 0, H - 41};
    if (oneFingerTrace(mode)) {
        rows.left = W - m_textBlockWidth;
        rows.coordinatesTop = H - B + L;
        rows.fingerStateTop = H - B + 2 * L;
    } else if (twoFingerTrace(mode)) {
        rows.left = W - m_textBlockWidth;
        rows.coordinatesTop = H - B + L;
        rows.secondCoordinatesTop = H - B + 2 * L;
        rows.fingerStateTop = H - B + 3 * L;
    }
    return rows;
}

QRect TouchView::textArea(int mode) const
{
    // The rows run from their top to the view's lower right corner.
    const TextRows rows = textRows(mode);
    return QRect(QPoint(rows.left - Margin, rows.coordinatesTop - Margin), QPoint(width() - 1, height() - 1));
}

QRect TouchView::statusMessageArea() const
{
    return QRect(QPoint(toPixel(float(width()) / 4.0f), height() - 50), QPoint(width() - 1, height() - 1));
}

bool TouchView::statusMessageShown() const
{
    // The message is most often a blank, which draws nothing.
    return !std::all_of(m_statusMessage.cbegin(), m_statusMessage.cend(), [](QChar c) { return c.isSpace(); });
}

float TouchView::dotWidth() const
{
    return std::min(m_padWidth, m_padHeight) * m_touchSizeFactor;
}

int TouchView::traceWidth(int mode) const
{
    // One finger's trace is as wide as its dot while two fingers touch.
    if (oneFingerTrace(mode) && m_trace.fingerState() == 2)
        return toPixel(dotWidth());
    return toPixel(dotWidth() * 0.25f);
}

bool TouchView::secondTraceShown(int mode) const
{
    return twoFingerTrace(mode) && m_trace.fingerTwo().size() > 1 && m_trace.fingerState() == 2;
}

QVector<QRect> TouchView::markAreas(int mode) const
{
    // What drawTouchLayer and drawStatusMessage draw over: the traces, each
    // finger's crosshair and dot with the pens' reach beyond them, the text
    // rows and the status message.
    QVector<QRect> areas;
    const float dotWidth = this->dotWidth();
    if (usesTrace(mode)) {
        areas.append(traceArea(m_trace.fingerOne(), traceWidth(mode), mode));
        if (secondTraceShown(mode))
            areas.append(traceArea(m_trace.fingerTwo(), traceWidth(mode), mode));
    }
    if (!m_trace.fingerOne().isEmpty()) {
        const int padRight = toPixel(m_padWidth);
        const int padBottom = toPixel(m_padHeight);
        const int reach = toPixel(dotWidth * 0.5f) + Margin;
        const int dotReach = toPixel(dotWidth) + Margin;
        const auto finger = [&](const QPoint &position) {
            QPoint centre;
            if (!mapToPad(position, mode, &centre))
                return;
            areas.append(QRect(QPoint(-reach, centre.y() - reach), QPoint(padRight + reach, centre.y() + reach)));
            areas.append(QRect(QPoint(centre.x() - reach, -reach), QPoint(centre.x() + reach, padBottom + reach)));
            areas.append(QRect(centre - QPoint(dotReach, dotReach), centre + QPoint(dotReach, dotReach)));
        };
        finger(m_trace.fingerOne().first());
        if (twoFingers(mode) && !m_trace.fingerTwo().isEmpty() && m_trace.fingerState() == 2)
            finger(m_trace.fingerTwo().first());
    }
    areas.append(textArea(mode));
    if (statusMessageShown())
        areas.append(statusMessageArea().adjusted(-Margin, -Margin, 0, 0));
    areas.removeAll(QRect());
    return areas;
}

bool TouchView::signalsMayStay() const
{
    // The bars and values are shown at the signals' pace even while a
    // finger moves at the display's: a frame between two of theirs leaves
    // them as they are. A paint of the whole view always draws them.
    if (m_selfNormalizedData == m_signalsShown)
        return true;
    return m_signalsDrawn.isValid()
           && m_signalsDrawn.elapsed() < RepaintThrottle::SignalsFrameMs - RepaintThrottle::FrameSlackMs;
}

void TouchView::drawTouchLayer(QPainter &painter, int mode, const QStringList &rows, const QFont &block)
{
    const float dotWidth = this->dotWidth();

    painter.setPen(QPen(QBrush(Qt::blue), 3, Qt::SolidLine));

    if (usesTrace(mode)) {
        drawTrace(painter, m_trace.fingerOne(), QColor(0, 0, 255), traceWidth(mode), mode);
        if (secondTraceShown(mode))
            drawTrace(painter, m_trace.fingerTwo(), QColor(255, 0, 0), traceWidth(mode), mode);
    }

    const TextRows places = textRows(mode);
    const int left = places.left;
    const int coordinatesTop = places.coordinatesTop;
    const int secondCoordinatesTop = places.secondCoordinatesTop;
    const int fingerStateTop = places.fingerStateTop;

    const auto drawTexts = [&]() {
        painter.setPen(QColor(Qt::black));
        painter.setFont(block);
        drawBlockText(painter, left, coordinatesTop, rows.first());
        if (twoFingers(mode))
            drawBlockText(painter, left, secondCoordinatesTop, rows.at(1));
        drawPreparedBlockText(painter, left, fingerStateTop, rows.last());
    };

    if (m_trace.fingerOne().isEmpty()) {
        drawTexts();
        return;
    }

    const QPoint newestOne = m_trace.fingerOne().first();
    const bool secondShown = twoFingers(mode) && !m_trace.fingerTwo().isEmpty() && m_trace.fingerState() == 2;
    const QPoint newestTwo = secondShown ? m_trace.fingerTwo().first() : QPoint();

    QPoint p;
    QPoint q;
    const bool pMapped = mapToPad(newestOne, mode, &p);
    const bool qMapped = secondShown && mapToPad(newestTwo, mode, &q);
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);

    const int crosshairWidth = toPixel(dotWidth * 0.5f);
    const int dotDiameter = toPixel(dotWidth);
    painter.setPen(QPen(QColor(Qt::lightGray), crosshairWidth));
    if (pMapped) {
        painter.drawLine(0, p.y(), padRight, p.y());
        painter.drawLine(p.x(), 0, p.x(), padBottom);
    }
    if (qMapped) {
        painter.drawLine(0, q.y(), padRight, q.y());
        painter.drawLine(q.x(), 0, q.x(), padBottom);
    }

    if (pMapped)
        m_dots.draw(painter, p, dotDiameter, QColor(0, 0, 255));
    if (qMapped)
        m_dots.draw(painter, q, dotDiameter, QColor(255, 0, 0));

    drawTexts();
}

void TouchView::drawStatusMessage(QPainter &painter)
{
    QFont font = painter.font();
    // Everything drawn after the message uses the small text size.
    font.setPointSize(m_textSize);
    if (!statusMessageShown()) {
        painter.setFont(font);
        return;
    }
    QFont messageFont = painter.font();
    messageFont.setPointSize(14);
    painter.setFont(messageFont);
    painter.setPen(QColor(Qt::black));
    const QRect rect = statusMessageArea();
    m_statusTexts.drawTopLeft(painter, rect, m_statusMessage);
    painter.setFont(font);
}

void TouchView::drawSignalBar(QPainter &painter, const QRectF &bar, bool aboveThreshold)
{
    m_barStamps.draw(painter, bar, aboveThreshold);
}

const TouchView::ValueBand &TouchView::valueBand(const QPainter &painter)
{
    const QFont &font = painter.font();
    const QPaintDevice *device = painter.device();
    const int dpiX = device ? device->logicalDpiX() : 0;
    const int dpiY = device ? device->logicalDpiY() : 0;
    if (m_valueBand.lineHeight > 0 && m_valueBand.dpiX == dpiX && m_valueBand.dpiY == dpiY
        && m_valueBand.font == font)
        return m_valueBand;
    const QFontMetrics metrics(font);
    int widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QLatin1Char(digit)));
    m_valueBand = {font, dpiX, dpiY, widest, metrics.height()};
    return m_valueBand;
}

void TouchView::drawSignalLayer(QPainter &painter, int mode)
{
    const int W = width();
    const int H = height();
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);

    // The threshold lines are in the background.
    const qint64 xCount = m_numberOfXChannels;
    const qint64 yCount = m_numberOfYChannels;
    if (xCount + yCount > m_selfNormalizedData.size())
        return;

    const auto value = [this](qint64 index) { return quint8(m_selfNormalizedData.at(int(index))); };

    // The bars of a strip, from its edge to the longest bar, and the band
    // the values beside it take: a line's height across the row under the
    // pad, the widest value across the column beside it (a value is
    // centred in its cell, and may be wider than it).
    const ValueBand &band = valueBand(painter);
    const int valueWidth = 3 * band.widestDigit + 2 * Margin;
    const int valueHeight = band.lineHeight + 2 * Margin;
    const QRect xRow(0, padBottom, padRight, toPixel(0.1f * float(H)));
    const QRect yColumn(padRight, 0, toPixel(0.1f * float(W)), padBottom);
    const QRect xValues(xRow.left() - Margin, xRow.center().y() - valueHeight / 2, xRow.width() + 2 * Margin,
                        valueHeight + 1);
    const QRect yValues(yColumn.center().x() - valueWidth / 2, yColumn.top() - Margin, valueWidth + 1,
                        yColumn.height() + 2 * Margin);
    if (m_cellWidth > 0.0f) {
        quint8 longest = 0;
        for (qint64 i = 0; i < xCount; ++i)
            longest = std::max(longest, value(i));
        m_overdrawn.add(QRect(QPoint(-Margin, toPixel(m_xStripTop) - Margin),
                              QPoint(toPixel(m_padWidth) + Margin,
                                     toPixel(m_xStripTop + float(longest) / 255.0f * m_stripHeight) + Margin)),
                        OverdrawnAreas::Layer::Top);
        m_overdrawn.add(xValues, OverdrawnAreas::Layer::Top);
        for (qint64 i = 0; i < xCount; ++i) {
            const quint8 v = value(i);
            const QRectF bar(float(i) * m_cellWidth, m_xStripTop, m_cellWidth, float(v) / 255.0f * m_stripHeight);
            drawSignalBar(painter, bar, v > m_touchThresholdX);
            painter.setPen(QColor(Qt::black));
            painter.setBrush(QColor(Qt::black));
            m_valueTexts.drawCentred(painter,
                                QRect(toPixel(float(i) * m_cellWidth), padBottom, toPixel(m_cellWidth), toPixel(0.1f * float(H))),
                                QString::number(v));
        }
    }

    if (m_cellHeight > 0.0f) {
        quint8 longest = 0;
        for (qint64 j = 0; j < yCount; ++j)
            longest = std::max(longest, value(xCount + j));
        m_overdrawn.add(QRect(QPoint(toPixel(m_yStripLeft) - Margin, -Margin),
                              QPoint(toPixel(m_yStripLeft + float(longest) / 255.0f * m_stripWidth) + Margin,
                                     toPixel(m_padHeight) + Margin)),
                        OverdrawnAreas::Layer::Top);
        m_overdrawn.add(yValues, OverdrawnAreas::Layer::Top);
        for (qint64 j = 0; j < yCount; ++j) {
            const quint8 v = value(DeviceModeTraits::of(mode).yChannelsListedBackwards ? xCount + yCount - 1 - j : xCount + j);
            const QRectF bar(m_yStripLeft, float(j) * m_cellHeight, float(v) / 255.0f * m_stripWidth, m_cellHeight);
            drawSignalBar(painter, bar, v > m_touchThresholdY);
            painter.setPen(QColor(Qt::black));
            painter.setBrush(QColor(Qt::black));
            m_valueTexts.drawCentred(painter,
                                QRect(padRight, toPixel(float(j) * m_cellHeight), toPixel(0.1f * float(W)), toPixel(m_cellHeight)),
                                QString::number(v));
        }
    }
}

void TouchView::drawLegend(QPainter &painter, int mode, const QFont &block)
{
    const int W = width();
    const int H = height();
    const int L = m_textSize + m_lineSpacing;
    const int B = m_textBlockHeight;
    const int w = m_textBlockWidth;

    int left = W - 105;
    int legendTop = H - 67;
    int thresholdXTop = H - 28;
    int thresholdYTop = H - 15;
    QLine thresholdXSample(W - 131, H - 21, W - 113, H - 21);
    QLine thresholdYSample(W - 131, H - 8, W - 113, H - 8);
    const QStringList labels = legendTexts(mode);

    if (usesTrace(mode)) {
        // The sample lines follow the text rows: 2.5 and 1.5 rows up in mode
        // 5, one row higher in mode 6 where the second finger takes a row.
        const int rowsBelowX = twoFingers(mode) ? 7 : 5;
        const int rowsBelowY = twoFingers(mode) ? 5 : 3;
        const int xSampleY = H - (m_textSize * rowsBelowX / 2 + 2 * m_lineSpacing);
        const int ySampleY = H - (m_textSize * rowsBelowY / 2 + m_lineSpacing);
        left = W - w;
        legendTop = H - B;
        thresholdXTop = H - B + (twoFingers(mode) ? 4 : 3) * L;
        thresholdYTop = H - B + (twoFingers(mode) ? 5 : 4) * L;
        thresholdXSample = QLine(W - (w + 25), xSampleY, W - w, xSampleY);
        thresholdYSample = QLine(W - (w + 25), ySampleY, W - w, ySampleY);
    }

    painter.setFont(block);

    painter.setPen(QColor(Qt::black));
    drawPreparedBlockText(painter, left, legendTop, QStringLiteral("Legend:"));

    painter.setPen(QPen(QColor(Qt::darkRed), 1, Qt::DashLine));
    drawPreparedBlockText(painter, left, thresholdXTop, labels.at(0));
    painter.drawLine(thresholdXSample);

    painter.setPen(QPen(kPurple, 1, Qt::DashLine));
    drawPreparedBlockText(painter, left, thresholdYTop, labels.at(1));
    painter.drawLine(thresholdYSample);
}
