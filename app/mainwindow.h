#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QSize>
#include <QVector>

#include "app/interfaceselection.h"
#include "app/linkcontroller.h"
#include "app/profileactions.h"
#include "link/usbhotplug.h"
#include "protocol/applicationinterface.h"

class LinkSettings;
class MainToolBar;
class PanelLayout;
class RecordingControl;
class QApplication;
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
// controller and the panels, asks its link chooser for the link at start-up,
// connects the panels to the link controller and handles the tool-bar
// actions. Where the panels sit is the PanelLayout's, the tool bar's looks
// are the MainToolBar's, and the link's life itself is the link
// controller's; the window only reflects it.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // The window's size at start (the screen's size where that is smaller).
    static constexpr QSize DefaultSize{1000, 658};

    // chooseLink is asked once how the kit is attached, before the first
    // opening (InterfaceSelection::modalChooser() in the utility).
    explicit MainWindow(const InterfaceSelection::LinkChooser& chooseLink, QApplication* application = nullptr,
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    ApplicationInterface& applicationInterface() { return appInterface; }
    LinkController& linkController() { return link; }
    ProfileActions& profileActions() { return *profiles; }
    TuningAssistant& tuningAssistant() { return *tuning; }

public slots:
    void on_actionConfigure_Touch_triggered();
    void on_actionConfigure_Gestures_triggered();
    void on_actionConfigure_Sensor_triggered();
    void on_actionFreeze_Visualizations_triggered(bool checked);
    void on_actionRecord_Data_triggered(bool checked);
    void on_actionConnection_triggered();
    void on_actionInformation_triggered();
    void startBootloaderProcedureSlot();
    void on_actionDazudi_Didarozi_Page_triggered();

private:
    // The configuration tabs, in the order of the layout's pages.
    enum class Tab { Touch, Gestures, Sensor };

    void createPanels();
    void connectPanels();
    void connectLinkController();

    void linkOpened();
    void linkClosed();
    void setSensorControlsEnabled(bool enabled);
    void showErrorMessage(const QString& text);
    void logMessage(const QString& message);

    void switchTab(Tab tab);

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
    LinkSettings* linkSettings = nullptr;
    TuningAssistant* tuning = nullptr;
    MainToolBar* toolBar = nullptr;
    PanelLayout* panelLayout = nullptr;
    RecordingControl* recording = nullptr;

    Ui::MainWindow* ui;
};
