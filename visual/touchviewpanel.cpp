/*
 * Builds the touch visualization panel from its generated form and hands every setter and slot on
 * unchanged to the form's graph widget, which holds all data and state. The panel owns the form
 * object, while the widgets the form creates become children of the panel.
 */
#include "visual/touchviewpanel.h"

#include "ui_configuretouchtabmainvisualization.h"
#include "visual/touchview.h"

TouchViewPanel::TouchViewPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureTouchTabMainVisualization)
{
    // This must run before any forwarding call, because ui->graphWidget only exists once setupUi
    // has created it.
    ui->setupUi(this);
}

TouchViewPanel::~TouchViewPanel()
{
    // Frees only the form object; the widgets it built are destroyed through Qt's parent-child
    // ownership.
    delete ui;
}

TouchView *TouchViewPanel::graphWidget() const
{
    // The panel owns this widget: callers must not delete it, and it is destroyed with the panel.
    return ui->graphWidget;
}

void TouchViewPanel::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void TouchViewPanel::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void TouchViewPanel::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void TouchViewPanel::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void TouchViewPanel::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

void TouchViewPanel::setStatusMessage(QString message)
{
    ui->graphWidget->setStatusMessage(message);
}

void TouchViewPanel::applyPinConfigurationSlot()
{
    ui->graphWidget->applyPinConfigurationSlot();
}

void TouchViewPanel::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void TouchViewPanel::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void TouchViewPanel::touchDataSlot(QByteArray touchData)
{
    ui->graphWidget->touchDataSlot(touchData);
}

void TouchViewPanel::graphAutoClear(bool enable)
{
    ui->graphWidget->graphAutoClear(enable);
}

void TouchViewPanel::clearGraph()
{
    ui->graphWidget->clearGraph();
}
