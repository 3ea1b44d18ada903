/*
 * Holds the state the touch, gestures and sensor views share. The data slots store the newest
 * signal arrays and ask the repaint throttle for a repaint at signal pace. The setters record
 * thresholds, device mode and coordinate bits, while channel counts go to pending fields that a
 * subclass takes over later. computeGeometry derives the pad, cell and strip sizes from a widget
 * size and the current channel counts, and resizeEvent reruns it. m_geometrySize records the size
 * the geometry was computed for, so a painter can tell when it is stale.
 */
#include "visual/channelpadwidget.h"

#include <QResizeEvent>

#include <algorithm>
#include <climits>

#include "visual/repaintthrottle.h"

ChannelPadWidget::ChannelPadWidget(float padFraction, QWidget *parent)
    : QWidget(parent)
    , m_repaint(new RepaintThrottle(this))
    , m_padFraction(padFraction)
{
}

void ChannelPadWidget::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    m_selfNormalizedData = selfNormalizedData;
    m_repaint->request(RepaintThrottle::Pace::Signals);
}

void ChannelPadWidget::selfRawDataSlot(QVector<quint32> selfRawData)
{
    m_selfRawData = selfRawData;
    m_repaint->request(RepaintThrottle::Pace::Signals);
}

void ChannelPadWidget::setNumberOfXChannels(quint32 count)
{
    // Only the pending count changes here. The drawn count and the geometry stay as they are until
    // a subclass takes the count over, so no repaint is asked for.
    m_pendingNumberOfXChannels = count;
}

void ChannelPadWidget::setNumberOfYChannels(quint32 count)
{
    m_pendingNumberOfYChannels = count;
}

void ChannelPadWidget::setTouchThresholdX(quint32 threshold)
{
    m_touchThresholdX = threshold;
    update();
}

void ChannelPadWidget::setTouchThresholdY(quint32 threshold)
{
    m_touchThresholdY = threshold;
    update();
}

void ChannelPadWidget::setCoordinateBits(quint32 bits)
{
    m_coordinateBits = bits;
}

quint32 ChannelPadWidget::coordinateFullScale() const
{
    // Positions are kept in QPoint, so the full scale must stay an int; the
    // register is a byte and could claim more bits than that.
    const quint32 bits = std::min<quint32>(m_coordinateBits, 31);
    // Example: 12 bits gives 4095 and 0 bits gives 0. A claim of 40 bits is cut to 31, giving
    // 2147483647, which still fits an int.
    return (quint32(1) << bits) - 1;
}

void ChannelPadWidget::setDeviceMode(int deviceMode)
{
    m_deviceMode = deviceMode;
    update();
}

void ChannelPadWidget::computeGeometry(int width, int height)
{
    const float w = float(width);
    const float h = float(height);
    // With 9 X channels on a 900-pixel-wide pad, each cell is 100 pixels wide.
    m_padWidth = w * m_padFraction;
    m_padHeight = h * m_padFraction;
    // A zero channel count leaves a zero cell: nothing is drawn along that axis.
    m_cellWidth = m_numberOfXChannels ? m_padWidth / float(m_numberOfXChannels) : 0.0f;
    m_cellHeight = m_numberOfYChannels ? m_padHeight / float(m_numberOfYChannels) : 0.0f;
    m_stripWidth = w * m_stripFraction;
    m_stripHeight = h * m_stripFraction;
    // The Y strip takes the rightmost strip fraction of the width and the X strip the bottom one.
    // At 0.15 and 400 pixels wide, the Y strip starts at x = 340.
    m_yStripLeft = w * (1.0f - m_stripFraction);
    m_xStripTop = h * (1.0f - m_stripFraction);
    m_geometrySize = QSize(width, height);
}

void ChannelPadWidget::resizeEvent(QResizeEvent *event)
{
    computeGeometry(event->size().width(), event->size().height());
    QWidget::resizeEvent(event);
}

int ChannelPadWidget::toPixel(qreal value)
{
    // The negated comparisons also catch NaN, which returns INT_MIN / 2. In range, the value
    // truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    if (!(value > qreal(INT_MIN / 2)))
        return INT_MIN / 2;
    if (!(value < qreal(INT_MAX / 2)))
        return INT_MAX / 2;
    return int(value);
}
