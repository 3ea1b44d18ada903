#pragma once

#include <QWidget>

#include "protocol/applicationinterface.h"
#include "protocol/hexinput.h"

class QLineEdit;
class QPushButton;

namespace Ui {
class RegisterReadWriteAndControllerCommands;
}

// The lower-left panel: reads and writes controller registers by number
// (every field in hexadecimal) and sends the whole-controller commands.
class RegisterPanel : public QWidget
{
    Q_OBJECT

public:
    explicit RegisterPanel(QWidget* parent = nullptr);
    ~RegisterPanel() override;

    void setApplicationInterface(ApplicationInterface* applicationInterface);
    void setUpdateFirmwareEnabled(bool enabled);
    void disableControllerCommands();
    // While the controller cannot take the panel's requests (reason says
    // why, in each disabled control's tool tip; empty: it can again), the
    // register reads and writes and the controller commands are disabled;
    // Update Firmware too, unless updateFirmwareAllowed (the way out of the
    // bootloader). Afterwards each control is as the device mode left it.
    void setControllerUnavailable(const QString& reason, bool updateFirmwareAllowed);

signals:
    void applyPinConfigurationSignal();
    void loadGUIRegistersSignal();
    void transactionMessageSignal(QString message);
    void updateFirmwareSignal();

public slots:
    void highlightConfigureControllerSlot();

private slots:
    void on_readRegisterRAMPushButton_clicked();
    void on_writeRegisterRAMPushButton_clicked();
    void on_updateFirmwarePushButton_clicked();
    void on_forceBaselinePushButton_clicked();
    void on_configureControllerPushButton_clicked();
    void on_storeParametersToFlashPushButton_clicked();
    void on_restoreDefaultParametersPushButton_clicked();
    void timeoutReadRegisterRAMSlot();
    void timeoutWriteRegisterRAMSlot();
    void timeoutForceBaselineSlot();
    void timeoutConfigureControllerSlot();
    void timeoutStoreParametersToFlashSlot();
    void timeoutRestoreDefaultParametersSlot();
    void timeoutUpdateFirmwareSlot();

private:
    // One hexadecimal byte field, read by parse: marked green, or red with
    // its message logged.
    bool takeByte(QLineEdit* field, const QString& failureMessage, quint8& value,
                  bool (*parse)(const QString&, quint8&) = HexInput::parseByte);
    // Sends one controller command, reports it and colours its button;
    // true on success.
    bool runControllerCommand(ApplicationInterface::ControllerCommand command, QPushButton* button,
                              const QString& successMessage, const QString& failureMessage);

    void applyEnabledStates();

    int statusDisplayTime;
    // What the device mode asked for, kept while the controller is unavailable.
    bool updateFirmwareWanted = true;
    bool commandsDisabledByMode = false;
    QString unavailableReason;
    bool updateFirmwareWhileUnavailable = false;
    ApplicationInterface* applicationInterface = nullptr;
    Ui::RegisterReadWriteAndControllerCommands* ui;
};
