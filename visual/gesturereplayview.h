#pragma once

#include <QByteArray>
#include <QPoint>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "visual/channelpadwidget.h"

class ApplicationInterface;
class QPainter;
class RepaintThrottle;

// Painter of the Gestures tab's main visualization: replays how the
// controller's gesture recogniser sees a stroke, from the gesture parameters
// it reports: the edge band, the tap area with its timing (tap possible, then
// hold, then neither), the chain of swipe boxes the finger leaves with an
// arrow for each step, the area where a further tap counts after release,
// and the fading path of the finger.
class GestureReplayView : public ChannelPadWidget
{
    Q_OBJECT

public:
    // Direction codes of swipe steps, and the start markers of a stroke.
    enum Direction { Left = 0, Right = 1, Up = 2, Down = 3, EdgeStart = 8, InsideStart = 9 };

    explicit GestureReplayView(QWidget *parent = nullptr);

    // The controller's timer for a tap or tap hold, in milliseconds: the
    // period is the active period during a stroke and the idle period after
    // release, the timeout the tap or tap-hold timeout register.
    static int timerInterval(int deviceMode, quint32 period, quint32 timeout);

    void setActivePeriod(quint32 address, quint32 value);
    void setIdlePeriod(quint32 address, quint32 value);
    void setXSwipeDistanceThreshold(quint32 value);
    void setYSwipeDistanceThreshold(quint32 value);
    void setSwipeTimeout(quint32 value);
    void setTapDistanceThreshold(quint32 value);
    void setMultiTapDistanceThreshold(quint32 value);
    void setTapTimeout(quint32 value);
    void setTapHoldTimeout(quint32 value);
    void setEdgeAreaBoundary(quint32 value);
    void setWheelPostscaler(quint32 value);

    // Overrides the full scale that applyPinConfigurationSlot() derived.
    void setResolution(quint32 xResolution, quint32 yResolution);

    quint32 activePeriod() const { return m_activePeriod; }
    quint32 idlePeriod() const { return m_idlePeriod; }
    quint32 xResolution() const { return m_xResolution; }
    quint32 yResolution() const { return m_yResolution; }
    bool isTapPossible() const { return m_tapFlag; }
    bool isTapHoldPending() const { return m_tapHoldFlag; }
    const QVector<QPoint> &strokePoints() const { return m_strokePoints; }
    const QVector<QPoint> &swipeAnchors() const { return m_swipeAnchors; }
    const QVector<int> &directionCodes() const { return m_directionCodes; }
    const QTimer *tapTimer() const { return m_tapTimer; }
    const QTimer *tapHoldTimer() const { return m_tapHoldTimer; }

public slots:
    void applyPinConfigurationSlot();
    void gestureDataSlot(QByteArray gestureData);
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);
    void tapTimeoutTimedout();
    void tapHoldTimeoutTimedout();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startGestureTimer(QTimer *timer, quint32 period, quint32 timeout);
    void endStroke();
    bool canMap() const;
    QPointF map(const QPoint &controllerPoint) const;
    QSizeF mapDistance(quint32 x, quint32 y) const;
    void drawBox(QPainter &painter, const QPoint &centre, quint32 halfX, quint32 halfY, const QColor &colour) const;
    void drawRecogniser(QPainter &painter) const;
    void drawAnchorChain(QPainter &painter) const;
    void drawStroke(QPainter &painter) const;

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
    QPoint m_tapStart;
    QVector<int> m_directionCodes;
    QTimer *m_tapTimer;
    QTimer *m_tapHoldTimer;
    QByteArray m_selfNormalizedData;
    QVector<quint32> m_selfRawData;
    quint8 m_coordinateBits = 0;
    quint32 m_xResolution = 9 * 64;
    quint32 m_yResolution = 6 * 64;
    quint32 m_fingerState = 0;
    QVector<QPoint> m_strokePoints;
    QVector<QPoint> m_swipeAnchors;
    RepaintThrottle *m_repaint;

    // Finger state of the last touching packet, shared by every instance of
    // this view (and kept apart from the touch view's).
    static quint32 s_previousFingerState;
};
