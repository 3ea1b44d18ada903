/*
 * Builds the panel from its Designer form and hands every setter and slot on, unchanged and in the
 * order called, to the GestureReplayView that the form creates as graphWidget. The panel keeps no
 * state of its own beyond the form pointer; all gesture parameters, pin configuration and incoming
 * data end up in the view and its replay model.
 */
#include "visual/gesturereplayviewpanel.h"

#include "ui_configuregesturestabmainvisualization.h"
#include "visual/gesturereplayview.h"

GestureReplayViewPanel::GestureReplayViewPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ConfigureGesturesTabMainVisualization)
{
    // Creates graphWidget as a child of this panel, so each forwarding method below needs the
    // constructor to have run first.
    ui->setupUi(this);
}

GestureReplayViewPanel::~GestureReplayViewPanel()
{
    // Frees only the form structure; graphWidget and the other form widgets are children of this
    // panel and are deleted by QWidget.
    delete ui;
}

GestureReplayView *GestureReplayViewPanel::graphWidget() const
{
    return ui->graphWidget;
}

// GestureReplayView does not declare this setter itself, so the call reaches its base class.
void GestureReplayViewPanel::setApplicationInterface(ApplicationInterface *applicationInterface)
{
    ui->graphWidget->setApplicationInterface(applicationInterface);
}

void GestureReplayViewPanel::setNumberOfXChannels(quint32 count)
{
    ui->graphWidget->setNumberOfXChannels(count);
}

void GestureReplayViewPanel::setNumberOfYChannels(quint32 count)
{
    ui->graphWidget->setNumberOfYChannels(count);
}

void GestureReplayViewPanel::setTouchThresholdX(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdX(threshold);
}

void GestureReplayViewPanel::setTouchThresholdY(quint32 threshold)
{
    ui->graphWidget->setTouchThresholdY(threshold);
}

// The address and value pass on together, and the view hands both to its replay model.
void GestureReplayViewPanel::setActivePeriod(quint32 address, quint32 value)
{
    ui->graphWidget->setActivePeriod(address, value);
}

void GestureReplayViewPanel::setIdlePeriod(quint32 address, quint32 value)
{
    ui->graphWidget->setIdlePeriod(address, value);
}

void GestureReplayViewPanel::setXSwipeDistanceThreshold(quint32 value)
{
    ui->graphWidget->setXSwipeDistanceThreshold(value);
}

void GestureReplayViewPanel::setYSwipeDistanceThreshold(quint32 value)
{
    ui->graphWidget->setYSwipeDistanceThreshold(value);
}

void GestureReplayViewPanel::setSwipeTimeout(quint32 value)
{
    ui->graphWidget->setSwipeTimeout(value);
}

void GestureReplayViewPanel::setTapDistanceThreshold(quint32 value)
{
    ui->graphWidget->setTapDistanceThreshold(value);
}

void GestureReplayViewPanel::setMultiTapDistanceThreshold(quint32 value)
{
    ui->graphWidget->setMultiTapDistanceThreshold(value);
}

void GestureReplayViewPanel::setTapTimeout(quint32 value)
{
    ui->graphWidget->setTapTimeout(value);
}

void GestureReplayViewPanel::setTapHoldTimeout(quint32 value)
{
    ui->graphWidget->setTapHoldTimeout(value);
}

void GestureReplayViewPanel::setEdgeAreaBoundary(quint32 value)
{
    ui->graphWidget->setEdgeAreaBoundary(value);
}

void GestureReplayViewPanel::setWheelPostscaler(quint32 value)
{
    ui->graphWidget->setWheelPostscaler(value);
}

// The view derives its full scale here; a resolution set later through
// graphWidget()->setResolution overrides that derived scale.
void GestureReplayViewPanel::applyPinConfigurationSlot()
{
    ui->graphWidget->applyPinConfigurationSlot();
}

// QByteArray is implicitly shared, so passing the packet by value down two levels copies no bytes.
void GestureReplayViewPanel::gestureDataSlot(QByteArray gestureData)
{
    ui->graphWidget->gestureDataSlot(gestureData);
}

void GestureReplayViewPanel::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    ui->graphWidget->selfNormalizedDataSlot(selfNormalizedData);
}

void GestureReplayViewPanel::selfRawDataSlot(QVector<quint32> selfRawData)
{
    ui->graphWidget->selfRawDataSlot(selfRawData);
}

void GestureReplayViewPanel::touchDataSlot(QByteArray touchData)
{
    ui->graphWidget->touchDataSlot(touchData);
}
