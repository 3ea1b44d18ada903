#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QVector>

class QTimer;

// How the controller's gesture recogniser sees a stroke, replayed from the
// touch reports and the gesture parameters it reports, without painting: the
// fading path of the finger, the chain of swipe boxes it leaves with the
// direction of each step, whether a tap (and a tap hold) is still possible,
// with the controller's timers for them, and where a stroke started (inside
// or at the edge band).
class GestureReplay : public QObject
{
    Q_OBJECT

public:
    // Direction codes of swipe steps, and the start markers of a stroke.
    enum Direction { Left = 0, Right = 1, Up = 2, Down = 3, EdgeStart = 8, InsideStart = 9 };

    explicit GestureReplay(QObject *parent = nullptr);

    // The controller's timer for a tap or tap hold, in milliseconds: the
    // period is the active period during a stroke and the idle period after
    // release, the timeout the tap or tap-hold timeout register.
    static int timerInterval(int deviceMode, quint32 period, quint32 timeout);

    // The periods arrive a byte at a time, by register address.
    void setActivePeriod(quint32 address, quint32 value);
    void setIdlePeriod(quint32 address, quint32 value);
    void setXSwipeDistanceThreshold(quint32 value) { m_xSwipeDistance = value; }
    void setYSwipeDistanceThreshold(quint32 value) { m_ySwipeDistance = value; }
    void setSwipeTimeout(quint32 value) { m_swipeTimeout = value; }
    void setTapDistanceThreshold(quint32 value) { m_tapDistance = value; }
    void setMultiTapDistanceThreshold(quint32 value) { m_multiTapDistance = value; }
    void setTapTimeout(quint32 value) { m_tapTimeout = value; }
    void setTapHoldTimeout(quint32 value) { m_tapHoldTimeout = value; }
    void setEdgeAreaBoundary(quint32 value) { m_edgeBoundary = value; }
    void setWheelPostscaler(quint32 value) { m_wheelPostscaler = value; }
    void setResolution(quint32 xResolution, quint32 yResolution);

    // Takes one touch report of the given device mode; false, with nothing
    // changed, for one too short to hold a position.
    bool take(const QByteArray &touchData, int mode);
    // The stroke is over (a release, a new pin configuration); the tap flag
    // and its timer outlive it.
    void endStroke();

    quint32 activePeriod() const { return m_activePeriod; }
    quint32 idlePeriod() const { return m_idlePeriod; }
    quint32 xResolution() const { return m_xResolution; }
    quint32 yResolution() const { return m_yResolution; }
    quint32 xSwipeDistance() const { return m_xSwipeDistance; }
    quint32 ySwipeDistance() const { return m_ySwipeDistance; }
    quint32 tapDistance() const { return m_tapDistance; }
    quint32 multiTapDistance() const { return m_multiTapDistance; }
    quint32 edgeBoundary() const { return m_edgeBoundary; }
    quint32 fingerState() const { return m_fingerState; }
    QPoint tapStart() const { return m_tapStart; }
    bool isTapPossible() const { return m_tapFlag; }
    bool isTapHoldPending() const { return m_tapHoldFlag; }
    const QVector<QPoint> &strokePoints() const { return m_strokePoints; }
    const QVector<QPoint> &swipeAnchors() const { return m_swipeAnchors; }
    const QVector<int> &directionCodes() const { return m_directionCodes; }
    const QTimer *tapTimer() const { return m_tapTimer; }
    const QTimer *tapHoldTimer() const { return m_tapHoldTimer; }

public slots:
    void tapTimeoutTimedout();
    void tapHoldTimeoutTimedout();

signals:
    // A timer ran out and changed what is shown.
    void timedOut();

private:
    void startGestureTimer(QTimer *timer, int mode, quint32 period, quint32 timeout);

    bool m_newStroke = true;
    bool m_tapFlag = false;
    bool m_tapHoldFlag = false;
    bool m_insideStart = false;
    bool m_edgeStart = false;
    quint32 m_activePeriod = 645;
    quint32 m_idlePeriod = 1290;
    quint32 m_xSwipeDistance = 48;
    quint32 m_ySwipeDistance = 48;
    quint32 m_swipeTimeout = 35;
    quint32 m_tapDistance = 20;
    quint32 m_multiTapDistance = 64;
    quint32 m_tapTimeout = 25;
    quint32 m_tapHoldTimeout = 60;
    quint32 m_edgeBoundary = 0;
    quint32 m_wheelPostscaler = 2;
    quint32 m_xResolution = 9 * 64;
    quint32 m_yResolution = 6 * 64;
    quint32 m_fingerState = 0;
    QPoint m_tapStart;
    QVector<int> m_directionCodes;
    QVector<QPoint> m_strokePoints;
    QVector<QPoint> m_swipeAnchors;
    QTimer *m_tapTimer;
    QTimer *m_tapHoldTimer;

    // Finger state of the last touching report, shared by every replay (and
    // kept apart from the touch view's trace).
    static quint32 s_previousFingerState;
};
