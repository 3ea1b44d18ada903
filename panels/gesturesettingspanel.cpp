/*
 * Fills the gesture spin boxes from values the controller reports and writes the visible, loaded
 * ones back. Each load goes through load(), which also marks the control as holding a controller
 * value. configureForDeviceMode() clears those marks and picks the rows to show from the device
 * mode's traits; it must run before a controller's registers are loaded, or stale marks would let
 * old values be written. The write button builds writes from RegisterMap::gestureWrites for the
 * current mode and keeps only the steps RegisterWriteSequence::writable accepts. It then runs them
 * and clears the status colours after statusResetDelay.
 */
#include "panels/gesturesettingspanel.h"

#include "ui_configuregesturestabprimarysettings.h"

#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include "panels/panelstatus.h"
#include "config/registermap.h"
#include "panels/registerwritesequence.h"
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
// Rows in both A and C, such as horizontalSwipeDistance and tapHoldTime, are shown by either
// layout.
const QStringList GroupC = {"horizontalSwipeDistance", "verticalSwipeDistance", "swipeHoldBoundary", "tapDistance",
                            "tapHoldTime", "gestureClickTime", "horizontalGestureAngle", "verticalGestureAngle",
                            "gestureCoverTime", "gestureMask", "palmDetectionThreshold"};
// Stems that configureForDeviceMode switches on their own; the last three are also in GroupC.
const QString PinchZoom = QStringLiteral("pinchZoomThreshold");
const QString PalmDetection = QStringLiteral("palmDetectionThreshold");
const QString GestureCoverTime = QStringLiteral("gestureCoverTime");
const QString GestureMask = QStringLiteral("gestureMask");

// A value loaded from the controller: the control holds it for this
// controller even when the value is the one it showed already.
void load(QSpinBox* spinBox, int value)
{
    spinBox->setValue(value);
    // The mark is set here as well as by the connection from trackEdits, because QSpinBox emits
    // valueChanged only when the value actually changes.
    RegisterWriteSequence::markHeld(spinBox);
}

// One byte of a 16-bit parameter, the other kept.
void loadByte(QSpinBox* spinBox, int byte, quint32 value)
{
    // Example: current 0x1234; byte 0 with value 0xAB gives 0x12AB, any other byte gives 0xAB34.
    // Only the low 8 bits of value are used.
    const int current = spinBox->value();
    if (byte == 0)
        load(spinBox, (current & 0xFF00) | int(value & 0xFF));
    else
        load(spinBox, (int((value & 0xFF) << 8) | (current & 0x00FF)) & 0xFFFF);
}

// The tap hold time's low byte: at layout C's entry in layout C, at layout A's
// in every other layout.
quint32 tapHoldTimeLowAddress(int deviceMode)
{
    using R = RegisterMap;
    // Every layout other than C, B included, is looked up in layout A's table.
    const R::Layout layout = R::layoutForDeviceMode(deviceMode) == R::Layout::C ? R::Layout::C : R::Layout::A;
    for (const R::Register& entry : R::layoutRegisters(layout)) {
        if (entry.control && qstrcmp(entry.control, "tapHoldTimeSpinBox") == 0)
            return entry.address;
    }
    // 0 when the table has no tapHoldTimeSpinBox entry; setTapHoldTimeByte then takes address 0 as
    // the low byte and any other as the high byte.
    return 0;
}

} // namespace

GestureSettingsPanel::GestureSettingsPanel(QWidget* parent)
    : QWidget(parent)
    , statusResetDelay(PanelStatus::StatusResetDelayMs)
    , ui(new Ui::ConfigureGesturesTabPrimarySettings)
{
    // setupUi must run first: trackEdits and setRowsVisible find the controls by object name among
    // the children it creates.
    ui->setupUi(this);
    RegisterWriteSequence::trackEdits(this);
    // Before the first controller: the layout-B rows and the extra rows.
    setRowsVisible(GroupA, false);
}

GestureSettingsPanel::~GestureSettingsPanel()
{
    delete ui;
}

void GestureSettingsPanel::setApplicationInterface(ApplicationInterface* applicationInterface)
{
    this->applicationInterface = applicationInterface;
}

