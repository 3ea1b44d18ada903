#include "visual/repaintthrottle.h"

#include <QWidget>

RepaintThrottle::RepaintThrottle(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &RepaintThrottle::repaint);
}

void RepaintThrottle::repaint()
{
    m_frameTimer.stop();
    m_sinceUpdate.start();
    m_view->update();
}

void RepaintThrottle::request()
{
    // A view on a tab not shown paints when it is shown, with the data it has
    // by then; until then its data costs no repaint and no timer.
    if (!m_view->isVisible())
        return;
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : qint64(FrameMs);
    if (since >= FrameMs - FrameSlackMs) {
        repaint();
        return;
    }
    if (!m_frameTimer.isActive())
        m_frameTimer.start(int(FrameMs - since) + LastDataMs);
}
