#include "visual/gesturereplayview.h"

#include "protocol/applicationinterface.h"
#include "visual/repaintthrottle.h"

#include <QDebug>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

quint32 GestureReplayView::s_previousFingerState = 0;

namespace {

const int PointCap = 100;
const int AnchorCap = 4;
const qreal ArrowLength = 20.0;

bool drawsRecogniser(int mode)
{
    return mode == 1 || mode == 4 || mode == 5 || mode == 6 || mode == 7;
}

bool countsUpwards(int mode)
{
    return mode == 5 || mode == 6;
}

void replaceByte(quint32 *word, bool high, quint32 value)
{
    if (high)
        *word = (*word & 0x00FFu) | ((value & 0xFFu) << 8);
    else
        *word = (*word & 0xFF00u) | (value & 0xFFu);
}

QColor withAlpha(QColor colour, int alpha)
{
    colour.setAlpha(std::max(0, std::min(255, alpha)));
    return colour;
}

} // namespace

GestureReplayView::GestureReplayView(QWidget *parent)
    : ChannelPadWidget(1.0f, parent)
    , m_tapTimer(new QTimer(this))
    , m_tapHoldTimer(new QTimer(this))
    , m_repaint(new RepaintThrottle(this))
{
    connect(m_tapTimer, &QTimer::timeout, this, &GestureReplayView::tapTimeoutTimedout);
    connect(m_tapHoldTimer, &QTimer::timeout, this,
            &GestureReplayView::tapHoldTimeoutTimedout);
    computeGeometry(width(), height());
}

int GestureReplayView::timerInterval(int deviceMode, quint32 period, quint32 timeout)
{
    qint64 interval;
    if (deviceMode == 5 || deviceMode == 6) {
        interval = qint64(period) * qint64(timeout);
    } else {
        // (period - 1) x 31 / 1000 x timeout, rounded up, in whole numbers so
        // that the exact products (500, 1198, 999 ms) come out exact. A zero
        // period has no tick before it and counts as none.
        const qint64 ticks = period > 0 ? qint64(period) - 1 : 0;
        const qint64 scaled = ticks * 31 * qint64(timeout);
        interval = (scaled + 999) / 1000;
    }
    return int(std::min<qint64>(interval, INT_MAX));
}

void GestureReplayView::setResolution(quint32 xResolution, quint32 yResolution)
{
    m_xResolution = xResolution;
    m_yResolution = yResolution;
    update();
}

void GestureReplayView::setActivePeriod(quint32 address, quint32 value)
{
    qDebug() << "ConfigureGesturesTabMainVisualizationWidget::setActivePeriod";
    if (address == 0 || address == 0x25)
        replaceByte(&m_activePeriod, false, value);
    else if (address == 1 || address == 0x26)
        replaceByte(&m_activePeriod, true, value);
}

void GestureReplayView::setIdlePeriod(quint32 address, quint32 value)
{
    qDebug() << "ConfigureGesturesTabMainVisualizationWidget::setIdlePeriod";
    if (address == 0 || address == 0x27)
        replaceByte(&m_idlePeriod, false, value);
    else if (address == 1 || address == 0x28)
        replaceByte(&m_idlePeriod, true, value);
}

void GestureReplayView::setXSwipeDistanceThreshold(quint32 value) { m_xSwipeDistance = value; }
void GestureReplayView::setYSwipeDistanceThreshold(quint32 value) { m_ySwipeDistance = value; }
void GestureReplayView::setSwipeTimeout(quint32 value) { m_swipeTimeout = value; }
void GestureReplayView::setTapDistanceThreshold(quint32 value) { m_tapDistance = value; }
void GestureReplayView::setMultiTapDistanceThreshold(quint32 value) { m_multiTapDistance = value; }
void GestureReplayView::setTapTimeout(quint32 value) { m_tapTimeout = value; }
void GestureReplayView::setTapHoldTimeout(quint32 value) { m_tapHoldTimeout = value; }
void GestureReplayView::setEdgeAreaBoundary(quint32 value) { m_edgeBoundary = value; }
void GestureReplayView::setWheelPostscaler(quint32 value) { m_wheelPostscaler = value; }

void GestureReplayView::startGestureTimer(QTimer *timer, quint32 period, quint32 timeout)
{
    const int mode = deviceMode();
    // These firmwares let a running timer run on; the others restart it.
    if ((mode == 5 || mode == 6) && timer->isActive())
        return;
    timer->start(timerInterval(mode, period, timeout));
}

