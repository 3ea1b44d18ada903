/*
 * Drives the register panel: fields name a starting register and either a count or data bytes, and
 * its buttons read or write registers or send whole-controller commands through the
 * ApplicationInterface. When no interface is set, every request is reported as failed. Each action
 * colours its fields and button green or red and logs a transaction message, then a single-shot
 * timer of statusDisplayTime calls the matching timeout slot, which clears those colours. Which
 * controls are enabled comes from applyEnabledStates, which combines the device mode's wish for
 * Update Firmware, whether the mode disabled the commands, and an unavailable reason that also
 * fills the tool tips.
 */
#include "app/registerpanel.h"

#include "ui_registerreadwriteandcontrollercommands.h"

#include <QTimer>

#include "panels/panelstatus.h"
#include "config/registermap.h"
#include "protocol/hexinput.h"

namespace {

// The controller command buttons have their own spelling of the colours.
const QString CommandSuccess = QStringLiteral("background-color:rgb(0,255,0);");
const QString CommandFailure = QStringLiteral("background-color:rgb(255,0,0);");

} // namespace

RegisterPanel::RegisterPanel(QWidget* parent)
    : QWidget(parent)
    , statusDisplayTime(PanelStatus::StatusResetDelayMs)
    , ui(new Ui::RegisterReadWriteAndControllerCommands)
{
    ui->setupUi(this);
    // The form's initial enabled state of Update Firmware stands as the mode's wish until
    // setUpdateFirmwareEnabled or disableControllerCommands replaces it.
    updateFirmwareWanted = ui->updateFirmwarePushButton->isEnabled();
}

RegisterPanel::~RegisterPanel()
{
    // ui is a plain pointer created in the constructor, so it is deleted here.
    delete ui;
}

void RegisterPanel::setApplicationInterface(ApplicationInterface* applicationInterface)
{
    // The pointer is not owned. While it is null, each read, write and command takes its failure
    // path.
    this->applicationInterface = applicationInterface;
}

void RegisterPanel::setUpdateFirmwareEnabled(bool enabled)
{
    // Only the wish is stored. While the controller is unavailable and updating is not allowed,
    // applyEnabledStates keeps the button disabled regardless.
    updateFirmwareWanted = enabled;
    applyEnabledStates();
}

void RegisterPanel::disableControllerCommands()
{
    updateFirmwareWanted = false;
    // Nothing in this class clears this flag again, so Restore Defaults, Configure Controller and
    // Store to Flash stay disabled from here on. Force Baseline and the register frame follow
    // availability alone.
    commandsDisabledByMode = true;
    applyEnabledStates();
}

void RegisterPanel::setControllerUnavailable(const QString& reason, bool updateFirmwareAllowed)
{
    // An empty reason means the controller can take requests again, and the next step restores
    // each control to the mode's wishes.
    unavailableReason = reason;
    updateFirmwareWhileUnavailable = updateFirmwareAllowed;
    applyEnabledStates();
}

void RegisterPanel::applyEnabledStates()
{
    const bool available = unavailableReason.isEmpty();
    // lockedOut puts the reason in the tool tip and clears it otherwise, so a control disabled
    // only by the mode shows no tool tip.
    const auto set = [this](QWidget* control, bool enabled, bool lockedOut) {
        control->setEnabled(enabled);
        control->setToolTip(lockedOut ? unavailableReason : QString());
    };
    set(ui->registerReadWriteBodyFrame, available, !available);
    set(ui->forceBaselinePushButton, available, !available);
    for (QPushButton* button : {ui->restoreDefaultParametersPushButton, ui->configureControllerPushButton,
                                ui->storeParametersToFlashPushButton})
        set(button, available && !commandsDisabledByMode, !available);
    // Update Firmware is locked out only when the controller is unavailable and updating is not
    // allowed then. For example, when the controller is unavailable but updating is allowed, the
    // button is enabled exactly when updateFirmwareWanted is true and has no tool tip.
    const bool updateLockedOut = !available && !updateFirmwareWhileUnavailable;
    set(ui->updateFirmwarePushButton, updateFirmwareWanted && !updateLockedOut, updateLockedOut);
}

