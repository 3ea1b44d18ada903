/*
 * Shows one gesture-settings row per register and picks which rows are visible from the
 * controller's device mode. Rows are found by object name, so each stem needs a matching Label and
 * SpinBox in the form. The setters fill spin boxes with values read back, and the two-byte values
 * are put together one byte at a time. The write button builds a write list from the register map
 * for the current mode and runs it, stopping at the first failure and passing each message line
 * out through transactionMessageSignal. setApplicationInterface must come first; without an
 * interface, configureForDeviceMode and the write button do nothing.
 */
#include "config/configuregesturestabprimarysettings.h"

#include "ui_configuregesturestabprimarysettings.h"

#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include "config/panelstatus.h"
#include "config/registermap.h"
#include "config/registerwritesequence.h"
#include "protocol/applicationinterface.h"

namespace {

// The rows of each register layout.
const QStringList GroupA = {"horizontalSwipeDistance", "verticalSwipeDistance", "swipeHoldBoundary", "tapDistance",
                            "distanceBetweenTaps", "tapHoldTime", "gestureClickTime", "swipeHoldThreshold",
                            "minimumSwipeVelocity", "horizontalGestureAngle", "verticalGestureAngle"};
const QStringList GroupB = {"xSwipeDistanceThreshold", "ySwipeDistanceThreshold", "swipeTimeout",
                            "tapDistanceThreshold", "multiTapDistanceThreshold", "tapTimeout", "tapHoldTimeout",
                            "edgeAreaBoundary", "wheelPostscaler", "wheelStartQuadrantCount",
                            "wheelReverseQuadrantCount"};
const QStringList GroupC = {"horizontalSwipeDistance", "verticalSwipeDistance", "swipeHoldBoundary", "tapDistance",
                            "tapHoldTime", "gestureClickTime", "horizontalGestureAngle", "verticalGestureAngle",
                            "gestureCoverTime", "gestureMask", "palmDetectionThreshold"};
// These rows belong to no single group, so each mode shows or hides them one by one.
const QString PinchZoom = QStringLiteral("pinchZoomThreshold");
const QString PalmDetection = QStringLiteral("palmDetectionThreshold");
const QString GestureCoverTime = QStringLiteral("gestureCoverTime");
const QString GestureMask = QStringLiteral("gestureMask");

} // namespace

ConfigureGesturesTabPrimarySettings::ConfigureGesturesTabPrimarySettings(QWidget* parent)
    : QWidget(parent)
    , statusResetDelay(PanelStatus::StatusResetDelayMs)
    , ui(new Ui::ConfigureGesturesTabPrimarySettings)
{
    // setupUi creates the named children that setRowsVisible looks up, so it must run first.
    ui->setupUi(this);
    // Before the first controller: the layout-B rows and the extra rows.
    setRowsVisible(GroupA, false);
}

ConfigureGesturesTabPrimarySettings::~ConfigureGesturesTabPrimarySettings()
{
    delete ui;
}

void ConfigureGesturesTabPrimarySettings::setApplicationInterface(ApplicationInterface* applicationInterface)
{
    this->applicationInterface = applicationInterface;
}

