#include "panels/touchsettingspanel.h"

#include "ui_configuretouchtabprimarysettings.h"

#include <QCheckBox>
#include <QSpinBox>
#include <QTimer>

#include "panels/panelstatus.h"
#include "config/registermap.h"
#include "panels/registerwritesequence.h"
#include "protocol/applicationinterface.h"

TouchSettingsPanel::TouchSettingsPanel(QWidget* parent)
    : QWidget(parent)
    , statusResetDelay(PanelStatus::StatusResetDelayMs)
    , ui(new Ui::ConfigureTouchTabPrimarySettings)
{
    ui->setupUi(this);
    RegisterWriteSequence::trackEdits(this);
}

TouchSettingsPanel::~TouchSettingsPanel()
{
    delete ui;
}

void TouchSettingsPanel::setApplicationInterface(ApplicationInterface* applicationInterface)
{
    this->applicationInterface = applicationInterface;
}

void TouchSettingsPanel::setGraphAutoClearChecked(bool checked)
{
    // setChecked does not emit clicked(), so the view is not told.
    ui->GraphAutoClearCheckBox->setChecked(checked);
}

void TouchSettingsPanel::setRegisterValue(const char* control, int part, quint32 value)
{
    Q_UNUSED(part)
    const QLatin1String name(control ? control : "");
    if (auto* spinBox = findChild<QSpinBox*>(name)) {
        spinBox->setValue(int(value));
        RegisterWriteSequence::markHeld(spinBox);
    } else if (auto* checkBox = findChild<QCheckBox*>(name)) {
        checkBox->setChecked(value != 0);
        RegisterWriteSequence::markHeld(checkBox);
    }
}

void TouchSettingsPanel::setScanCount(int value)
{
    ui->scanCountSpinBox->setValue(value);
    RegisterWriteSequence::markHeld(ui->scanCountSpinBox);
}

void TouchSettingsPanel::setTouchThresholdX(int value)
{
    ui->touchThresholdXSpinBox->setValue(value);
    RegisterWriteSequence::markHeld(ui->touchThresholdXSpinBox);
}

void TouchSettingsPanel::setTouchThresholdY(int value)
{
    ui->touchThresholdYSpinBox->setValue(value);
    RegisterWriteSequence::markHeld(ui->touchThresholdYSpinBox);
}

void TouchSettingsPanel::setFilterSize(int value)
{
    ui->filterSizeSpinBox->setValue(value);
    RegisterWriteSequence::markHeld(ui->filterSizeSpinBox);
}

void TouchSettingsPanel::setInvertXAxis(int value)
{
    ui->invertXAxisCheckBox->setChecked(value != 0);
    RegisterWriteSequence::markHeld(ui->invertXAxisCheckBox);
}

void TouchSettingsPanel::setInvertYAxis(int value)
{
    ui->invertYAxisCheckBox->setChecked(value != 0);
    RegisterWriteSequence::markHeld(ui->invertYAxisCheckBox);
}

// Device mode 6 has a single contact threshold: once such a controller was
// seen, the Y row stays hidden and the X label keeps its name for the run.
void TouchSettingsPanel::configureForDeviceMode()
{
    // Called before every load of a controller's registers: what the
    // controls hold now belongs to no controller until it is loaded again.
    RegisterWriteSequence::forgetHeldValues(this);
    if (!applicationInterface)
        return;
    const DeviceModeTraits& traits = DeviceModeTraits::of(applicationInterface->deviceMode());
    const bool hideInversion = !traits.showsAxisInversion;
    ui->invertXAxisCheckBox->setVisible(!hideInversion);
    ui->invertXAxisLabel->setVisible(!hideInversion);
    ui->invertYAxisCheckBox->setVisible(!hideInversion);
    ui->invertYAxisLabel->setVisible(!hideInversion);
    if (traits.oneContactThreshold) {
        ui->touchThresholdXLabel->setText(QStringLiteral("Contact Threshold        "));
        ui->touchThresholdYLabel->hide();
        ui->touchThresholdYSpinBox->hide();
    }
}