void GestureReplayView::endStroke()
{
    m_strokePoints.clear();
    m_directionCodes.clear();
    m_swipeAnchors.clear();
    m_newStroke = true;
    m_tapHoldFlag = false;
    m_insideStart = false;
    m_edgeStart = false;
    m_tapHoldTimer->stop();
}

void GestureReplayView::applyPinConfigurationSlot()
{
    m_numberOfXChannels = m_pendingNumberOfXChannels;
    m_numberOfYChannels = m_pendingNumberOfYChannels;
    const int mode = deviceMode();
    if (mode == 4 || mode == 5 || mode == 6) {
        // Without an interface the query counts as failed: 0 bits.
        m_coordinateBits = m_applicationInterface ? m_applicationInterface->readCoordinateInfo() : 0;
        // Positions are kept in QPoint: the full scale must stay an int.
        const quint32 bits = std::min<quint32>(m_coordinateBits, 31);
        m_xResolution = m_yResolution = (quint32(1) << bits) - 1;
    } else {
        m_xResolution = m_numberOfXChannels * 64;
        m_yResolution = m_numberOfYChannels * 64;
    }
    computeGeometry(m_geometrySize.width(), m_geometrySize.height());
    // The tap flag and its timer outlive a new pin configuration.
    endStroke();
    update();
}

void GestureReplayView::gestureDataSlot(QByteArray)
{
    qDebug() << "gestureDataSlot";
}

void GestureReplayView::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    m_selfNormalizedData = selfNormalizedData;
}

void GestureReplayView::selfRawDataSlot(QVector<quint32> selfRawData)
{
    m_selfRawData = selfRawData;
}

void GestureReplayView::tapTimeoutTimedout()
{
    m_tapFlag = false;
    m_tapTimer->stop();
    update();
}

void GestureReplayView::tapHoldTimeoutTimedout()
{
    m_tapHoldFlag = false;
    m_tapHoldTimer->stop();
    update();
}

void GestureReplayView::touchDataSlot(QByteArray touchData)
{
    if (touchData.size() < 4)
        return;
    const int flags = touchData.at(0) & 0x05;
    if (flags == 0) {
        // The bridge goes on reporting while nothing touches. Only the first
        // report after a stroke is its release: were every one a release, it
        // would restart the tap timer again and again, and the area for a
        // further tap would never go.
        if (m_newStroke)
            return;
        endStroke();
        // The tap may still become a double tap: its area stays up for the
        // idle-period tap interval.
        if (m_tapFlag)
            startGestureTimer(m_tapTimer, m_idlePeriod, m_tapTimeout);
        m_repaint->request();
        return;
    }

    m_fingerState = flags == 1 ? 1 : 2;
    if (m_fingerState != s_previousFingerState) {
        endStroke();
        s_previousFingerState = m_fingerState;
    }

    QPoint point = decodePosition(touchData, 1);
    const int mode = deviceMode();
    if (mode == 1 || mode == 4) {
        const quint32 y = quint32(point.y());
        point.setY(y <= m_yResolution ? int(m_yResolution - y) : 0);
    }
    while (m_strokePoints.size() > PointCap)
        m_strokePoints.removeLast();
    m_strokePoints.prepend(point);

    // Distances are compared in signed arithmetic: a stroke that starts
    // closer to the edge than a threshold must not wrap around to a huge
    // bound and end its tap or open a swipe box at once.
    const qint64 x = point.x();
    const qint64 y = point.y();

    if (m_newStroke) {
        m_tapStart = point;
        m_tapFlag = true;
        m_tapHoldFlag = true;
        m_newStroke = false;
        m_swipeAnchors.prepend(point);
        const qint64 edge = m_edgeBoundary;
        const bool inside = x >= edge && x <= qint64(m_xResolution) - edge && y >= edge
            && y <= qint64(m_yResolution) - edge;
        if (inside) {
            m_insideStart = true;
            m_directionCodes.prepend(InsideStart);
        } else {
            m_edgeStart = true;
            m_directionCodes.prepend(EdgeStart);
        }
        startGestureTimer(m_tapTimer, m_activePeriod, m_tapTimeout);
        startGestureTimer(m_tapHoldTimer, m_activePeriod, m_tapHoldTimeout);
        m_repaint->request();
        return;
    }

    const qint64 tapX = m_tapStart.x();
    const qint64 tapY = m_tapStart.y();
    const qint64 tap = m_tapDistance;
    if (m_tapFlag && (x < tapX - tap || x > tapX + tap || y < tapY - tap || y > tapY + tap)) {
        m_tapFlag = false;
        m_tapHoldFlag = false;
    }
    if (!m_insideStart && !m_edgeStart) {
        m_repaint->request();
        return;
    }
    const qint64 sx = m_xSwipeDistance;
    const qint64 sy = m_ySwipeDistance;
    const QPoint a = m_swipeAnchors.first();
    if (x >= a.x() - sx && x <= a.x() + sx && y >= a.y() - sy && y <= a.y() + sy) {
        m_repaint->request();
        return;
    }
    m_swipeAnchors.prepend(point);
    while (m_swipeAnchors.size() > AnchorCap)
        m_swipeAnchors.removeLast();
    m_insideStart = true;
    m_edgeStart = false;
    const QPoint p = m_swipeAnchors.at(1);
    int code;
    if (x < p.x() - sx)
        code = Left;
    else if (x > p.x() + sx)
        code = Right;
    else if (y < p.y() - sy)
        code = Up;
    else
        code = Down;
    m_directionCodes.prepend(code);
    while (m_directionCodes.size() > AnchorCap)
        m_directionCodes.removeLast();
    m_repaint->request();
}

