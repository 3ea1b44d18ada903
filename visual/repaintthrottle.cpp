#include "visual/repaintthrottle.h"

#include <QAbstractEventDispatcher>
#include <QWidget>

RepaintThrottle::RepaintThrottle(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &RepaintThrottle::repaint);
    // The dispatcher says it is awake when it has done the work of a
    // wake-up, and when the loop is turned from within a slot.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(view->thread()))
        connect(dispatcher, &QAbstractEventDispatcher::awake, this, &RepaintThrottle::paintIfDue);
}

void RepaintThrottle::repaint()
{
    m_frameTimer.stop();
    m_sinceUpdate.start();
    m_fingerPaced = false;
    if (QAbstractEventDispatcher::instance(m_view->thread()))
        m_due = true;
    else
        m_view->update();
}

void RepaintThrottle::paintIfDue()
{
    if (!m_due)
        return;
    m_due = false;
    m_view->repaint();
}

void RepaintThrottle::request(Pace pace)
{
    // A view on a tab not shown paints when it is shown, with the data it has
    // by then; until then its data costs no repaint and no timer.
    if (!m_view->isVisible())
        return;
    // A repaint due at the end of this wake-up shows this data too: the rest
    // of a gathering's packets cost no timer and no clock.
    if (m_due)
        return;
    if (pace == Pace::Finger)
        m_fingerPaced = true;
    const int frameMs = m_fingerPaced ? FrameMs : SignalsFrameMs;
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : qint64(frameMs);
    if (since >= frameMs - FrameSlackMs) {
        repaint();
        return;
    }
    // A finger's data may bring a repaint waiting for the signals' pace forward.
    const int waitMs = int(frameMs - since) + LastDataMs;
    if (!m_frameTimer.isActive() || m_frameTimer.remainingTime() > waitMs)
        m_frameTimer.start(waitMs);
}
