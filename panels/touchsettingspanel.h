#pragma once

#include <QWidget>

class ApplicationInterface;

namespace Ui {
class ConfigureTouchTabPrimarySettings;
}

// "Primary Settings" of the touch tab: scan count, the two touch
// thresholds, filter size and axis inversion, written to the controller on
// "Write To Controller"; also carries the touch view's graph controls.
class TouchSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TouchSettingsPanel(QWidget* parent = nullptr);
    ~TouchSettingsPanel() override;

    void setApplicationInterface(ApplicationInterface* applicationInterface);
    void setGraphAutoClearChecked(bool checked);

    // A reported register by the name the register map gives its control
    // (RegisterMap::Register::control); part is the register's place in its
    // entry: the byte of a 16-bit parameter (0 low, 1 high) or the row of a
    // table. Names the panel does not have are ignored. Like the setters
    // below, it triggers no write.
    void setRegisterValue(const char* control, int part, quint32 value);

    // Register values as reported; they do not trigger writes.
    void setScanCount(int value);
    void setTouchThresholdX(int value);
    void setTouchThresholdY(int value);
    void setFilterSize(int value);
    void setInvertXAxis(int value);
    void setInvertYAxis(int value);

    // The tuning assistant's apply: puts the thresholds into their controls
    // and writes those two registers alone, each step as "Write To
    // Controller" does it (log line, colour); the panel's other values and
    // any unsaved edits of them stay as they are. -1 leaves a threshold
    // untouched.
    void writeTouchThresholds(int x, int y);

    void configureForDeviceMode();
    void disableAxisInversion();
    void hideFilterSize();

signals:
    void transactionMessageSignal(QString str);
    void graphAutoClearChecked(bool checked);
    void clearGraph();

private slots:
    void on_writeToControllerPushButton_clicked();
    void timeoutSlot();
    void on_GraphAutoClearCheckBox_clicked(bool checked);
    void on_touchGraphClearPushButton_clicked();

private:
    int statusResetDelay;
    ApplicationInterface* applicationInterface = nullptr;
    Ui::ConfigureTouchTabPrimarySettings* ui;
};
