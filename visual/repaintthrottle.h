#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Coalesces data-driven repaints of a view: the touch job may report a
// thousand times a second, but the view is repainted at most once per
// display frame, always with the newest data. A repaint is made when the
// event loop has done the work of its wake-up, so that it shows all the data
// that wake-up handed over, and without a posted event of its own (which
// would wake the loop once more, for the paint alone).
class RepaintThrottle : public QObject
{
    Q_OBJECT

public:
    // Shortest time between two repaints driven by data, about one 60 Hz frame.
    static constexpr int FrameMs = 16;
    // ... give or take this much: the stream's deliveries come a frame apart
    // by a timer that may fire a little early, and a delivery put off for a
    // fraction of a millisecond would be shown only with the next one, a
    // whole frame later.
    static constexpr int FrameSlackMs = 2;
    // A request within a frame of the last repaint waits for a later request
    // to repaint; only when none comes this long after the frame has passed
    // does the view repaint on its own. The link hands its packets over every
    // few milliseconds while it streams, so the repaint then happens in the
    // same wake-up as the packets it shows instead of in one of its own.
    static constexpr int LastDataMs = 8;

    // What the data moves. A finger is shown at the display's rate; data
    // that moves only the signal bars and their values is shown at a third
    // of it, about twenty times a second: at a quiet pad's noise those
    // numbers flicker unreadably at the display's rate, bars at that pace
    // still follow a finger's stroke, and drawing them is the larger part of
    // a frame, which the utility pays for all day while it is left open.
    enum class Pace { Finger, Signals };
    static constexpr int SignalsFrameMs = 3 * FrameMs + 1;

    explicit RepaintThrottle(QWidget *view);

    void request(Pace pace = Pace::Finger);

private:
    void repaint();
    void paintIfDue();

    QWidget *m_view;
    bool m_due = false;
    // A request since the last repaint brought data shown at the finger's pace.
    bool m_fingerPaced = false;
    QTimer m_frameTimer;
    QElapsedTimer m_sinceUpdate;
};
