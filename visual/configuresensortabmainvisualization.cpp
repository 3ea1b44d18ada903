/*
 * Wraps the generated form of the Sensor tab. The constructor builds the form, and every setter
 * and slot forwards its arguments unchanged to the form's graphWidget. That widget keeps the
 * channel counts, thresholds, pin map and signal data, so this wrapper holds nothing but the owned
 * form object, which is deleted in the destructor.
 */
#include "visual/configuresensortabmainvisualization.h"

#include "ui_configuresensortabmainvisualization.h"
#include "visual/configuresensortabmainvisualizationwidget.h"

ConfigureSensorTabMainVisualization::ConfigureSensorTabMainVisualization(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureSensorTabMainVisualization)
{
    // This creates graphWidget, which all the forwarders dereference.
    ui->setupUi(this);
}

ConfigureSensorTabMainVisualization::~ConfigureSensorTabMainVisualization()
{
    // The child widgets are parented to this widget and are freed by Qt; only the form struct is
    // deleted here.
    delete ui;
}

ConfigureSensorTabMainVisualizationWidget *ConfigureSensorTabMainVisualization::graphWidget() const
{
    return ui->graphWidget;
}

void ConfigureSensorTabMainVisualization::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void ConfigureSensorTabMainVisualization::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void ConfigureSensorTabMainVisualization::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void ConfigureSensorTabMainVisualization::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void ConfigureSensorTabMainVisualization::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

void ConfigureSensorTabMainVisualization::setPinMapRegister(quint32 address, quint32 value)
{
    // Each pin-map register reaches the graph widget with its address, so registers may be sent
    // one at a time and in any order.
    ui->graphWidget->setPinMapRegister(address, value);
}

void ConfigureSensorTabMainVisualization::applyPinConfigurationSlot()
{
    // The graph widget decides what applying the configuration takes over; nothing is checked or
    // held back at this level.
    ui->graphWidget->applyPinConfigurationSlot();
}

void ConfigureSensorTabMainVisualization::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void ConfigureSensorTabMainVisualization::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void ConfigureSensorTabMainVisualization::touchDataSlot(QByteArray touchData)
{
    ui->graphWidget->touchDataSlot(touchData);
}
