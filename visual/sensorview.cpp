#include "visual/sensorview.h"

#include "config/registermap.h"
#include "protocol/devicemodetraits.h"
#include "protocol/touchposition.h"
#include "visual/repaintthrottle.h"
#include "visual/signalbar.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <climits>

namespace {

// A path holds at most this many points before the new one is inserted.
const int PointCap = 100;

} // namespace

SensorView::SensorView(QWidget *parent)
    : ChannelPadWidget(0.75f, parent)
{
    // The view paints its white body itself, so that a repaint at the data
    // rate does not repaint the panel's frame beneath it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    computeGeometry(width(), height());
}

void SensorView::setPinMapRegister(quint32 address, quint32 value)
{
    // The routing only hands on 0x75 to 0x8B; anything else has no row.
    if (address < RegisterMap::PinMapFirst || address - RegisterMap::PinMapFirst >= quint32(PinTableSize))
        return;
    m_pendingPinTable[int(address - RegisterMap::PinMapFirst)] = value;
    update();
}

void SensorView::applyPinConfigurationSlot()
{
    m_numberOfXChannels = m_pendingNumberOfXChannels;
    m_numberOfYChannels = m_pendingNumberOfYChannels;
    computeGeometry(m_geometrySize.width(), m_geometrySize.height());
    m_touchPoints.clear();
    m_appliedPinTable = m_pendingPinTable;
    update();
}

void SensorView::touchDataSlot(QByteArray touchData)
{
    if (touchData.size() < 4)
        return;
    // This view looks at the first finger's bit alone.
    if (!(touchData.at(0) & 0x01)) {
        if (!m_touchPoints.isEmpty()) {
            m_touchPoints.clear();
            m_repaint->request();
        }
        return;
    }
    m_fingerState = (touchData.at(0) & 0x05) == 0x01 ? 1 : 2;
    while (m_touchPoints.size() > PointCap)
        m_touchPoints.removeLast();
    QPoint point = TouchPosition::decode(touchData, 1);
    const int mode = deviceMode();
    if (DeviceModeTraits::of(mode).yOrientation == DeviceModeTraits::YOrientation::BottomUp) {
        // These firmwares count Y from the other edge; a Y past the full
        // scale lands on the edge rather than wrapping.
        const quint32 full = m_numberOfYChannels * 64;
        const quint32 y = quint32(point.y());
        point.setY(y <= full ? int(full - y) : 0);
    }
    m_touchPoints.prepend(point);
    m_repaint->request();
}

QString SensorView::channelLabel(quint32 channel) const
{
    if (channel < quint32(m_appliedPinTable.size()))
        return QStringLiteral("%1\nAN%2").arg(channel).arg(m_appliedPinTable.at(int(channel)), 2, 10, QLatin1Char('0'));
    // No pin-map register exists for a channel this far up.
    return QString::number(channel);
}

bool SensorView::labelFont(const QFont &base, const QSize &room,
                                                          const QStringList &labels, QFont *font)
{
    QFont candidate = base;
    if (candidate.pointSizeF() <= 0)
        candidate.setPointSizeF(9);
    const auto fits = [&](const QFont &f) {
        const QFontMetrics metrics(f);
        for (const QString &label : labels) {
            const QSize needed = metrics.boundingRect(QRect(0, 0, 10000, 10000), Qt::AlignCenter, label).size();
            if (needed.width() > room.width() || needed.height() > room.height())
                return false;
        }
        return true;
    };
    while (!fits(candidate)) {
        if (candidate.pointSizeF() <= 6.0)
            return false;
        candidate.setPointSizeF(std::max(6.0, candidate.pointSizeF() - 0.5));
    }
    *font = candidate;
    return true;
}

bool SensorView::mapToPad(const QPoint &controllerPoint, QPoint *pixel) const
{
    // The coordinate scale follows the channel counts in every device mode.
    const quint32 xFull = m_numberOfXChannels * 64;
    const quint32 yFull = m_numberOfYChannels * 64;
    if (xFull == 0 || yFull == 0)
        return false;
    *pixel = QPoint(toPixel(float(controllerPoint.x()) / float(xFull) * m_padWidth),
                    toPixel(float(controllerPoint.y()) / float(yFull) * m_padHeight));
    return true;
}

void SensorView::paintEvent(QPaintEvent *)
{
    if (m_geometrySize != size())
        computeGeometry(width(), height());
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(QBrush(Qt::lightGray, Qt::SolidPattern));
    painter.setPen(QColor(Qt::lightGray));
    drawGrid(painter);
    drawTouchLayer(painter);
    drawSignalLayer(painter, deviceMode());
}

void SensorView::drawGrid(QPainter &painter) const
{
    const int padRight = toPixel(m_padWidth);
    const int padBottom = toPixel(m_padHeight);
    // Cells under a pixel would only smear the pad grey; draw what fits.
    if (m_cellWidth >= 1.0f) {
        for (int k = 0;; ++k) {
            const float x = (float(k) + 0.5f) * m_cellWidth;
            if (!(x < m_padWidth))
                break;
            painter.drawLine(toPixel(x), 0, toPixel(x), padBottom);
        }
    }
    if (m_cellHeight >= 1.0f) {
        for (int k = 0;; ++k) {
            const float y = (float(k) + 0.5f) * m_cellHeight;
            if (!(y < m_padHeight))
                break;
            painter.drawLine(0, toPixel(y), padRight, toPixel(y));
        }
    }
    painter.drawLine(padRight, 0, padRight, padBottom);
    painter.drawLine(0, padBottom, padRight, padBottom);
}