bool GestureReplayView::canMap() const
{
    // A zero full scale (failed coordinate query, no channels) has no place
    // on the pad: nothing mapped is drawn.
    return m_xResolution != 0 && m_yResolution != 0;
}

QPointF GestureReplayView::map(const QPoint &controllerPoint) const
{
    return QPointF(qreal(controllerPoint.x()) / qreal(m_xResolution) * qreal(m_padWidth),
                   qreal(controllerPoint.y()) / qreal(m_yResolution) * qreal(m_padHeight));
}

QSizeF GestureReplayView::mapDistance(quint32 x, quint32 y) const
{
    return QSizeF(qreal(x) / qreal(m_xResolution) * qreal(m_padWidth),
                  qreal(y) / qreal(m_yResolution) * qreal(m_padHeight));
}

void GestureReplayView::drawBox(QPainter &painter, const QPoint &centre, quint32 halfX,
                                                          quint32 halfY, const QColor &colour) const
{
    const QPointF c = map(centre);
    const QSizeF h = mapDistance(halfX, halfY);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(toPixel(c.x() - h.width()), toPixel(c.y() - h.height()), toPixel(2 * h.width()),
                           toPixel(2 * h.height())));
}

void GestureReplayView::paintEvent(QPaintEvent *)
{
    if (m_geometrySize != size())
        computeGeometry(width(), height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter.setPen(QColor(Qt::lightGray));
    if (!canMap())
        return;

    const int mode = deviceMode();
    if (drawsRecogniser(mode)) {
        if (countsUpwards(mode)) {
            // Controller Y grows upwards on these firmwares.
            painter.scale(1, -1);
            painter.translate(0, -qreal(m_padHeight));
        }
        drawRecogniser(painter);
    }
    drawStroke(painter);
}

void GestureReplayView::drawRecogniser(QPainter &painter) const
{
    painter.setPen(QColor(Qt::darkMagenta));
    painter.setBrush(Qt::NoBrush);
    const QSizeF edge = mapDistance(m_edgeBoundary, m_edgeBoundary);
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);
    const int left = toPixel(edge.width());
    const int right = toPixel(qreal(m_padWidth) - edge.width());
    const int top = toPixel(edge.height());
    const int bottom = toPixel(qreal(m_padHeight) - edge.height());
    painter.drawLine(left, 0, left, padBottom);
    painter.drawLine(right, 0, right, padBottom);
    painter.drawLine(0, top, padRight, top);
    painter.drawLine(0, bottom, padRight, bottom);

    if (m_swipeAnchors.isEmpty()) {
        // After release: where a further tap would still count.
        if (m_tapFlag)
            drawBox(painter, m_tapStart, m_multiTapDistance, m_multiTapDistance, QColor(Qt::green));
        return;
    }
    if (m_swipeAnchors.size() == 1) {
        QColor tapColour(Qt::red);
        if (m_tapFlag)
            tapColour = QColor(Qt::green);
        else if (m_tapHoldFlag)
            tapColour = QColor(128, 128, 0);
        const QPoint a = m_swipeAnchors.first();
        drawBox(painter, a, m_tapDistance, m_tapDistance, tapColour);
        drawBox(painter, a, m_xSwipeDistance, m_ySwipeDistance, QColor(Qt::red));
        return;
    }
    drawAnchorChain(painter);
}

