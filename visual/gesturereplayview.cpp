/*
 * Replays gestures over a channel pad that fills the whole widget. Touch packets go to a
 * GestureReplay, which keeps the stroke points, swipe anchors, direction codes and tap state. The
 * view maps controller coordinates onto the pad by scaling them with the replay's resolution.
 * applyPinConfigurationSlot takes over the pending channel counts and sets that resolution either
 * from the coordinate full scale or from 64 units per channel. Each paint clears to white. If the
 * device mode draws the recogniser, it then draws edge lines and tap or swipe boxes, flipping Y
 * for upward-counting modes, and finally the stroke.
 */
#include "visual/gesturereplayview.h"

#include "protocol/devicemodetraits.h"

#include "visual/repaintthrottle.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(visualLog, "padscope.visual")
}

namespace {

// Pixel length of the direction vector the two arrowhead lines are built from.
const qreal ArrowLength = 20.0;

bool drawsRecogniser(int mode)
{
    return DeviceModeTraits::of(mode).drawsGestureRecogniser;
}

bool countsUpwards(int mode)
{
    return DeviceModeTraits::of(mode).drawsYUpwards;
}

QColor withAlpha(QColor colour, int alpha)
{
    // Clamping lets the fading formulas below go negative without wrapping: -50 becomes 0.
    colour.setAlpha(std::max(0, std::min(255, alpha)));
    return colour;
}

} // namespace

GestureReplayView::GestureReplayView(QWidget *parent)
    : ChannelPadWidget(1.0f, parent)
    , m_replay(new GestureReplay(this))
{
    connect(m_replay, &GestureReplay::timedOut, this, QOverload<>::of(&GestureReplayView::update));
    // The view paints its white body itself, so that a repaint at the data
    // rate does not repaint the panel's frame beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The pad gets sizes at the initial size, before any resize event has arrived.
    computeGeometry(width(), height());
}

void GestureReplayView::setResolution(quint32 xResolution, quint32 yResolution)
{
    m_replay->setResolution(xResolution, yResolution);
    update();
}

void GestureReplayView::applyPinConfigurationSlot()
{
    m_numberOfXChannels = m_pendingNumberOfXChannels;
    m_numberOfYChannels = m_pendingNumberOfYChannels;
    const int mode = deviceMode();
    // Modes that ask for coordinates use the controller's full scale on both axes. A full scale of
    // 0 leaves canMap false, so nothing is drawn.
    if (DeviceModeTraits::of(mode).asksCoordinates)
        m_replay->setResolution(coordinateFullScale(), coordinateFullScale());
    else
        m_replay->setResolution(m_numberOfXChannels * 64, m_numberOfYChannels * 64);
    // Cell sizes depend on the counts just taken over, so the geometry is recomputed at the last
    // known size.
    computeGeometry(m_geometrySize.width(), m_geometrySize.height());
    // The tap flag and its timer outlive a new pin configuration.
    m_replay->endStroke();
    update();
}

void GestureReplayView::gestureDataSlot(QByteArray)
{
    // Gesture packets are only logged; everything drawn here comes from the touch data.
    qCDebug(visualLog) << "gestureDataSlot";
}

void GestureReplayView::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    // Stored without asking for a repaint, unlike the base slot, because this view draws no
    // signals.
    m_selfNormalizedData = selfNormalizedData;
}

void GestureReplayView::selfRawDataSlot(QVector<quint32> selfRawData)
{
    m_selfRawData = selfRawData;
}

void GestureReplayView::touchDataSlot(QByteArray touchData)
{
    // A repaint is asked for only when take returns true.
    if (m_replay->take(touchData, deviceMode()))
        m_repaint->request();
}

bool GestureReplayView::canMap() const
{
    // A zero full scale (failed coordinate query, no channels) has no place
    // on the pad: nothing mapped is drawn.
    return m_replay->xResolution() != 0 && m_replay->yResolution() != 0;
}