void RegisterPanel::highlightConfigureControllerSlot()
{
    // The attention style stays until the button is clicked, when the command colour replaces it
    // and the timeout then clears it.
    ui->configureControllerPushButton->setStyleSheet(PanelStatus::attention());
}

bool RegisterPanel::takeByte(QLineEdit* field, const QString& failureMessage, quint8& value,
                                                      bool (*parse)(const QString&, quint8&))
{
    // parse writes value only as far as it succeeds. A failing field turns red and the caller
    // stops, while a passing field turns green even if a later field fails.
    if (!parse(field->text(), value)) {
        emit transactionMessageSignal(failureMessage);
        field->setStyleSheet(PanelStatus::failure());
        return false;
    }
    field->setStyleSheet(PanelStatus::success());
    return true;
}

void RegisterPanel::on_readRegisterRAMPushButton_clicked()
{
    // Every path, early returns included, schedules the reset, so no colour set here outlives
    // statusDisplayTime.
    const auto finish = [this] {
        QTimer::singleShot(statusDisplayTime, this,
                           &RegisterPanel::timeoutReadRegisterRAMSlot);
    };
    // Both fields are marked red together, even when only one of them is blank.
    if (ui->addressLineEdit->text().trimmed().isEmpty() || ui->bytesLineEdit->text().trimmed().isEmpty()) {
        emit transactionMessageSignal(QStringLiteral("Starting address or bytes to read field is empty."));
        ui->addressLineEdit->setStyleSheet(PanelStatus::failure());
        ui->bytesLineEdit->setStyleSheet(PanelStatus::failure());
        finish();
        return;
    }
    quint8 address = 0;
    if (!takeByte(ui->addressLineEdit, QStringLiteral("Unable to process starting address field."), address)) {
        finish();
        return;
    }
    quint8 count = 0;
    // 1 to ff registers, as the command-line tool takes them.
    if (!takeByte(ui->bytesLineEdit, QStringLiteral("Unable to process bytes to read field."), count,
                  HexInput::parseCount)) {
        finish();
        return;
    }

    // The answer's registers also reach the settings panels through the
    // register reports, so they follow what was read.
    QByteArray answer;
    // Without an interface, ok is false and answer stays empty, and that empty answer is what
    // failureReason receives.
    const bool ok = applicationInterface && applicationInterface->readRegisters(address, count, answer);
    if (ok) {
        // The answer's first four bytes are skipped and the rest are shown, so a seven-byte answer
        // shows three values.
        const QByteArray values = answer.mid(4);
        QString shown;
        for (char value : values)
            shown += QStringLiteral("0x%1 ").arg(quint8(value), 0, 16);
        ui->readRegisterRAMLineEdit->setText(shown);
        emit transactionMessageSignal(
            QStringLiteral("Read %1 bytes from address 0x%2.").arg(values.size()).arg(address, 0, 16));
        ui->readRegisterRAMLineEdit->setStyleSheet(PanelStatus::success());
        ui->readRegisterRAMPushButton->setStyleSheet(PanelStatus::success());
    } else {
        emit transactionMessageSignal(QStringLiteral("Unknown status of reading from address 0x%1. ").arg(address, 0, 16)
                                      + PanelStatus::failureReason(answer));
        ui->readRegisterRAMLineEdit->setStyleSheet(PanelStatus::failure());
        ui->readRegisterRAMPushButton->setStyleSheet(PanelStatus::failure());
    }
    finish();
}

