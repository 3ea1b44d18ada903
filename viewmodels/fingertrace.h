#pragma once

#include <QByteArray>
#include <QPoint>
#include <QVector>

// What the touch view draws of the fingers, kept apart from the painting:
// the newest positions of finger one (and, in device mode 6, finger two),
// newest first, and the finger state of the last touching report. With auto
// clear on, a release or a switch between one and two fingers starts the
// trace afresh and a list is held to about a hundred positions; with it off,
// the trace grows until it is cleared.
class FingerTrace
{
public:
    // A list never holds more than this many positions once the cap has run
    // and the new one has been inserted.
    static constexpr int PointCap = 100;

    // Takes one touch report of the given device mode (state byte, then one
    // position, or two in mode 6); a Y counted from the other edge is turned
    // round against yResolution. True when the trace changed: false, with
    // nothing changed, for a report too short to hold the first position and
    // for a release that finds nothing to clear.
    bool take(const QByteArray &touchData, int mode, quint32 yResolution);
    // Clears finger one, and finger two where the mode tracks it.
    void clear(int mode);
    // A new pin configuration: finger one's positions belong to the old one.
    void clearFingerOne() { m_fingerOne.clear(); }

    void setAutoClear(bool enable) { m_autoClear = enable; }
    bool autoClear() const { return m_autoClear; }
    // 0 no touch, 1 one finger, 2 two fingers.
    quint32 fingerState() const { return m_fingerState; }
    const QVector<QPoint> &fingerOne() const { return m_fingerOne; }
    const QVector<QPoint> &fingerTwo() const { return m_fingerTwo; }

private:
    QVector<QPoint> m_fingerOne;
    QVector<QPoint> m_fingerTwo;
    quint32 m_fingerState = 0;
    bool m_autoClear = true;

    // Finger state of the last touching report, shared by every trace.
    static quint32 s_previousFingerState;
};
