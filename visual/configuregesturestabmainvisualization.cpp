/*
 * Wraps the generated form of the Gestures tab. The constructor builds the form into this widget,
 * and every setter and slot below passes its arguments unchanged to the form's graphWidget, which
 * does all the work. No state is kept at this level, so whatever the graph widget does with a
 * value, including when it waits for the pin configuration, decides what is drawn. The form object
 * is owned here and deleted in the destructor. Callers that need the widget itself, for instance
 * to connect to it, get it from graphWidget().
 */
#include "visual/configuregesturestabmainvisualization.h"

#include "ui_configuregesturestabmainvisualization.h"
#include "visual/configuregesturestabmainvisualizationwidget.h"

ConfigureGesturesTabMainVisualization::ConfigureGesturesTabMainVisualization(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureGesturesTabMainVisualization)
{
    // setupUi creates the child widgets, among them graphWidget, which every forwarder below
    // dereferences.
    ui->setupUi(this);
}

ConfigureGesturesTabMainVisualization::~ConfigureGesturesTabMainVisualization()
{
    // Only the form struct is deleted here. The child widgets setupUi created are parented to this
    // widget, so Qt deletes them along with it.
    delete ui;
}

ConfigureGesturesTabMainVisualizationWidget *ConfigureGesturesTabMainVisualization::graphWidget() const
{
    // Ownership stays with this wrapper: the returned widget lives exactly as long as the wrapper
    // does.
    return ui->graphWidget;
}

void ConfigureGesturesTabMainVisualization::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void ConfigureGesturesTabMainVisualization::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void ConfigureGesturesTabMainVisualization::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void ConfigureGesturesTabMainVisualization::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void ConfigureGesturesTabMainVisualization::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

void ConfigureGesturesTabMainVisualization::setActivePeriod(quint32 address, quint32 value)
{
    // The register address and value travel as a pair. The graph widget alone decides what the
    // address means.
    ui->graphWidget->setActivePeriod(address, value);
}

void ConfigureGesturesTabMainVisualization::setIdlePeriod(quint32 address, quint32 value)
{
    ui->graphWidget->setIdlePeriod(address, value);
}

void ConfigureGesturesTabMainVisualization::setXSwipeDistanceThreshold(quint32 value)
{
    ui->graphWidget->setXSwipeDistanceThreshold(value);
}

void ConfigureGesturesTabMainVisualization::setYSwipeDistanceThreshold(quint32 value)
{
    ui->graphWidget->setYSwipeDistanceThreshold(value);
}

void ConfigureGesturesTabMainVisualization::setSwipeTimeout(quint32 value)
{
    ui->graphWidget->setSwipeTimeout(value);
}

void ConfigureGesturesTabMainVisualization::setTapDistanceThreshold(quint32 value)
{
    ui->graphWidget->setTapDistanceThreshold(value);
}

void ConfigureGesturesTabMainVisualization::setMultiTapDistanceThreshold(quint32 value)
{
    ui->graphWidget->setMultiTapDistanceThreshold(value);
}

void ConfigureGesturesTabMainVisualization::setTapTimeout(quint32 value)
{
    ui->graphWidget->setTapTimeout(value);
}

void ConfigureGesturesTabMainVisualization::setTapHoldTimeout(quint32 value)
{
    ui->graphWidget->setTapHoldTimeout(value);
}

void ConfigureGesturesTabMainVisualization::setEdgeAreaBoundary(quint32 value)
{
    ui->graphWidget->setEdgeAreaBoundary(value);
}

void ConfigureGesturesTabMainVisualization::setWheelPostscaler(quint32 value)
{
    ui->graphWidget->setWheelPostscaler(value);
}

void ConfigureGesturesTabMainVisualization::applyPinConfigurationSlot()
{
    // The graph widget alone decides what applying the pin configuration takes over; this wrapper
    // does nothing between the forwarded setters and this call.
    ui->graphWidget->applyPinConfigurationSlot();
}

void ConfigureGesturesTabMainVisualization::gestureDataSlot(QByteArray gestureData)
{
    // Each packet is passed on as received, with no buffering or filtering at this level.
    ui->graphWidget->gestureDataSlot(gestureData);
}

void ConfigureGesturesTabMainVisualization::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void ConfigureGesturesTabMainVisualization::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void ConfigureGesturesTabMainVisualization::touchDataSlot(QByteArray touchData)
{
    // Touch packets arrive at the data rate; any repaint throttling happens in the graph widget,
    // not here.
    ui->graphWidget->touchDataSlot(touchData);
}
