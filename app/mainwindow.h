#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QVector>

#include "app/activeperiodsample.h"
#include "app/bridgejobslotbackup.h"
#include "app/registerrouter.h"
#include "protocol/applicationinterface.h"

class QApplication;
class QMenu;
class QToolButton;
class ConfigureTouchTabMainVisualization;
class FirmwareInformationDialog;
class TransactionWindow;

namespace Ui {
class MainWindow;
}

// The one window of the utility. It owns the ApplicationInterface and the
// panels, asks for the link at start-up, switches the configuration tabs,
// opens and closes the link (saving and restoring the bridge's job slots),
// and routes every reported register to the panels that show it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // settingsFilePath: where the interface dialog keeps conf.ini; empty for
    // the usual place beside the executable.
    explicit MainWindow(QWidget* parent = nullptr, QApplication* application = nullptr,
                        const QString& settingsFilePath = QString());
    ~MainWindow() override;

    ApplicationInterface& applicationInterface() { return appInterface; }

signals:
    void loadGUIRegistersSignal();

public slots:
    void searchForDevice();
    void approachModeValueSlot(quint32 approachModeValue);
    void loadGUIRegistersSlot();
    void on_actionConfigure_Touch_triggered();
    void on_actionConfigure_Gestures_triggered();
    void on_actionConfigure_Sensor_triggered();
    void on_actionFreeze_Visualizations_triggered(bool checked);
    void on_actionRecord_Data_triggered(bool checked);
    void on_actionConnection_triggered();
    void on_actionInformation_triggered();
    void startBootloaderProcedureSlot();
    void updateParameterSlot(quint32 address, quint32 value);
    void USBAttached(quint16 vendorID, quint16 productID);
    void USBDetached(quint16 vendorID, quint16 productID);
    void on_actionDazudi_Didarozi_Page_triggered();
    void timeOutWarning();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Tab { Touch, Gestures, Sensor };

    void createPanels();
    void connectPanels();
    void installRouteSinks();
    void buildToolBarExtras();

    void openLink();
    void closeLink();
    bool saveBridgeJobSlots();
    void runAfterOpenSequence();
    void applyDeviceModeControls(int deviceMode);
    void applyPinConfiguration();
    void restoreBridge();
    void sendUnchecked(const QByteArray& command);
    void linkClosed();
    void showReceiveError();

    void switchTab(Tab tab);
    QVector<QWidget*> panelsOfTab(Tab tab) const;
    void fitPanelsToContainers();
    static void fitPanelsTo(QWidget* container);
    QList<QWidget*> containers() const;

    bool isSerialPortPresent() const;
    void logMessage(const QString& message);

    // Link control state.
    bool readFailed = false;
    bool firstOpen = true;
    BridgeJobSlotBackup jobSlotBackup;
    ActivePeriodSample activePeriodSample;
    // Set while the link is being opened or closed: the command waits let
    // events through, and a second toggle then would pull the link objects
    // out from under the waiting command. Also set for the shutdown restore.
    bool linkTransitionRunning = false;

    ApplicationInterface appInterface;
    RegisterRouter router;

    FirmwareInformationDialog* informationDialog = nullptr;
    TransactionWindow* transactionWindow = nullptr;
    ConfigureTouchTabMainVisualization* touchVisualization = nullptr;

    QMenu* webLinkMenu = nullptr;
    QToolButton* webLinkToolButton = nullptr;
    QWidget* toolBarSpacer = nullptr;
    // Which LED the approach action shows: -1 none yet, 0 green, 1 red. The
    // approach job reports many times a second; the icon changes only with it.
    int approachLed = -1;

    Ui::MainWindow* ui;
};
