#pragma once

#include "tuning/minmaxdecimation.h"
#include "tuning/signalhistory.h"

#include <QByteArray>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QStringList>
#include <QWidget>

class QPainter;
class RepaintThrottle;

// Strip chart of the per-channel normalized signals over the last seconds:
// the X channels in the upper pane, the Y channels in the lower one, each on
// a 0..255 scale with its axis's touch threshold drawn across as a dashed
// line, the newest frame at the right edge. Each column of pixels shows, per
// channel, the span from the smallest to the largest sample that fell into
// it (MinMaxDecimation), joined to the previous column, so a spike of one
// sample stays visible at any rate. Under the mouse: a cursor line and a box
// with the time and each visible channel's min..max in that column.
//
// Data arrive by selfNormalizedDataSlot() (one byte per channel, X channels
// first, then Y, as the self-normalized job reports them), stamped with a
// monotonic clock on arrival and kept in a fixed SignalHistory ring; repaints
// are held to one per display frame. Paused, the view keeps showing a frozen
// copy of the ring while the live ring goes on filling, so nothing is lost
// across a pause.
//
// Everything drawn is computed in paintEvent from the stored state, so the
// view can be fed through its setters and appendFrame() and rendered into a
// QImage without a link.
class SignalHistoryView : public QWidget
{
    Q_OBJECT

public:
    enum Group { XGroup, YGroup };

    explicit SignalHistoryView(QWidget *parent = nullptr);

    // Channel counts of the sensor (X channels first in each frame). A change
    // empties the history: older frames were laid out for other counts.
    void setChannelCounts(int xChannels, int yChannels);
    int xChannelCount() const { return m_xChannels; }
    int yChannelCount() const { return m_yChannels; }

    // Touch thresholds of the X and Y channels (0..255).
    void setTouchThresholds(int x, int y);
    int touchThreshold(Group group) const { return group == XGroup ? m_thresholdX : m_thresholdY; }

    // index counts over all channels as a frame holds them: 0 .. X count - 1
    // are X1.., then the Y channels. Visibility is kept per group, so a
    // change of the X count does not move the Y channels' visibility.
    void setChannelVisible(int index, bool visible);
    bool isChannelVisible(int index) const;

    // Paused, the view shows what it showed when paused until resumed; data
    // arriving meanwhile are kept and shown on resuming.
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }

    // Length of the time axis, 1 to 60 s (10 s by default). The ring holds
    // about 16 s of the 1 kHz job, so at that rate a longer window shows the
    // older part empty.
    void setWindowSeconds(int seconds);
    int windowSeconds() const { return int(m_windowUs / 1000000); }

    void clear();

    // Appends one frame with the given time stamp (microseconds of a
    // monotonic clock) instead of the arrival time; for tests, benchmarks
    // and replays. Do not mix with selfNormalizedDataSlot() on one view.
    void appendFrame(qint64 timeUs, const quint8 *values, int count);
    // The live ring (it goes on filling while paused).
    const SignalHistory &history() const { return m_live; }

    // Where each group's chart is drawn, in widget coordinates.
    QRect plotRect(Group group) const;
    // The cursor box's lines at a widget position: the time ("-2.35 s"),
    // then "X3  120..134" per visible channel of the pane under pos
    // ("X3  120" for a single value, "X3  -" for no sample there). Empty when
    // pos is over neither pane.
    QStringList readoutAt(const QPoint &pos) const;

    // Colour of the n-th channel of a group (0-based); X and Y share the list.
    static QColor channelColour(int indexInGroup);
    // "X1".."X22", "Y1".."Y22" for an index over all channels.
    static QString channelName(int index, int xChannels);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void pausedChanged(bool paused);

public slots:
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Geometry
    {
        QRect legend[2];
        QRect plot[2];
        int timeLabelTop = 0;
    };
    Geometry chartGeometry() const;
    int legendRows(Group group, int width) const;
    const SignalHistory &shownHistory() const { return m_paused ? m_frozen : m_live; }
    // The shown time window [from, to): the newest shown frame is the last
    // instant in it.
    void window(qint64 *fromUs, qint64 *toUs) const;
    int firstChannel(Group group) const { return group == XGroup ? 0 : m_xChannels; }
    int channelCount(Group group) const { return group == XGroup ? m_xChannels : m_yChannels; }
    bool visibleInGroup(Group group, int indexInGroup) const;
    qreal pixelRatio() const;

    void drawPlot(QPainter &painter, Group group, const QRect &plot, qint64 fromUs, qint64 toUs);
    void drawLegend(QPainter &painter, Group group, const QRect &area) const;
    void drawThreshold(QPainter &painter, Group group, const QRect &plot) const;
    void drawTimeAxis(QPainter &painter, const Geometry &g) const;
    void drawCursor(QPainter &painter, const Geometry &g) const;

    SignalHistory m_live;
    SignalHistory m_frozen;
    int m_xChannels = 9;
    int m_yChannels = 6;
    int m_thresholdX = 100;
    int m_thresholdY = 100;
    quint64 m_hiddenX = 0;
    quint64 m_hiddenY = 0;
    bool m_paused = false;
    qint64 m_windowUs = 10000000;
    QPoint m_mouse{-1, -1};
    QElapsedTimer m_clock;
    RepaintThrottle *m_throttle;

    // Scratch of paintEvent, kept to avoid reallocating per paint.
    MinMaxDecimation m_decimation;
    QImage m_plotImage[2];
};