QPointF GestureReplayView::map(const QPoint &controllerPoint) const
{
    // Example: at resolution 576 on a 288-pixel-wide pad, x = 100 maps to 50 pixels. paintEvent
    // checks canMap before any mapping, since a zero resolution would divide by zero.
    return QPointF(qreal(controllerPoint.x()) / qreal(m_replay->xResolution()) * qreal(m_padWidth),
                   qreal(controllerPoint.y()) / qreal(m_replay->yResolution()) * qreal(m_padHeight));
}

QSizeF GestureReplayView::mapDistance(quint32 x, quint32 y) const
{
    return QSizeF(qreal(x) / qreal(m_replay->xResolution()) * qreal(m_padWidth),
                  qreal(y) / qreal(m_replay->yResolution()) * qreal(m_padHeight));
}

void GestureReplayView::drawBox(QPainter &painter, const QPoint &centre, quint32 halfX,
                                                          quint32 halfY, const QColor &colour) const
{
    const QPointF c = map(centre);
    const QSizeF h = mapDistance(halfX, halfY);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // The box spans the centre plus and minus the half distances along each axis, with each
    // coordinate and size cut to whole pixels.
    painter.drawRect(QRect(toPixel(c.x() - h.width()), toPixel(c.y() - h.height()), toPixel(2 * h.width()),
                           toPixel(2 * h.height())));
}

void GestureReplayView::paintEvent(QPaintEvent *)
{
    // Catches a size change that no resizeEvent reported before anything is drawn.
    if (m_geometrySize != size())
        computeGeometry(width(), height());
    QPainter painter(this);
    // The widget is marked opaque, so the whole rectangle must be filled before anything else is
    // drawn.
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter.setPen(QColor(Qt::lightGray));
    // At a zero resolution only the blank white body shows.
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
    // One edge boundary is scaled along each axis separately, so its pixel size can differ between
    // X and Y.
    const QSizeF edge = mapDistance(m_replay->edgeBoundary(), m_replay->edgeBoundary());
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);
    const int left = toPixel(edge.width());
    const int right = toPixel(qreal(m_padWidth) - edge.width());
    const int top = toPixel(edge.height());
    const int bottom = toPixel(qreal(m_padHeight) - edge.height());
    // Four lines mark the edge area, set the edge boundary in from each side of the pad.
    painter.drawLine(left, 0, left, padBottom);
    painter.drawLine(right, 0, right, padBottom);
    painter.drawLine(0, top, padRight, top);
    painter.drawLine(0, bottom, padRight, bottom);

    if (m_replay->swipeAnchors().isEmpty()) {
        // After release: where a further tap would still count.
        if (m_replay->isTapPossible())
            drawBox(painter, m_replay->tapStart(), m_replay->multiTapDistance(), m_replay->multiTapDistance(), QColor(Qt::green));
        return;
    }
    if (m_replay->swipeAnchors().size() == 1) {
        // With one anchor, the tap box is green while a tap is possible, olive while a tap-hold is
        // pending, and red otherwise. The red box around the same anchor uses the swipe distances.
        QColor tapColour(Qt::red);
        if (m_replay->isTapPossible())
            tapColour = QColor(Qt::green);
        else if (m_replay->isTapHoldPending())
            tapColour = QColor(128, 128, 0);
        const QPoint a = m_replay->swipeAnchors().first();
        drawBox(painter, a, m_replay->tapDistance(), m_replay->tapDistance(), tapColour);
        drawBox(painter, a, m_replay->xSwipeDistance(), m_replay->ySwipeDistance(), QColor(Qt::red));
        return;
    }
    // Reached only with two or more anchors.
    drawAnchorChain(painter);
}

