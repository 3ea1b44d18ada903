/*
 * Wraps the generated form of the Touch tab. The constructor builds the form, and each setter and
 * slot forwards its arguments unchanged to the form's graphWidget. Alongside the shared channel,
 * threshold and data calls, this tab also forwards a status message and the graph's auto-clear and
 * clear controls. No state is kept at this level; the owned form object is deleted in the
 * destructor.
 */
#include "visual/configuretouchtabmainvisualization.h"

#include "ui_configuretouchtabmainvisualization.h"
#include "visual/configuretouchtabmainvisualizationwidget.h"

ConfigureTouchTabMainVisualization::ConfigureTouchTabMainVisualization(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureTouchTabMainVisualization)
{
    // This creates graphWidget, which every forwarder below dereferences.
    ui->setupUi(this);
}

ConfigureTouchTabMainVisualization::~ConfigureTouchTabMainVisualization()
{
    // Only the form struct is deleted here; Qt frees the child widgets it created through their
    // parent.
    delete ui;
}

ConfigureTouchTabMainVisualizationWidget *ConfigureTouchTabMainVisualization::graphWidget() const
{
    return ui->graphWidget;
}

void ConfigureTouchTabMainVisualization::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void ConfigureTouchTabMainVisualization::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void ConfigureTouchTabMainVisualization::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void ConfigureTouchTabMainVisualization::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void ConfigureTouchTabMainVisualization::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

void ConfigureTouchTabMainVisualization::setStatusMessage(QString message)
{
    // The message goes to the graph widget as given; how and where it is shown is up to that
    // widget.
    ui->graphWidget->setStatusMessage(message);
}

void ConfigureTouchTabMainVisualization::applyPinConfigurationSlot()
{
    ui->graphWidget->applyPinConfigurationSlot();
}

void ConfigureTouchTabMainVisualization::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void ConfigureTouchTabMainVisualization::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void ConfigureTouchTabMainVisualization::touchDataSlot(QByteArray touchData)
{
    ui->graphWidget->touchDataSlot(touchData);
}

void ConfigureTouchTabMainVisualization::graphAutoClear(bool enable)
{
    // Only the graph widget's flag changes here; whether and when it clears is decided by that
    // widget.
    ui->graphWidget->graphAutoClear(enable);
}

void ConfigureTouchTabMainVisualization::clearGraph()
{
    // Passes a one-off clear request straight through, independent of the auto-clear setting.
    ui->graphWidget->clearGraph();
}