void GestureSettingsPanel::setRegisterValue(const char* control, int part, quint32 value)
{
    // A name from the register map takes effect only if it equals a spin box's object name in the
    // form.
    auto* spinBox = findChild<QSpinBox*>(QLatin1String(control ? control : ""));
    if (!spinBox)
        return;
    // These two spin boxes hold 16-bit values that arrive one byte per register, so part picks the
    // byte (0 low, anything else high) instead of replacing the whole value.
    if (spinBox == ui->tapHoldTimeSpinBox || spinBox == ui->gestureMaskSpinBox)
        loadByte(spinBox, part, value);
    else
        load(spinBox, int(value));
}

void GestureSettingsPanel::setXSwipeDistanceThreshold(int value) { load(ui->xSwipeDistanceThresholdSpinBox, value); }
void GestureSettingsPanel::setYSwipeDistanceThreshold(int value) { load(ui->ySwipeDistanceThresholdSpinBox, value); }
void GestureSettingsPanel::setSwipeTimeout(int value) { load(ui->swipeTimeoutSpinBox, value); }
void GestureSettingsPanel::setTapDistanceThreshold(int value) { load(ui->tapDistanceThresholdSpinBox, value); }
void GestureSettingsPanel::setMultiTapDistanceThreshold(int value) { load(ui->multiTapDistanceThresholdSpinBox, value); }
void GestureSettingsPanel::setTapTimeout(int value) { load(ui->tapTimeoutSpinBox, value); }
void GestureSettingsPanel::setTapHoldTimeout(int value) { load(ui->tapHoldTimeoutSpinBox, value); }
void GestureSettingsPanel::setEdgeAreaBoundary(int value) { load(ui->edgeAreaBoundarySpinBox, value); }
void GestureSettingsPanel::setWheelPostscaler(int value) { load(ui->wheelPostscalerSpinBox, value); }
void GestureSettingsPanel::setWheelStartQuadrantCount(int value) { load(ui->wheelStartQuadrantCountSpinBox, value); }
void GestureSettingsPanel::setWheelReverseQuadrantCount(int value) { load(ui->wheelReverseQuadrantCountSpinBox, value); }
void GestureSettingsPanel::setPinchZoomThreshold(int value) { load(ui->pinchZoomThresholdSpinBox, value); }
void GestureSettingsPanel::setPalmDetectionThreshold(int value) { load(ui->palmDetectionThresholdSpinBox, value); }
void GestureSettingsPanel::setHorizontalSwipeDistance(int value) { load(ui->horizontalSwipeDistanceSpinBox, value); }
void GestureSettingsPanel::setVerticalSwipeDistance(int value) { load(ui->verticalSwipeDistanceSpinBox, value); }
void GestureSettingsPanel::setSwipeHoldBoundary(int value) { load(ui->swipeHoldBoundarySpinBox, value); }
void GestureSettingsPanel::setTapDistance(int value) { load(ui->tapDistanceSpinBox, value); }
void GestureSettingsPanel::setDistanceBetweenTaps(int value) { load(ui->distanceBetweenTapsSpinBox, value); }
void GestureSettingsPanel::setGestureClickTime(int value) { load(ui->gestureClickTimeSpinBox, value); }
void GestureSettingsPanel::setGestureCoverTime(int value) { load(ui->gestureCoverTimeSpinBox, value); }
void GestureSettingsPanel::setSwipeHoldThreshold(int value) { load(ui->swipeHoldThresholdSpinBox, value); }
void GestureSettingsPanel::setMinimumSwipeVelocity(int value) { load(ui->minimumSwipeVelocitySpinBox, value); }
void GestureSettingsPanel::setHorizontalGestureAngle(int value) { load(ui->horizontalGestureAngleSpinBox, value); }
void GestureSettingsPanel::setVerticalGestureAngle(int value) { load(ui->verticalGestureAngleSpinBox, value); }

void GestureSettingsPanel::setTapHoldTimeByte(quint32 address, quint32 value)
{
    // Without an interface the mode is UnidentifiedDeviceMode, whose layout
    // RegisterMap::layoutForDeviceMode decides like any other mode's.
    const int deviceMode = applicationInterface ? applicationInterface->deviceMode() : ApplicationInterface::UnidentifiedDeviceMode;
    const quint32 lowAddress = tapHoldTimeLowAddress(deviceMode);
    const int current = ui->tapHoldTimeSpinBox->value();
    // Example: current 0x0102 and value 0x33 give 0x0133 at the low address and 0x3302 at any
    // other.
    if (address == lowAddress)
        load(ui->tapHoldTimeSpinBox, (current & 0xFF00) | int(value & 0xFF));
    else
        load(ui->tapHoldTimeSpinBox, int((value & 0xFF) << 8) | (current & 0x00FF));
}

