#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QWidget>

class ApplicationInterface;
class TouchView;

namespace Ui {
class ConfigureTouchTabMainVisualization;
}

// The Touch tab's "Main Visualization" panel: title bar over a white body
// holding the painter. It is the object the rest of the system connects to;
// every call is handed on to the painter, which keeps the data.
class TouchViewPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TouchViewPanel(QWidget *parent = nullptr);
    ~TouchViewPanel() override;

    void setApplicationInterface(ApplicationInterface *applicationInterface);
    void setNumberOfXChannels(quint32 count);
    void setNumberOfYChannels(quint32 count);
    void setTouchThresholdX(quint32 threshold);
    void setTouchThresholdY(quint32 threshold);
    void setStatusMessage(QString message);

    TouchView *graphWidget() const;

public slots:
    void applyPinConfigurationSlot();
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);
    void graphAutoClear(bool enable);
    void clearGraph();

private:
    Ui::ConfigureTouchTabMainVisualization *ui;
};
