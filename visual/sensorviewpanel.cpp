/*
 * Holds a form built by setupUi whose graphWidget is a SensorView, and passes each setter and slot
 * on to that view unchanged.
 */
#include "visual/sensorviewpanel.h"

#include "ui_configuresensortabmainvisualization.h"
#include "visual/sensorview.h"

SensorViewPanel::SensorViewPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureSensorTabMainVisualization)
{
    // Builds the child widgets, graphWidget included. Every forwarding call depends on this having
    // run.
    ui->setupUi(this);
}

SensorViewPanel::~SensorViewPanel()
{
    // ui is allocated in the constructor and owned here; the widgets it names are children of the
    // panel.
    delete ui;
}

// Gives callers the view itself, for anything these forwards do not cover.
SensorView *SensorViewPanel::graphWidget() const
{
    return ui->graphWidget;
}

void SensorViewPanel::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void SensorViewPanel::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void SensorViewPanel::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void SensorViewPanel::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void SensorViewPanel::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

void SensorViewPanel::setPinMapRegister(quint32 address, quint32 value)
{
    ui->graphWidget->setPinMapRegister(address, value);
}

void SensorViewPanel::applyPinConfigurationSlot()
{
    ui->graphWidget->applyPinConfigurationSlot();
}

void SensorViewPanel::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void SensorViewPanel::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void SensorViewPanel::touchDataSlot(QByteArray touchData)
{
    ui->graphWidget->touchDataSlot(touchData);
}