// Each setter only sets its spin box, and QSpinBox clamps a value outside the box's range.
void ConfigureGesturesTabPrimarySettings::setXSwipeDistanceThreshold(int value) { ui->xSwipeDistanceThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setYSwipeDistanceThreshold(int value) { ui->ySwipeDistanceThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setSwipeTimeout(int value) { ui->swipeTimeoutSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setTapDistanceThreshold(int value) { ui->tapDistanceThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setMultiTapDistanceThreshold(int value) { ui->multiTapDistanceThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setTapTimeout(int value) { ui->tapTimeoutSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setTapHoldTimeout(int value) { ui->tapHoldTimeoutSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setEdgeAreaBoundary(int value) { ui->edgeAreaBoundarySpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setWheelPostscaler(int value) { ui->wheelPostscalerSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setWheelStartQuadrantCount(int value) { ui->wheelStartQuadrantCountSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setWheelReverseQuadrantCount(int value) { ui->wheelReverseQuadrantCountSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setPinchZoomThreshold(int value) { ui->pinchZoomThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setPalmDetectionThreshold(int value) { ui->palmDetectionThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setHorizontalSwipeDistance(int value) { ui->horizontalSwipeDistanceSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setVerticalSwipeDistance(int value) { ui->verticalSwipeDistanceSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setSwipeHoldBoundary(int value) { ui->swipeHoldBoundarySpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setTapDistance(int value) { ui->tapDistanceSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setDistanceBetweenTaps(int value) { ui->distanceBetweenTapsSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setGestureClickTime(int value) { ui->gestureClickTimeSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setGestureCoverTime(int value) { ui->gestureCoverTimeSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setSwipeHoldThreshold(int value) { ui->swipeHoldThresholdSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setMinimumSwipeVelocity(int value) { ui->minimumSwipeVelocitySpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setHorizontalGestureAngle(int value) { ui->horizontalGestureAngleSpinBox->setValue(value); }
void ConfigureGesturesTabPrimarySettings::setVerticalGestureAngle(int value) { ui->verticalGestureAngleSpinBox->setValue(value); }

void ConfigureGesturesTabPrimarySettings::setTapHoldTimeByte(quint32 address, quint32 value)
{
    // With no interface the mode is ApplicationInterface::UnidentifiedDeviceMode. The low byte is
    // at 0x31 only in mode 7 and at 0x3C otherwise, and any other address counts as the high byte.
    // For example, with current 0x1234, writing 0xAB to the low address gives 0x12AB, and writing
    // it to any other address gives 0xAB34.
    const int deviceMode = applicationInterface ? applicationInterface->deviceMode() : ApplicationInterface::UnidentifiedDeviceMode;
    const quint32 lowAddress = deviceMode == 7 ? 0x31 : 0x3C;
    const int current = ui->tapHoldTimeSpinBox->value();
    if (address == lowAddress)
        ui->tapHoldTimeSpinBox->setValue((current & 0xFF00) | int(value & 0xFF));
    else
        ui->tapHoldTimeSpinBox->setValue(int((value & 0xFF) << 8) | (current & 0x00FF));
}

void ConfigureGesturesTabPrimarySettings::setGestureMaskByte(quint32 address, quint32 value)
{
    const int current = ui->gestureMaskSpinBox->value();
    // This is the same byte merge as the tap-hold time, with the low address taken from the
    // register map; the result is masked to 16 bits.
    if (address == RegisterMap::GestureMaskLow)
        ui->gestureMaskSpinBox->setValue((current & 0xFF00) | int(value & 0xFF));
    else
        ui->gestureMaskSpinBox->setValue((int((value & 0xFF) << 8) | (current & 0x00FF)) & 0xFFFF);
}

void ConfigureGesturesTabPrimarySettings::setRowsVisible(const QStringList& stems, bool visible)
{
    for (const QString& stem : stems) {
        // Each stem names a Label and SpinBox pair, which is shown or hidden together.
        findChild<QLabel*>(stem + QStringLiteral("Label"))->setVisible(visible);
        findChild<QSpinBox*>(stem + QStringLiteral("SpinBox"))->setVisible(visible);
    }
}

void ConfigureGesturesTabPrimarySettings::configureForDeviceMode()
{
    if (!applicationInterface)
        return;
    // Rows keep whatever visibility an earlier call gave them, so each case hides the rows of the
    // other modes before showing its own. Modes 0 and 1 show GroupA or GroupB alone; modes 4 to 6
    // show GroupB plus pinch zoom. Any other mode leaves every row as it was.
    switch (applicationInterface->deviceMode()) {
    case 0:
        setRowsVisible(GroupB, false);
        setRowsVisible({PinchZoom, PalmDetection, GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupA, true);
        break;
    case 1:
        setRowsVisible(GroupA, false);
        setRowsVisible({PinchZoom, PalmDetection, GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupB, true);
        break;
    case 4:
    case 5:
    case 6:
        setRowsVisible(GroupA, false);
        setRowsVisible({GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupB, true);
        setRowsVisible({PinchZoom}, true);
        setRowsVisible({PalmDetection}, false);
        break;
    // Mode 7 also hides the layout-A rows that GroupC lacks, since a mode-0 call before it may
    // have shown them. Showing GroupC brings back cover time, mask and palm detection.
    case 7:
        setRowsVisible(GroupB, false);
        setRowsVisible({PinchZoom, QStringLiteral("minimumSwipeVelocity"), QStringLiteral("swipeHoldThreshold"),
                        QStringLiteral("distanceBetweenTaps")},
                       false);
        setRowsVisible(GroupC, true);
        ui->palmDetectionThresholdLabel->setText(QStringLiteral("Palm Cover Threshold"));
        break;
    default:
        break;
    }
}

void ConfigureGesturesTabPrimarySettings::on_writeToControllerPushButton_clicked()
{
    if (!applicationInterface)
        return;
    QVector<RegisterWriteSequence::Write> writes;
    // The write list follows RegisterMap::gestureWrites for the mode at click time, even if
    // configureForDeviceMode last ran for another mode.
    for (const RegisterMap::WriteStep& step : RegisterMap::gestureWrites(applicationInterface->deviceMode()))
        writes << RegisterWriteSequence::fromStep(step, this, step.address);
    RegisterWriteSequence::run(*applicationInterface, writes, RegisterWriteSequence::OnFailure::Stop,
                               [this](const QString& line) { emit transactionMessageSignal(line); });
    // The delay starts after the whole run has returned, not when it began.
    QTimer::singleShot(statusResetDelay, this, &ConfigureGesturesTabPrimarySettings::timeoutSlot);
}

void ConfigureGesturesTabPrimarySettings::timeoutSlot()
{
    // findChildren searches recursively, so every spin box in the tab is reset, whether it was
    // written or not.
    const auto spinBoxes = findChildren<QSpinBox*>();
    for (QSpinBox* spinBox : spinBoxes)
        spinBox->setStyleSheet(QString());
}
