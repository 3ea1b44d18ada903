#include "viewmodels/fingertrace.h"

#include "protocol/devicemodetraits.h"
#include "protocol/touchposition.h"

quint32 FingerTrace::s_previousFingerState = 0;

namespace {

// Touch state bits 0 and 2 tell one finger from two; bit 1 is not a touch.
const char TouchFlagsMask = 0x05;

bool tracksSecondFinger(int mode)
{
    return DeviceModeTraits::of(mode).twoFingers;
}

bool countsYFromOtherEdge(int mode)
{
    return DeviceModeTraits::of(mode).yOrientation == DeviceModeTraits::YOrientation::BottomUp;
}

} // namespace

void FingerTrace::clear(int mode)
{
    m_fingerOne.clear();
    if (tracksSecondFinger(mode))
        m_fingerTwo.clear();
}

bool FingerTrace::take(const QByteArray &touchData, int mode, quint32 yResolution)
{
    if (touchData.size() < 1 + TouchPosition::Size)
        return false;

    const int flags = touchData.at(0) & TouchFlagsMask;
    if (flags == 0) {
        const bool cleared = m_fingerState == 0 && m_fingerOne.isEmpty()
                             && !(tracksSecondFinger(mode) && !m_fingerTwo.isEmpty());
        if (!m_autoClear || cleared)
            return false;
        clear(mode);
        m_fingerState = 0;
        return true;
    }

    m_fingerState = (flags == 1) ? 1 : 2;
    const bool stateChanged = m_fingerState != s_previousFingerState;
    s_previousFingerState = m_fingerState;
    if (m_autoClear) {
        // A switch between one and two fingers starts the trace afresh.
        if (stateChanged)
            clear(mode);
        while (m_fingerOne.size() > PointCap)
            m_fingerOne.removeLast();
        if (tracksSecondFinger(mode)) {
            while (m_fingerTwo.size() > PointCap)
                m_fingerTwo.removeLast();
        }
    }

    QPoint first = TouchPosition::decode(touchData, 1);
    if (countsYFromOtherEdge(mode)) {
        // A Y past the full scale (a stale resolution) lands on the edge
        // rather than wrapping.
        const quint32 y = quint32(first.y());
        first.setY(y <= yResolution ? int(yResolution - y) : 0);
    }
    m_fingerOne.prepend(first);

    if (tracksSecondFinger(mode) && touchData.size() >= 1 + 2 * TouchPosition::Size)
        m_fingerTwo.prepend(TouchPosition::decode(touchData, 1 + TouchPosition::Size));
    return true;
}
