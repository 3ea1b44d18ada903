#include "visual/repaintthrottle.h"

#include <QWidget>

namespace {

// Shortest time between two repaints driven by data, about one 60 Hz frame.
const qint64 FrameMs = 16;

} // namespace

RepaintThrottle::RepaintThrottle(QWidget *view)
    : QObject(view)
    , m_view(view)
{
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        m_sinceUpdate.start();
        m_view->update();
    });
}

void RepaintThrottle::request()
{
    if (m_frameTimer.isActive())
        return; // a repaint is already due and will show this data too
    const qint64 since = m_sinceUpdate.isValid() ? m_sinceUpdate.elapsed() : FrameMs;
    if (since >= FrameMs) {
        m_sinceUpdate.start();
        m_view->update();
    } else {
        m_frameTimer.start(int(FrameMs - since));
    }
}