void SensorView::drawTouchLayer(QPainter &painter) const
{
    const float dotWidth = std::min(m_padWidth, m_padHeight) * m_touchSizeFactor;
    const QColor colour = m_fingerState == 2 ? QColor(255, 0, 0) : QColor(0, 0, 255);
    QPen pen(QBrush(Qt::blue), 3, Qt::SolidLine);
    pen.setWidth(toPixel(m_fingerState == 2 ? dotWidth : dotWidth * 0.25f));
    QPoint from;
    QPoint to;
    for (int i = 0; i + 1 < m_touchPoints.size(); ++i) {
        if (!mapToPad(m_touchPoints.at(i), &from) || !mapToPad(m_touchPoints.at(i + 1), &to))
            return;
        QColor segment = colour;
        segment.setAlpha(std::max(0, std::min(255, toPixel(255.0f - (float(i) / 100.0f) * 255.0f))));
        pen.setColor(segment);
        painter.setPen(pen);
        painter.drawLine(from, to);
    }

    QPoint p;
    if (m_touchPoints.isEmpty() || !mapToPad(m_touchPoints.first(), &p))
        return;
    painter.setPen(QPen(QColor(Qt::lightGray), toPixel(dotWidth * 0.5f)));
    painter.drawLine(0, p.y(), toPixel(m_padWidth), p.y());
    painter.drawLine(p.x(), 0, p.x(), toPixel(m_padHeight));
    painter.setPen(QPen(QBrush(QColor(0, 0, 255)), toPixel(dotWidth), Qt::SolidLine, Qt::RoundCap));
    painter.drawPoint(p);
}

void SensorView::drawSignalLayer(QPainter &painter, int mode) const
{
    const qint64 xCount = m_numberOfXChannels;
    const qint64 yCount = m_numberOfYChannels;
    if (xCount + yCount > m_selfNormalizedData.size())
        return;
    const int W = width();
    const int H = height();
    const auto value = [this](qint64 index) { return quint8(m_selfNormalizedData.at(int(index))); };
    // Labels keep to their cells: the font shrinks (not below 6 points)
    // until the widest label fits, and with more channels than that leaves
    // room for, the labels are left out rather than printed over each other.
    // The bars still show, without their outline when the cells are narrow.
    QStringList xLabels;
    for (qint64 i = 0; i < xCount; ++i)
        xLabels << channelLabel(quint32(i));
    QStringList yLabels;
    for (qint64 j = 0; j < yCount; ++j)
        yLabels << channelLabel(quint32(xCount + j));
    // Measuring every label is the dearest part of a paint; the fonts are
    // kept until the labels, the cells or the widget font change.
    const auto fitted = [&painter](LabelFit &fit, const QSize &room, const QStringList &labels) {
        if (!fit.valid || fit.base != painter.font() || fit.room != room || fit.labels != labels) {
            fit.base = painter.font();
            fit.room = room;
            fit.labels = labels;
            fit.fits = labelFont(fit.base, room, labels, &fit.font);
            fit.valid = true;
        }
        return fit.fits;
    };
    const bool xLabelsFit = fitted(m_xLabelFit, QSize(toPixel(m_cellWidth), toPixel(0.1f * float(H))), xLabels);
    const bool yLabelsFit = fitted(m_yLabelFit, QSize(toPixel(0.1f * float(W)), toPixel(m_cellHeight)), yLabels);
    const QFont xFont = m_xLabelFit.font;
    const QFont yFont = m_yLabelFit.font;

    // Zero-sized cells (no channels) draw nothing along that axis.
    if (m_cellWidth > 0.0f) {
        for (qint64 i = 0; i < xCount; ++i) {
            const quint8 v = value(i);
            SignalBar::draw(painter, QRectF(float(i) * m_cellWidth, m_xStripTop, m_cellWidth,
                                            float(v) / 255.0f * m_stripHeight),
                            v > m_touchThresholdX, m_cellWidth >= 3.0f);
            const QRect label(toPixel(float(i) * m_cellWidth), toPixel(m_padHeight), toPixel(m_cellWidth),
                              toPixel(0.1f * float(H)));
            if (!xLabelsFit)
                continue;
            painter.setPen(QColor(Qt::black));
            painter.setBrush(QColor(Qt::black));
            painter.setFont(xFont);
            painter.drawText(label, Qt::AlignCenter, xLabels.at(int(i)));
        }
    }
    if (m_cellHeight > 0.0f) {
        const bool backwards = DeviceModeTraits::of(mode).yChannelsListedBackwards;
        for (qint64 j = 0; j < yCount; ++j) {
            const quint8 v = value(backwards ? xCount + yCount - 1 - j : xCount + j);
            SignalBar::draw(painter, QRectF(m_yStripLeft, float(j) * m_cellHeight,
                                            float(v) / 255.0f * m_stripWidth, m_cellHeight),
                            v > m_touchThresholdY, m_cellHeight >= 3.0f);
            // The labels run from the bottom row upwards.
            const QRect label(toPixel(m_padWidth), toPixel(m_padHeight - float(j + 1) * m_cellHeight),
                              toPixel(0.1f * float(W)), toPixel(m_cellHeight));
            if (!yLabelsFit)
                continue;
            painter.setPen(QColor(Qt::black));
            painter.setBrush(QColor(Qt::black));
            painter.setFont(yFont);
            painter.drawText(label, Qt::AlignCenter, yLabels.at(int(j)));
        }
    }
}
