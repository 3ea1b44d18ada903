#include "viewmodels/gesturereplay.h"

#include "config/registermap.h"
#include "protocol/devicemodetraits.h"
#include "protocol/touchposition.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(visualLog, "padscope.visual")
}

quint32 GestureReplay::s_previousFingerState = 0;

namespace {

const int PointCap = 100;
const int AnchorCap = 4;

void replaceByte(quint32 *word, bool high, quint32 value)
{
    if (high)
        *word = (*word & 0x00FFu) | ((value & 0xFFu) << 8);
    else
        *word = (*word & 0xFF00u) | (value & 0xFFu);
}

// These firmwares count their gesture timers in whole periods and let a
// running timer run on.
bool countsWholePeriods(int mode)
{
    return DeviceModeTraits::of(mode).gestureTimersInWholePeriods;
}

bool countsYFromOtherEdge(int mode)
{
    return DeviceModeTraits::of(mode).yOrientation == DeviceModeTraits::YOrientation::BottomUp;
}

} // namespace

GestureReplay::GestureReplay(QObject *parent)
    : QObject(parent)
    , m_tapTimer(new QTimer(this))
    , m_tapHoldTimer(new QTimer(this))
{
    connect(m_tapTimer, &QTimer::timeout, this, &GestureReplay::tapTimeoutTimedout);
    connect(m_tapHoldTimer, &QTimer::timeout, this, &GestureReplay::tapHoldTimeoutTimedout);
}

int GestureReplay::timerInterval(int deviceMode, quint32 period, quint32 timeout)
{
    qint64 interval;
    if (countsWholePeriods(deviceMode)) {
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

void GestureReplay::setActivePeriod(quint32 address, quint32 value)
{
    qCDebug(visualLog) << "ConfigureGesturesTabMainVisualizationWidget::setActivePeriod";
    if (address == 0 || address == RegisterMap::ActivePeriodLow)
        replaceByte(&m_activePeriod, false, value);
    else if (address == 1 || address == RegisterMap::ActivePeriodHigh)
        replaceByte(&m_activePeriod, true, value);
}

void GestureReplay::setIdlePeriod(quint32 address, quint32 value)
{
    qCDebug(visualLog) << "ConfigureGesturesTabMainVisualizationWidget::setIdlePeriod";
    if (address == 0 || address == RegisterMap::IdlePeriodLow)
        replaceByte(&m_idlePeriod, false, value);
    else if (address == 1 || address == RegisterMap::IdlePeriodHigh)
        replaceByte(&m_idlePeriod, true, value);
}

void GestureReplay::setResolution(quint32 xResolution, quint32 yResolution)
{
    m_xResolution = xResolution;
    m_yResolution = yResolution;
}

void GestureReplay::startGestureTimer(QTimer *timer, int mode, quint32 period, quint32 timeout)
{
    // These firmwares let a running timer run on; the others restart it.
    if (countsWholePeriods(mode) && timer->isActive())
        return;
    timer->start(timerInterval(mode, period, timeout));
}

void GestureReplay::endStroke()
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

void GestureReplay::tapTimeoutTimedout()
{
    m_tapFlag = false;
    m_tapTimer->stop();
    emit timedOut();
}

void GestureReplay::tapHoldTimeoutTimedout()
{
    m_tapHoldFlag = false;
    m_tapHoldTimer->stop();
    emit timedOut();
}

bool GestureReplay::take(const QByteArray &touchData, int mode)
{
    if (touchData.size() < 1 + TouchPosition::Size)
        return false;
    const int flags = touchData.at(0) & 0x05;
    if (flags == 0) {
        // The bridge goes on reporting while nothing touches. Only the first
        // report after a stroke is its release: were every one a release, it
        // would restart the tap timer again and again, and the area for a
        // further tap would never go.
        if (m_newStroke)
            return false;
        endStroke();
        // The tap may still become a double tap: its area stays up for the
        // idle-period tap interval.
        if (m_tapFlag)
            startGestureTimer(m_tapTimer, mode, m_idlePeriod, m_tapTimeout);
        return true;
    }

    m_fingerState = flags == 1 ? 1 : 2;
    if (m_fingerState != s_previousFingerState) {
        endStroke();
        s_previousFingerState = m_fingerState;
    }

    QPoint point = TouchPosition::decode(touchData, 1);
    if (countsYFromOtherEdge(mode)) {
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
        startGestureTimer(m_tapTimer, mode, m_activePeriod, m_tapTimeout);
        startGestureTimer(m_tapHoldTimer, mode, m_activePeriod, m_tapHoldTimeout);
        return true;
    }

    const qint64 tapX = m_tapStart.x();
    const qint64 tapY = m_tapStart.y();
    const qint64 tap = m_tapDistance;
    if (m_tapFlag && (x < tapX - tap || x > tapX + tap || y < tapY - tap || y > tapY + tap)) {
        m_tapFlag = false;
        m_tapHoldFlag = false;
    }
    if (!m_insideStart && !m_edgeStart)
        return true;
    const qint64 sx = m_xSwipeDistance;
    const qint64 sy = m_ySwipeDistance;
    const QPoint a = m_swipeAnchors.first();
    if (x >= a.x() - sx && x <= a.x() + sx && y >= a.y() - sy && y <= a.y() + sy)
        return true;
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
    return true;
}