void TouchSettingsPanel::disableAxisInversion()
{
    ui->invertXAxisCheckBox->setEnabled(false);
    ui->invertYAxisCheckBox->setEnabled(false);
}

void TouchSettingsPanel::hideFilterSize()
{
    ui->filterSizeLabel->setEnabled(false);
    ui->filterSizeSpinBox->setEnabled(false);
    ui->filterSizeLabel->hide();
    ui->filterSizeSpinBox->hide();
}

void TouchSettingsPanel::writeTouchThresholds(int x, int y)
{
    if (!applicationInterface)
        return;
    // A firmware's one contact threshold is kept in both registers, as the
    // panel's own write keeps it.
    if (DeviceModeTraits::of(applicationInterface->deviceMode()).oneContactThreshold)
        y = x;
    QVector<RegisterWriteSequence::Write> writes;
    for (const RegisterMap::WriteStep& step : RegisterMap::touchThresholdWrites()) {
        const bool isX = step.address == RegisterMap::TouchThresholdX;
        const int value = isX ? x : y;
        if (value < 0)
            continue;
        // Chosen for this controller, as if typed.
        QSpinBox* box = isX ? ui->touchThresholdXSpinBox : ui->touchThresholdYSpinBox;
        box->setValue(value);
        RegisterWriteSequence::markHeld(box);
        writes << RegisterWriteSequence::fromStep(step, this, step.address);
    }
    if (writes.isEmpty())
        return;
    RegisterWriteSequence::run(*applicationInterface, writes, RegisterWriteSequence::OnFailure::Stop,
                               [this](const QString& line) { emit transactionMessageSignal(line); });
    QTimer::singleShot(statusResetDelay, this, &TouchSettingsPanel::timeoutSlot);
}

void TouchSettingsPanel::on_writeToControllerPushButton_clicked()
{
    if (!applicationInterface)
        return;
    const int deviceMode = applicationInterface->deviceMode();
    // Where the X control is the one contact threshold, the controller
    // still keeps it in both registers.
    const bool oneContactThreshold = DeviceModeTraits::of(deviceMode).oneContactThreshold;
    if (oneContactThreshold)
        ui->touchThresholdYSpinBox->setValue(ui->touchThresholdXSpinBox->value());

    // Only what is shown and holds this controller's value is written; with
    // one contact threshold the hidden Y register takes the X control's value.
    QVector<RegisterWriteSequence::Write> writes;
    for (RegisterMap::WriteStep step : RegisterMap::touchWrites(deviceMode)) {
        if (oneContactThreshold && step.address == RegisterMap::TouchThresholdY)
            step.control = "touchThresholdXSpinBox";
        if (RegisterWriteSequence::writable(step, this))
            writes << RegisterWriteSequence::fromStep(step, this, step.address);
    }
    RegisterWriteSequence::run(*applicationInterface, writes, RegisterWriteSequence::OnFailure::Stop,
                               [this](const QString& line) { emit transactionMessageSignal(line); });
    QTimer::singleShot(statusResetDelay, this, &TouchSettingsPanel::timeoutSlot);
}

void TouchSettingsPanel::timeoutSlot()
{
    ui->scanCountSpinBox->setStyleSheet(QString());
    ui->touchThresholdXSpinBox->setStyleSheet(QString());
    ui->touchThresholdYSpinBox->setStyleSheet(QString());
    ui->invertXAxisCheckBox->setStyleSheet(QString());
    ui->invertYAxisCheckBox->setStyleSheet(QString());
}

void TouchSettingsPanel::on_GraphAutoClearCheckBox_clicked(bool checked)
{
    emit graphAutoClearChecked(checked);
}

void TouchSettingsPanel::on_touchGraphClearPushButton_clicked()
{
    emit clearGraph();
}
