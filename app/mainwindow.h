#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QVector>

#include "app/linkcontroller.h"
#include "app/profileactions.h"
#include "link/usbhotplug.h"
#include "protocol/applicationinterface.h"

class QApplication;
class QMenu;
class QToolButton;
class GestureReplayView;
class GestureSettingsPanel;
class SensorView;
class SensorSettingsPanel;
class TouchView;
class ViewPanel;
class TouchSettingsPanel;
class GestureWindow;
class RegisterPanel;
class FirmwareInformationDialog;
class FirmwareUpdateDialog;
class TransactionWindow;
class TuningAssistant;

namespace Ui {
class MainWindow;
}

// The one window of the utility. It owns the ApplicationInterface, the link
// controller and the panels, asks for the link at start-up, connects the
// panels to the link controller, switches the configuration tabs and handles
// the tool-bar actions. The link's life itself is the link controller's; the
// window only reflects it.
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
    LinkController& linkController() { return link; }
    ProfileActions& profileActions() { return *profiles; }
    TuningAssistant& tuningAssistant() { return *tuning; }

public slots:
    void approachModeValueSlot(quint32 approachModeValue);
    void on_actionConfigure_Touch_triggered();
    void on_actionConfigure_Gestures_triggered();
    void on_actionConfigure_Sensor_triggered();
    void on_actionFreeze_Visualizations_triggered(bool checked);
    void on_actionRecord_Data_triggered(bool checked);
    void on_actionConnection_triggered();
    void on_actionInformation_triggered();
    void startBootloaderProcedureSlot();
    void on_actionDazudi_Didarozi_Page_triggered();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Tab { Touch, Gestures, Sensor };

    void createPanels();
    void connectPanels();
    void connectLinkController();
    void installRouteSinks();
    void buildToolBarExtras();

    void linkOpened();
    void linkClosed();
    void setSensorControlsEnabled(bool enabled);
    void showErrorMessage(const QString& text);
    void logMessage(const QString& message);

    void switchTab(Tab tab);
    QVector<QWidget*> panelsOfTab(Tab tab) const;
    void fitPanelsToContainers();
    static void fitPanelsTo(QWidget* container);
    QList<QWidget*> containers() const;

    ApplicationInterface appInterface;
    LinkController link{appInterface};
    USBHotplug hotplug;

    FirmwareInformationDialog* informationDialog = nullptr;
    FirmwareUpdateDialog* bootloaderDialog = nullptr;
    RegisterPanel* registerPanel = nullptr;
    TransactionWindow* transactionWindow = nullptr;
    GestureWindow* gestureWindow = nullptr;
    // The views, and the panels that hold them under their title bars.
    TouchView* touchVisualization = nullptr;
    ViewPanel* touchPanel = nullptr;
    TouchSettingsPanel* touchSettings = nullptr;
    GestureReplayView* gesturesVisualization = nullptr;
    ViewPanel* gesturesPanel = nullptr;
    GestureSettingsPanel* gesturesSettings = nullptr;
    SensorView* sensorVisualization = nullptr;
    ViewPanel* sensorPanel = nullptr;
    SensorSettingsPanel* sensorSettings = nullptr;

    ProfileActions* profiles = nullptr;
    QMenu* webLinkMenu = nullptr;
    QMenu* profileMenu = nullptr;
    QToolButton* profileToolButton = nullptr;
    TuningAssistant* tuning = nullptr;
    QToolButton* tuningToolButton = nullptr;
    QToolButton* webLinkToolButton = nullptr;
    QWidget* toolBarSpacer = nullptr;
    // Which LED the approach action shows: -1 none yet, 0 green, 1 red. The
    // approach job reports many times a second; the icon changes only with it.
    int approachLed = -1;

    Ui::MainWindow* ui;
};
