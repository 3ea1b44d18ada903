#pragma once

#include <QByteArray>
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <QVector>
#include <QWidget>

class ApplicationInterface;
class QPainter;
class RepaintThrottle;

// Painter of the Sensor tab's main visualization: the channel grid, the
// current touch with a fading path, and one signal bar per channel labelled
// with its channel number and the analogue input the applied pin map gives
// it. Pin-map and channel-count reports wait until the pin configuration is
// applied, so the labels show what the controller runs, not what was typed.
class ConfigureSensorTabMainVisualizationWidget : public QWidget
{
    Q_OBJECT

public:
    static constexpr int PinTableSize = 45;
    static constexpr quint32 FirstPinMapRegister = 0x75;

    explicit ConfigureSensorTabMainVisualizationWidget(QWidget *parent = nullptr);

    void setApplicationInterface(ApplicationInterface *applicationInterface);
    void setNumberOfXChannels(quint32 count);
    void setNumberOfYChannels(quint32 count);
    void setTouchThresholdX(quint32 threshold);
    void setTouchThresholdY(quint32 threshold);
    void setPinMapRegister(quint32 address, quint32 value);

    // Device mode used while no ApplicationInterface is attached.
    void setDeviceMode(int deviceMode);
    int deviceMode() const;

    quint32 numberOfXChannels() const { return m_numberOfXChannels; }
    quint32 numberOfYChannels() const { return m_numberOfYChannels; }
    quint32 fingerState() const { return m_fingerState; }
    const QVector<QPoint> &touchPoints() const { return m_touchPoints; }
    const QVector<quint32> &pendingPinTable() const { return m_pendingPinTable; }
    const QVector<quint32> &appliedPinTable() const { return m_appliedPinTable; }
    const QVector<quint32> &selfRawData() const { return m_selfRawData; }
    // The label under (beside) channel c's bar.
    QString channelLabel(quint32 channel) const;
    // The largest font, from base down to 6 points, in which every label
    // fits the room of one cell; false when none does.
    static bool labelFont(const QFont &base, const QSize &room, const QStringList &labels, QFont *font);

public slots:
    void applyPinConfigurationSlot();
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void computeGeometry(int width, int height);
    bool mapToPad(const QPoint &controllerPoint, QPoint *pixel) const;
    void drawGrid(QPainter &painter) const;
    void drawTouchLayer(QPainter &painter) const;
    void drawSignalLayer(QPainter &painter, int mode) const;

    ApplicationInterface *m_applicationInterface = nullptr;
    float m_touchSizeFactor = 0.02f;
    float m_padWidth = 0;
    float m_padHeight = 0;
    float m_cellWidth = 0;
    float m_cellHeight = 0;
    float m_stripWidth = 0;
    float m_stripHeight = 0;
    float m_yStripLeft = 0;
    float m_xStripTop = 0;
    float m_padFraction = 0.75f;
    float m_stripFraction = 0.15f;
    QByteArray m_selfNormalizedData;
    QVector<quint32> m_selfRawData;
    quint32 m_touchThresholdX = 100;
    quint32 m_touchThresholdY = 100;
    quint32 m_numberOfXChannels = 9;
    quint32 m_numberOfYChannels = 6;
    quint32 m_pendingNumberOfXChannels = 9;
    quint32 m_pendingNumberOfYChannels = 6;
    quint32 m_fingerState = 0;
    QVector<QPoint> m_touchPoints;
    QVector<quint32> m_pendingPinTable = QVector<quint32>(PinTableSize, 0);
    QVector<quint32> m_appliedPinTable = QVector<quint32>(PinTableSize, 0);
    int m_deviceMode = 8;
    QSize m_geometrySize;
    RepaintThrottle *m_repaint;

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