void RegisterPanel::on_writeRegisterRAMPushButton_clicked()
{
    const auto finish = [this] {
        QTimer::singleShot(statusDisplayTime, this,
                           &RegisterPanel::timeoutWriteRegisterRAMSlot);
    };
    if (ui->addressLineEdit->text().trimmed().isEmpty()) {
        emit transactionMessageSignal(QStringLiteral("Starting address field is empty."));
        ui->addressLineEdit->setStyleSheet(PanelStatus::failure());
        finish();
        return;
    }
    quint8 address = 0;
    if (!takeByte(ui->addressLineEdit, QStringLiteral("Unable to process starting address field."), address)) {
        finish();
        return;
    }

    // Each field holds one register address, count or data byte, 0 to ff: a
    // larger number would reach another register than the one typed once cut
    // to its byte, so it is refused. Every part a byte, and no more than one
    // command carries.
    QByteArray data;
    const HexInput::BytesResult parsed =
        HexInput::parseBytes(ui->writeRegisterRAMLineEdit->text(), ApplicationInterface::maxWriteBytes(), data);
    // Any other result goes on to the emptiness check below.
    if (parsed == HexInput::BytesResult::NotAByte || parsed == HexInput::BytesResult::TooMany) {
        emit transactionMessageSignal(QStringLiteral("Unable to process writing bytes field."));
        ui->writeRegisterRAMLineEdit->setStyleSheet(PanelStatus::failure());
        finish();
        return;
    }
    // Nothing to write: a write without data would only be answered with an
    // error by the bridge, so nothing is sent and the user is told.
    if (data.isEmpty()) {
        emit transactionMessageSignal(QStringLiteral("Writing bytes field is empty: nothing written to address 0x%1.")
                                          .arg(address, 0, 16));
        ui->writeRegisterRAMLineEdit->setStyleSheet(PanelStatus::attention());
        finish();
        return;
    }
    // The data field turns green only once it has passed both checks above.
    ui->writeRegisterRAMLineEdit->setStyleSheet(PanelStatus::success());

    QByteArray answer;
    if (applicationInterface && applicationInterface->writeRegisters(address, data, answer)) {
        emit transactionMessageSignal(
            QStringLiteral("Wrote %1 bytes to address 0x%2.").arg(data.size()).arg(address, 0, 16));
        ui->writeRegisterRAMPushButton->setStyleSheet(PanelStatus::success());
    } else {
        // writeFailure builds its text from the address and whatever answer came back, which is
        // empty when no interface is set.
        emit transactionMessageSignal(PanelStatus::writeFailure(address, answer));
        ui->writeRegisterRAMPushButton->setStyleSheet(PanelStatus::failure());
    }
    finish();
}

void RegisterPanel::on_updateFirmwarePushButton_clicked()
{
    // On a connected link the receiver of the signal does the update, and this path sets no colour
    // and starts no timer.
    if (applicationInterface && applicationInterface->isConnected()) {
        emit updateFirmwareSignal();
        return;
    }
    emit transactionMessageSignal(QStringLiteral("Communication port is closed, cannot update firmware."));
    ui->updateFirmwarePushButton->setStyleSheet(CommandFailure);
    QTimer::singleShot(statusDisplayTime, this, &RegisterPanel::timeoutUpdateFirmwareSlot);
}

bool RegisterPanel::runControllerCommand(ApplicationInterface::ControllerCommand command,
                                                                  QPushButton* button,
                                                                  const QString& successMessage,
                                                                  const QString& failureMessage)
{
    QByteArray answer;
    // This returns true only when an interface is set and it reports success. The failure text is
    // followed by the reason derived from the answer.
    if (applicationInterface && applicationInterface->sendControllerCommand(command, answer)) {
        emit transactionMessageSignal(successMessage);
        button->setStyleSheet(CommandSuccess);
        return true;
    }
    emit transactionMessageSignal(failureMessage + PanelStatus::failureReason(answer));
    button->setStyleSheet(CommandFailure);
    return false;
}