void GestureReplayView::drawAnchorChain(QPainter &painter) const
{
    const int n = m_replay->swipeAnchors().size();
    const qreal side = qreal(std::min(m_padWidth, m_padHeight)) * qreal(m_touchSizeFactor);
    const QSizeF swipe = mapDistance(m_replay->xSwipeDistance(), m_replay->ySwipeDistance());
    // Drawn from the last anchor back to the first, so the fully opaque first anchor ends up on
    // top.
    for (int k = n - 1; k >= 0; --k) {
        // Example: anchor 1 gets alpha 150 and anchor 2 gets 100. Anchors 4 and later reach 0 or
        // below, which is clamped to 0 and so invisible.
        const int alpha = k == 0 ? 255 : 200 - 50 * k;
        const QPoint anchor = m_replay->swipeAnchors().at(k);
        drawBox(painter, anchor, m_replay->xSwipeDistance(), m_replay->ySwipeDistance(), withAlpha(Qt::red, alpha));

        if (k < n - 1) {
            const QPointF b = map(m_replay->swipeAnchors().at(k + 1));
            // An anchor without a matching direction code gets -1, which draws no edge line.
            const int code = k < m_replay->directionCodes().size() ? m_replay->directionCodes().at(k) : -1;
            const int boxLeft = toPixel(b.x() - swipe.width());
            const int boxRight = toPixel(b.x() + swipe.width());
            const int boxTop = toPixel(b.y() - swipe.height());
            const int boxBottom = toPixel(b.y() + swipe.height());
            painter.setPen(QPen(withAlpha(Qt::red, alpha), 1));
            // The code picks one edge of the next anchor's swipe box to draw: Left its left edge,
            // Up its top edge, and so on.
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
                // u points from the next anchor back toward this one. Each head line steps back
                // along u and sideways by the same length, making a head at this anchor that
                // points from the next anchor toward it.
                const QPointF u = d / length * ArrowLength;
                const QPointF tip(from);
                painter.drawLine(tip, QPointF(tip.x() - u.x() - u.y(), tip.y() - u.y() + u.x()));
                painter.drawLine(tip, QPointF(tip.x() - u.x() + u.y(), tip.y() - u.y() - u.x()));
            }
        }

        const QPointF c = map(anchor);
        // Each anchor is marked by a round dot half the touch side wide.
        painter.setPen(QPen(withAlpha(Qt::blue, alpha), toPixel(side * 0.5), Qt::SolidLine, Qt::RoundCap));
        painter.drawPoint(QPoint(toPixel(c.x()), toPixel(c.y())));
    }
}

void GestureReplayView::drawStroke(QPainter &painter) const
{
    // Example: a 400 by 300 pad with factor 0.02 gives a 6-pixel side.
    const qreal side = qreal(std::min(m_padWidth, m_padHeight)) * qreal(m_touchSizeFactor);
    QPen pen(QBrush(Qt::blue), 3, Qt::SolidLine);
    // Finger state 2 draws the full side width and any other state a quarter: on a 6-pixel side, 6
    // or 1 (1.5 truncated).
    pen.setWidth(toPixel(m_replay->fingerState() == 2 ? side : side * 0.25));
    for (int i = 0; i + 1 < m_replay->strokePoints().size(); ++i) {
        const QPointF from = map(m_replay->strokePoints().at(i));
        const QPointF to = map(m_replay->strokePoints().at(i + 1));
        // Each segment fades with its index: segment 0 is opaque, segment 50 gets 127 (127.5
        // truncated), and from segment 100 on alpha is 0.
        pen.setColor(withAlpha(QColor(0, 0, 255), toPixel(255.0 - (qreal(i) / 100.0) * 255.0)));
        painter.setPen(pen);
        painter.drawLine(toPixel(from.x()), toPixel(from.y()), toPixel(to.x()), toPixel(to.y()));
    }
    if (m_replay->strokePoints().isEmpty())
        return;
    // The first stroke point, the end where the line is most opaque, gets a round dot of full side
    // width.
    const QPointF p = map(m_replay->strokePoints().first());
    painter.setPen(QPen(QBrush(QColor(0, 0, 255)), toPixel(side), Qt::SolidLine, Qt::RoundCap));
    painter.drawPoint(QPoint(toPixel(p.x()), toPixel(p.y())));
}