void GestureSettingsPanel::setGestureMaskByte(quint32 address, quint32 value)
{
    const int current = ui->gestureMaskSpinBox->value();
    // Unlike the tap hold time, the low byte's address here is one fixed constant, whatever the
    // layout.
    if (address == RegisterMap::GestureMaskLow)
        load(ui->gestureMaskSpinBox, (current & 0xFF00) | int(value & 0xFF));
    else
        load(ui->gestureMaskSpinBox, (int((value & 0xFF) << 8) | (current & 0x00FF)) & 0xFFFF);
}

void GestureSettingsPanel::setRowsVisible(const QStringList& stems, bool visible)
{
    for (const QString& stem : stems) {
        // Each stem must name both a label and a spin box in the form, since the results of
        // findChild are used without a check.
        findChild<QLabel*>(stem + QStringLiteral("Label"))->setVisible(visible);
        findChild<QSpinBox*>(stem + QStringLiteral("SpinBox"))->setVisible(visible);
    }
}

void GestureSettingsPanel::configureForDeviceMode()
{
    // Called before every load of a controller's registers: what the
    // controls hold now belongs to no controller until it is loaded again.
    RegisterWriteSequence::forgetHeldValues(this);
    // Held marks are cleared even without an interface; the rows then stay as they were.
    if (!applicationInterface)
        return;
    using Rows = DeviceModeTraits::GestureRows;
    switch (DeviceModeTraits::of(applicationInterface->deviceMode()).gestureRows) {
    case Rows::A:
        setRowsVisible(GroupB, false);
        setRowsVisible({PinchZoom, PalmDetection, GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupA, true);
        break;
    case Rows::B:
        setRowsVisible(GroupA, false);
        setRowsVisible({PinchZoom, PalmDetection, GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupB, true);
        break;
    // Layout B plus the pinch zoom row; palm detection, cover time and mask stay hidden.
    case Rows::BThresholds:
        setRowsVisible(GroupA, false);
        setRowsVisible({GestureCoverTime, GestureMask}, false);
        setRowsVisible(GroupB, true);
        setRowsVisible({PinchZoom}, true);
        setRowsVisible({PalmDetection}, false);
        break;
    case Rows::C:
        setRowsVisible(GroupB, false);
        // GroupA is not hidden in this case: its rows shared with GroupC stay, and the three rows
        // only GroupA holds are hidden by name, so no A-only row remains whichever mode came
        // before.
        setRowsVisible({PinchZoom, QStringLiteral("minimumSwipeVelocity"), QStringLiteral("swipeHoldThreshold"),
                        QStringLiteral("distanceBetweenTaps")},
                       false);
        setRowsVisible(GroupC, true);
        ui->palmDetectionThresholdLabel->setText(QStringLiteral("Palm Cover Threshold"));
        break;
    // Leaves whatever rows the previous mode showed.
    case Rows::Unchanged:
        break;
    }
}

void GestureSettingsPanel::on_writeToControllerPushButton_clicked()
{
    if (!applicationInterface)
        return;
    // Only the rows shown that hold this controller's values: a hidden row
    // or one the controller never filled leaves its register as it is.
    QVector<RegisterWriteSequence::Write> writes;
    // Steps come in the order gestureWrites gives for the mode, and each step's address is passed
    // as its transaction ID, narrowed to quint8 by fromStep's parameter.
    for (const RegisterMap::WriteStep& step : RegisterMap::gestureWrites(applicationInterface->deviceMode())) {
        if (RegisterWriteSequence::writable(step, this))
            writes << RegisterWriteSequence::fromStep(step, this, step.address);
    }
    // OnFailure::Stop ends the sequence at the first failed write, so later registers keep their
    // old values; each result line reaches the transaction log through the signal.
    RegisterWriteSequence::run(*applicationInterface, writes, RegisterWriteSequence::OnFailure::Stop,
                               [this](const QString& line) { emit transactionMessageSignal(line); });
    // run returns only after every write has been answered, so the colours it set stay for
    // statusResetDelay milliseconds from here.
    QTimer::singleShot(statusResetDelay, this, &GestureSettingsPanel::timeoutSlot);
}

void GestureSettingsPanel::timeoutSlot()
{
    // Clears the style of every spin box, including ones this write did not touch.
    const auto spinBoxes = findChildren<QSpinBox*>();
    for (QSpinBox* spinBox : spinBoxes)
        spinBox->setStyleSheet(QString());
}
