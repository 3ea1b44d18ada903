#pragma once

#include <QByteArray>
#include <QWidget>

class ApplicationInterface;
class QComboBox;

namespace Ui {
class ConfigureSensorTabPrimarySettings;
}

// "Primary Settings" of the sensor tab: the number of X and Y channels and
// the pin map, which gives every channel row one analogue input of the
// UC2280. The table has one row per channel, up to 22.
class SensorSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit SensorSettingsPanel(QWidget* parent = nullptr);
    ~SensorSettingsPanel() override;

    void setApplicationInterface(ApplicationInterface* applicationInterface);

    // A reported register by the name the register map gives its control
    // (RegisterMap::Register::control); part is the register's place in its
    // entry: the byte of a 16-bit parameter (0 low, 1 high) or the row of a
    // table. Names the panel does not have are ignored. Like the setters
    // below, it triggers no write.
    void setRegisterValue(const char* control, int part, quint32 value);

    void setNumberOfXChannels(int value);
    void setNumberOfYChannels(int value);
    // A reported pin-map register, 0x75 onwards: kept for the row, and
    // selected in it when the row exists.
    void setPinMapRegister(quint32 address, quint32 value);

    // The drop-down entries and the numbers they stand for.
    static QStringList pinNames();
    static int pinIndexForNumber(int pinNumber);

    static constexpr int MaximumRows = 22;

signals:
    void highlightConfigureControllerSignal();
    void transactionMessageSignal(QString str);

private slots:
    void on_numberOfXChannelsSpinBox_valueChanged(int arg1);
    void on_numberOfYChannelsSpinBox_valueChanged(int arg1);
    void on_writeToControllerPushButton_clicked();
    void timeoutSlot();

private:
    void resizeTable(int channels);
    void setUpRow(int row, int pinIndex);
    QComboBox* pinComboBox(int row) const;

    ApplicationInterface* applicationInterface = nullptr;
    int statusResetDelay;
    // The last pin reported for each row (index n is register 0x75 + n), so
    // that rows added when the counts grow show the controller's pins.
    QByteArray pinMap;
    Ui::ConfigureSensorTabPrimarySettings* ui;
};
