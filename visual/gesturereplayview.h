#pragma once

#include <QByteArray>
#include <QPoint>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include "visual/channelpadwidget.h"
#include "viewmodels/gesturereplay.h"

class QPainter;

// Painter of the Gestures tab's main visualization: draws the GestureReplay
// model, how the controller's gesture recogniser sees a stroke: the edge band, the tap area with its timing (tap possible, then
// hold, then neither), the chain of swipe boxes the finger leaves with an
// arrow for each step, the area where a further tap counts after release,
// and the fading path of the finger.
class GestureReplayView : public ChannelPadWidget
{
    Q_OBJECT

public:
    using Direction = GestureReplay::Direction;
    static constexpr Direction Left = GestureReplay::Left;
    static constexpr Direction Right = GestureReplay::Right;
    static constexpr Direction Up = GestureReplay::Up;
    static constexpr Direction Down = GestureReplay::Down;
    static constexpr Direction EdgeStart = GestureReplay::EdgeStart;
    static constexpr Direction InsideStart = GestureReplay::InsideStart;

    explicit GestureReplayView(QWidget *parent = nullptr);

    static int timerInterval(int deviceMode, quint32 period, quint32 timeout)
    {
        return GestureReplay::timerInterval(deviceMode, period, timeout);
    }

    // The gesture parameters as the controller reports them, for the replay.
    void setActivePeriod(quint32 address, quint32 value) { m_replay->setActivePeriod(address, value); }
    void setIdlePeriod(quint32 address, quint32 value) { m_replay->setIdlePeriod(address, value); }
    void setXSwipeDistanceThreshold(quint32 value) { m_replay->setXSwipeDistanceThreshold(value); }
    void setYSwipeDistanceThreshold(quint32 value) { m_replay->setYSwipeDistanceThreshold(value); }
    void setSwipeTimeout(quint32 value) { m_replay->setSwipeTimeout(value); }
    void setTapDistanceThreshold(quint32 value) { m_replay->setTapDistanceThreshold(value); }
    void setMultiTapDistanceThreshold(quint32 value) { m_replay->setMultiTapDistanceThreshold(value); }
    void setTapTimeout(quint32 value) { m_replay->setTapTimeout(value); }
    void setTapHoldTimeout(quint32 value) { m_replay->setTapHoldTimeout(value); }
    void setEdgeAreaBoundary(quint32 value) { m_replay->setEdgeAreaBoundary(value); }
    void setWheelPostscaler(quint32 value) { m_replay->setWheelPostscaler(value); }

    // Overrides the full scale that applyPinConfigurationSlot() derived.
    void setResolution(quint32 xResolution, quint32 yResolution);

    const GestureReplay &replay() const { return *m_replay; }
    quint32 activePeriod() const { return m_replay->activePeriod(); }
    quint32 idlePeriod() const { return m_replay->idlePeriod(); }
    quint32 xResolution() const { return m_replay->xResolution(); }
    quint32 yResolution() const { return m_replay->yResolution(); }
    bool isTapPossible() const { return m_replay->isTapPossible(); }
    bool isTapHoldPending() const { return m_replay->isTapHoldPending(); }
    const QVector<QPoint> &strokePoints() const { return m_replay->strokePoints(); }
    const QVector<QPoint> &swipeAnchors() const { return m_replay->swipeAnchors(); }
    const QVector<int> &directionCodes() const { return m_replay->directionCodes(); }
    const QTimer *tapTimer() const { return m_replay->tapTimer(); }
    const QTimer *tapHoldTimer() const { return m_replay->tapHoldTimer(); }

public slots:
    void applyPinConfigurationSlot();
    void gestureDataSlot(QByteArray gestureData);
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);
    void tapTimeoutTimedout() { m_replay->tapTimeoutTimedout(); }
    void tapHoldTimeoutTimedout() { m_replay->tapHoldTimeoutTimedout(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool canMap() const;
    QPointF map(const QPoint &controllerPoint) const;
    QSizeF mapDistance(quint32 x, quint32 y) const;
    void drawBox(QPainter &painter, const QPoint &centre, quint32 halfX, quint32 halfY, const QColor &colour) const;
    void drawRecogniser(QPainter &painter) const;
    void drawAnchorChain(QPainter &painter) const;
    void drawStroke(QPainter &painter) const;

    GestureReplay *m_replay;
    QByteArray m_selfNormalizedData;
    QVector<quint32> m_selfRawData;
};