void RegisterPanel::on_forceBaselinePushButton_clicked()
{
    // The result is not needed here, because the button's colour and the message already report
    // it.
    runControllerCommand(ApplicationInterface::ControllerCommand::ForceBaseline, ui->forceBaselinePushButton,
                         QStringLiteral("Baselined controller."),
                         QStringLiteral("Unknown status of baseling controller. "));
    QTimer::singleShot(statusDisplayTime, this, &RegisterPanel::timeoutForceBaselineSlot);
}

void RegisterPanel::on_configureControllerPushButton_clicked()
{
    runControllerCommand(ApplicationInterface::ControllerCommand::ConfigureController,
                         ui->configureControllerPushButton, QStringLiteral("Configured controller."),
                         QStringLiteral("Unknown status of configuring controller. "));
    // A firmware that configures its pins reads its pin map back, so that the
    // sensor panel and view show what the controller now uses.
    if (applicationInterface && DeviceModeTraits::of(applicationInterface->deviceMode()).configureReadsPinMap) {
        QByteArray answer;
        // Only success is logged here, and the bytes read are not used in this method.
        if (applicationInterface->readRegisters(RegisterMap::PinMapFirst, RegisterMap::PinMapReadCount, answer))
            emit transactionMessageSignal(QStringLiteral("Read all pin map values"));
        else
            emit transactionMessageSignal(QStringLiteral("Failed to read pin map values"));
    }
    QTimer::singleShot(statusDisplayTime, this,
                       &RegisterPanel::timeoutConfigureControllerSlot);
    // This is emitted on every path, after any pin map read has returned.
    emit applyPinConfigurationSignal();
}

void RegisterPanel::on_storeParametersToFlashPushButton_clicked()
{
    runControllerCommand(ApplicationInterface::ControllerCommand::StoreToFlash,
                         ui->storeParametersToFlashPushButton, QStringLiteral("Stored parameters to flash."),
                         QStringLiteral("Unknown status of storing parameters to flash. "));
    QTimer::singleShot(statusDisplayTime, this,
                       &RegisterPanel::timeoutStoreParametersToFlashSlot);
}

void RegisterPanel::on_restoreDefaultParametersPushButton_clicked()
{
    // The hotplug reminder follows only a successful restore.
    if (runControllerCommand(ApplicationInterface::ControllerCommand::RestoreDefaults,
                             ui->restoreDefaultParametersPushButton, QStringLiteral("Restored default parameters."),
                             QStringLiteral("Unknown status of restoring default parameters. ")))
        emit transactionMessageSignal(QStringLiteral("Hotplug controller to complete restoration."));
    // The GUI registers are reloaded whether or not the restore succeeded, so the panels show what
    // the controller now holds.
    emit loadGUIRegistersSignal();
    QTimer::singleShot(statusDisplayTime, this,
                       &RegisterPanel::timeoutRestoreDefaultParametersSlot);
}

void RegisterPanel::timeoutReadRegisterRAMSlot()
{
    // This clears each colour the read could have set, whichever path it took.
    ui->addressLineEdit->setStyleSheet(QString());
    ui->bytesLineEdit->setStyleSheet(QString());
    ui->readRegisterRAMLineEdit->setStyleSheet(QString());
    ui->readRegisterRAMPushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutWriteRegisterRAMSlot()
{
    // The bytes field is not coloured by a write, so it is left alone here.
    ui->addressLineEdit->setStyleSheet(QString());
    ui->writeRegisterRAMLineEdit->setStyleSheet(QString());
    ui->writeRegisterRAMPushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutForceBaselineSlot()
{
    ui->forceBaselinePushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutConfigureControllerSlot()
{
    ui->configureControllerPushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutStoreParametersToFlashSlot()
{
    ui->storeParametersToFlashPushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutRestoreDefaultParametersSlot()
{
    ui->restoreDefaultParametersPushButton->setStyleSheet(QString());
}

void RegisterPanel::timeoutUpdateFirmwareSlot()
{
    // This clears the red colour that only the closed-port path sets.
    ui->updateFirmwarePushButton->setStyleSheet(QString());
}
