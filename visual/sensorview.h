#pragma once

#include <QByteArray>
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "visual/channelpadwidget.h"

class QPainter;

// Painter of the Sensor tab's main visualization: the channel grid, the
// current touch with a fading path, and one signal bar per channel labelled
// with its channel number and the analogue input the applied pin map gives
// it. Pin-map and channel-count reports wait until the pin configuration is
// applied, so the labels show what the controller runs, not what was typed.
class SensorView : public ChannelPadWidget
{
    Q_OBJECT

public:
    static constexpr int PinTableSize = 45;

    explicit SensorView(QWidget *parent = nullptr);

    void setPinMapRegister(quint32 address, quint32 value);

    quint32 fingerState() const { return m_fingerState; }
    const QVector<QPoint> &touchPoints() const { return m_touchPoints; }
    const QVector<quint32> &pendingPinTable() const { return m_pendingPinTable; }
    const QVector<quint32> &appliedPinTable() const { return m_appliedPinTable; }
    // The label under (beside) channel c's bar.
    QString channelLabel(quint32 channel) const;
    // The largest font, from base down to 6 points, in which every label
    // fits the room of one cell; false when none does.
    static bool labelFont(const QFont &base, const QSize &room, const QStringList &labels, QFont *font);

public slots:
    void applyPinConfigurationSlot();
    void touchDataSlot(QByteArray touchData);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool mapToPad(const QPoint &controllerPoint, QPoint *pixel) const;
    void drawGrid(QPainter &painter) const;
    void drawTouchLayer(QPainter &painter) const;
    void drawSignalLayer(QPainter &painter, int mode) const;

    quint32 m_fingerState = 0;
    QVector<QPoint> m_touchPoints;
    QVector<quint32> m_pendingPinTable = QVector<quint32>(PinTableSize, 0);
    QVector<quint32> m_appliedPinTable = QVector<quint32>(PinTableSize, 0);

    struct LabelFit
    {
        bool valid = false;
        QFont base;
        QSize room;
        QStringList labels;
        bool fits = false;
        QFont font;
    };
    // The label fonts of the last paint, X and Y.
    mutable LabelFit m_xLabelFit;
    mutable LabelFit m_yLabelFit;
};
