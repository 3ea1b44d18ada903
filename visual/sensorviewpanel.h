#pragma once

#include <QByteArray>
#include <QVector>
#include <QWidget>

class ApplicationInterface;
class SensorView;

namespace Ui {
class ConfigureSensorTabMainVisualization;
}

// The Sensor tab's "Main Visualization" panel: title bar over a white body
// holding the painter, to which every call is handed on.
class SensorViewPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SensorViewPanel(QWidget *parent = nullptr);
    ~SensorViewPanel() override;

    void setApplicationInterface(ApplicationInterface *applicationInterface);
    void setNumberOfXChannels(quint32 count);
    void setNumberOfYChannels(quint32 count);
    void setTouchThresholdX(quint32 threshold);
    void setTouchThresholdY(quint32 threshold);
    void setPinMapRegister(quint32 address, quint32 value);

    SensorView *graphWidget() const;

public slots:
    void applyPinConfigurationSlot();
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);

private:
    Ui::ConfigureSensorTabMainVisualization *ui;
};
