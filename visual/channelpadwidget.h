#pragma once

#include <QByteArray>
#include <QPoint>
#include <QSize>
#include <QVector>
#include <QWidget>

class RepaintThrottle;

// What the touch, gestures and sensor views share: the device mode they are
// given (by the link controller, or by whoever feeds them), the normalized
// and raw channel signals (the gestures view draws none), the repaint
// throttle their data slots request repaints through, the channel counts
// (reported counts wait until the pin configuration is applied, so the view
// shows what the controller runs), the two touch thresholds, and the layout
// of the channel pad with its two signal strips, kept for the widget's size.
class ChannelPadWidget : public QWidget
{
    Q_OBJECT

public:
    // Pending counts, taken over when the pin configuration is applied.
    void setNumberOfXChannels(quint32 count);
    void setNumberOfYChannels(quint32 count);
    void setTouchThresholdX(quint32 threshold);
    void setTouchThresholdY(quint32 threshold);
    // The controller's coordinate bits, asked by the link controller once
    // per opening; the device modes that report positions at their own full
    // scale take it when the pin configuration is applied. 0 (no answer)
    // gives a full scale of 0, which hides every mapped mark.
    void setCoordinateBits(quint32 bits);
    quint32 coordinateBits() const { return m_coordinateBits; }

    void setDeviceMode(int deviceMode);
    int deviceMode() const { return m_deviceMode; }

    quint32 numberOfXChannels() const { return m_numberOfXChannels; }
    quint32 numberOfYChannels() const { return m_numberOfYChannels; }
    quint32 touchThresholdX() const { return m_touchThresholdX; }
    quint32 touchThresholdY() const { return m_touchThresholdY; }
    const QByteArray &selfNormalizedData() const { return m_selfNormalizedData; }
    const QVector<quint32> &selfRawData() const { return m_selfRawData; }

public slots:
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);

protected:
    // padFraction: the share of the width and height the pad takes.
    ChannelPadWidget(float padFraction, QWidget *parent);

    void resizeEvent(QResizeEvent *event) override;
    void computeGeometry(int width, int height);

    // Geometry is whole pixels; the range guard keeps a wild value (a huge
    // widget, a stray coordinate) from overflowing the conversion.
    static int toPixel(qreal value);

    // The full scale of both axes that the coordinate bits give.
    quint32 coordinateFullScale() const;

    // The data slots may come a thousand times a second; the view is
    // repainted at most once per display frame, with the newest data.
    RepaintThrottle *m_repaint;
    QByteArray m_selfNormalizedData;
    QVector<quint32> m_selfRawData;
    quint32 m_coordinateBits = 0;
    int m_deviceMode = 8;
    quint32 m_touchThresholdX = 100;
    quint32 m_touchThresholdY = 100;
    quint32 m_numberOfXChannels = 9;
    quint32 m_numberOfYChannels = 6;
    quint32 m_pendingNumberOfXChannels = 9;
    quint32 m_pendingNumberOfYChannels = 6;

    float m_touchSizeFactor = 0.02f;
    float m_padFraction;
    float m_stripFraction = 0.15f;
    float m_padWidth = 0;
    float m_padHeight = 0;
    float m_cellWidth = 0;
    float m_cellHeight = 0;
    float m_stripWidth = 0;
    float m_stripHeight = 0;
    float m_yStripLeft = 0;
    float m_xStripTop = 0;
    QSize m_geometrySize;
};