void GestureReplayView::drawAnchorChain(QPainter &painter) const
{
    const int n = m_swipeAnchors.size();
    const qreal side = qreal(std::min(m_padWidth, m_padHeight)) * qreal(m_touchSizeFactor);
    const QSizeF swipe = mapDistance(m_xSwipeDistance, m_ySwipeDistance);
    for (int k = n - 1; k >= 0; --k) {
        const int alpha = k == 0 ? 255 : 200 - 50 * k;
        const QPoint anchor = m_swipeAnchors.at(k);
        drawBox(painter, anchor, m_xSwipeDistance, m_ySwipeDistance, withAlpha(Qt::red, alpha));

        if (k < n - 1) {
            const QPointF b = map(m_swipeAnchors.at(k + 1));
            const int code = k < m_directionCodes.size() ? m_directionCodes.at(k) : -1;
            const int boxLeft = toPixel(b.x() - swipe.width());
            const int boxRight = toPixel(b.x() + swipe.width());
            const int boxTop = toPixel(b.y() - swipe.height());
            const int boxBottom = toPixel(b.y() + swipe.height());
            painter.setPen(QPen(withAlpha(Qt::red, alpha), 1));
            switch (code) {
            case Left:
                painter.drawLine(boxLeft, boxTop, boxLeft, boxBottom);
                break;
            case Right:
                painter.drawLine(boxRight, boxTop, boxRight, boxBottom);
                break;
            case Up:
                painter.drawLine(boxLeft, boxTop, boxRight, boxTop);
                break;
            case Down:
                painter.drawLine(boxLeft, boxBottom, boxRight, boxBottom);
                break;
            default:
                break;
            }

            const QPoint from = QPoint(toPixel(map(anchor).x()), toPixel(map(anchor).y()));
            const QPoint to = QPoint(toPixel(b.x()), toPixel(b.y()));
            painter.setPen(QPen(withAlpha(Qt::black, alpha), toPixel(side * 0.25)));
            painter.drawLine(from, to);
            const QPointF d = QPointF(from - to);
            const qreal length = std::hypot(d.x(), d.y());
            // Two anchors on the same pixel give no direction to point in.
            if (length > 0) {
                const QPointF u = d / length * ArrowLength;
                const QPointF tip(from);
                painter.drawLine(tip, QPointF(tip.x() - u.x() - u.y(), tip.y() - u.y() + u.x()));
                painter.drawLine(tip, QPointF(tip.x() - u.x() + u.y(), tip.y() - u.y() - u.x()));
            }
        }

        const QPointF c = map(anchor);
        painter.setPen(QPen(withAlpha(Qt::blue, alpha), toPixel(side * 0.5), Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(QPoint(toPixel(c.x()), toPixel(c.y())));
    }
}

void GestureReplayView::drawStroke(QPainter &painter) const
{
    const qreal side = qreal(std::min(m_padWidth, m_padHeight)) * qreal(m_touchSizeFactor);
    QPen pen(QBrush(Qt::blue), 3, Qt::SolidLine);
    pen.setWidth(toPixel(m_fingerState == 2 ? side : side * 0.25));
    for (int i = 0; i + 1 < m_strokePoints.size(); ++i) {
        const QPointF from = map(m_strokePoints.at(i));
        const QPointF to = map(m_strokePoints.at(i + 1));
        pen.setColor(withAlpha(QColor(0, 0, 255), toPixel(255.0 - (qreal(i) / 100.0) * 255.0)));
        painter.setPen(pen);
        painter.drawLine(toPixel(from.x()), toPixel(from.y()), toPixel(to.x()), toPixel(to.y()));
    }
    if (m_strokePoints.isEmpty())
        return;
    const QPointF p = map(m_strokePoints.first());
    painter.setPen(QPen(QBrush(QColor(0, 0, 255)), toPixel(side), Qt::SolidLine, Qt::RoundCap));
    painter.drawPoint(QPoint(toPixel(p.x()), toPixel(p.y())));
}
