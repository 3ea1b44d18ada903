/*
 * Builds the main window and wires the utility together. The constructor asks the injected chooser
 * for a link and creates the helpers: firmware update dialog, profiles, tuning assistant, tool
 * bar, recording control, quality window, link settings, view pictures and status bar. It then
 * creates the panels, connects them to the application interface and the link controller, and
 * starts a device search. Data flows from appInterface's signals to the views, panels and
 * assistants, while the link controller's signals drive the tool bar, panel adaptation and
 * stale-data veils. The destructor shuts the link down before the form is deleted.
 */
#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QUrl>

#include "app/controllerlockout.h"
#include "app/firmwareinformationdialog.h"
#include "app/linksettings.h"
#include "app/linkstatusbar.h"
#include "app/maintoolbar.h"
#include "app/panellayout.h"
#include "app/recordingcontrol.h"
#include "app/registerpanel.h"
#include "app/registersinks.h"
#include "app/staledataveil.h"
#include "app/transactionwindow.h"
#include "app/viewpicture.h"
#include "panels/gesturesettingspanel.h"
#include "panels/sensorsettingspanel.h"
#include "panels/touchsettingspanel.h"
#include "app/firmwareupdatedialog.h"
#include "qualityassistant/qualitywindow.h"
#include "tuningassistant/tuningassistant.h"
#include "visual/gesturereplayview.h"
#include "visual/gesturewindow.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"
#include "visual/viewpanel.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(appLog, "padscope.app")
}

// The order of steps matters. The tool bar must exist before the recording control, quality
// action, link settings and pictures add to it. The panels must exist before the connect
// functions, ControllerLockout and RegisterSinks use their pointers.
MainWindow::MainWindow(const InterfaceSelection::LinkChooser& chooseLink, QApplication* application, QWidget* parent)
    : QMainWindow(parent)
    , hotplug(application)
    , ui(new Ui::MainWindow)
{
    // Every ui-> pointer used below is created by setupUi.
    ui->setupUi(this);
    // No context menu on the tool bar, so a right-click cannot offer to hide it.
    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // The panels' columns have no fixed minimum, so that the window shrinks
    // to a small screen; it starts at the size they were made for.
    resize(DefaultSize);

    // Created early so that its signals are connected before any link opens; it works on the same
    // appInterface.
    bootloaderDialog = new FirmwareUpdateDialog(&appInterface, this);
    connect(bootloaderDialog, &FirmwareUpdateDialog::loadGUIRegistersSignal, &link,
            &LinkController::loadGUIRegistersSlot);
    connect(bootloaderDialog, &FirmwareUpdateDialog::outcomeSignal, this, &MainWindow::logMessage);

    // No choice leaves the link kind at none and the first opening fails.
    const InterfaceSelection::LinkChoice choice = chooseLink ? chooseLink(this) : InterfaceSelection::LinkChoice();
    // The link kind is stored before anything reads it, such as the status bar's first link text.
    // Serial settings are stored only for a serial choice.
    appInterface.setLinkKind(choice.linkKind);
    if (choice.linkKind == ApplicationInterface::SerialPortLink)
        appInterface.setSerialSettings(choice.serialSettings);

    profiles = new ProfileActions(appInterface, this);
    tuning = new TuningAssistant(this);
    // The tab actions are listed in the order Touch, Gestures, Sensor. This must match Tab and the
    // addTab calls in createPanels, because switchTab passes one index to both.
    toolBar = new MainToolBar(ui->mainToolBar,
                              {{ui->actionConfigure_Touch, ui->actionConfigure_Gestures, ui->actionConfigure_Sensor},
                               ui->actionRecord_Data,
                               ui->actionApproachMode,
                               ui->actionConnection,
                               ui->actionInformation,
                               ui->actionDazudi_Didarozi_Page},
                              profiles, tuning, this);
    // The recording control reports to the tool bar, so it is made after it.
    recording = new RecordingControl(appInterface, *toolBar, this);
    connect(recording, &RecordingControl::logMessageSignal, this, &MainWindow::logMessage);
    connect(recording, &RecordingControl::recordingIncompleteSignal, this, &MainWindow::showErrorMessage);

    // Starting geometries for the containers. QRect built from two corner points is inclusive, so
    // (0,0) to (224,599) gives 225 by 600.
    ui->leftContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 599)));
    ui->centralContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(549, 599)));
    ui->rightContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 332)));
    ui->currentGestureWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 266)));
    panelLayout = new PanelLayout(this,
                                  {ui->registerReadWriteAndControllerCommandsWidget, ui->rightContentsWidget,
                                   ui->currentGestureWidget, ui->centralContentsWidget, ui->leftContentsWidget},
                                  {ui->leftContentsWidget, ui->centralContentsWidget, ui->currentGestureWidget});

    // The guided touch quality test, beside Tuning: a window of its own fed
    // with the touch reports.
    auto* quality = new QualityWindow(this);
    auto* qualityAction = new QAction(QStringLiteral("Quality…"), this);
    qualityAction->setObjectName(QStringLiteral("actionQuality"));
    // The quality window is the context, so the connection ends with it. Show, raise and activate
    // bring the window to the front.
    connect(qualityAction, &QAction::triggered, quality, [quality] {
        quality->show();
        quality->raise();
        quality->activateWindow();
    });
    toolBar->addTextAction(qualityAction, QStringLiteral("Touch quality: jitter, linearity, report rate, two fingers"),
                           QKeySequence(QStringLiteral("Ctrl+U")), QStyle::SP_FileDialogContentsView);
    // The quality window is fed only touch reports.
    connect(&appInterface, &ApplicationInterface::touchDataSignal, quality, &QualityWindow::touchDataSlot);
    // Link settings get the same chooser used at startup, so re-choosing later opens the same
    // dialog.
    linkSettings = new LinkSettings(link, chooseLink, *toolBar, this);
    auto* pictures = new ViewPicture(*panelLayout, *toolBar, this);
    connect(pictures, &ViewPicture::logMessageSignal, this, &MainWindow::logMessage);
    // Made after the recording control, whose recording signal it follows.
    auto* linkStatus = new LinkStatusBar(statusBar(), appInterface, link, *recording);
    // A firmware update changes the firmware that the status bar names.
    connect(bootloaderDialog, &FirmwareUpdateDialog::firmwareInformationSignal, linkStatus,
            &LinkStatusBar::firmwareInformation);
    // From here on, the link controller follows plug and unplug events.
    link.followHotplug(hotplug);
    connect(&appInterface, &ApplicationInterface::approachModeValueSignal, toolBar, &MainToolBar::setApproachValue);
    connect(&appInterface, &ApplicationInterface::linkOpenFailedSignal, this, &MainWindow::showErrorMessage);

    // createPanels fills in the panel and view pointers that the next two calls and the code below
    // dereference.
    createPanels();
    connectPanels();
    connectLinkController();
    QList<QWidget*> writeButtons;
    // Each of the three settings panels' write buttons is looked up by its object name.
    for (QWidget* panel : std::initializer_list<QWidget*>{touchSettings, gesturesSettings, sensorSettings})
        writeButtons << panel->findChild<QWidget*>(QStringLiteral("writeToControllerPushButton"));
    // The lockout is parented to the window; no pointer to it is kept.
    new ControllerLockout(appInterface, *registerPanel, writeButtons, this);
    // After an unplug the views keep what they last drew, greyed, until the
    // link opens again or a replay feeds them.
    for (QWidget* column : {ui->centralContentsWidget, ui->currentGestureWidget}) {
        // One veil per column, parented to that column.
        auto* veil = new StaleDataVeil(column);
        connect(&link, &LinkController::linkLostSignal, veil, &StaleDataVeil::showStale);
        connect(&link, &LinkController::linkOpenedSignal, veil, &StaleDataVeil::fresh);
        connect(&appInterface, &ApplicationInterface::touchDataSignal, veil, &StaleDataVeil::fresh);
        connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, veil, &StaleDataVeil::fresh);
    }
    // Installed after the panels exist, because it takes their pointers.
    RegisterSinks::install(link.router(), appInterface,
                           {touchSettings, gesturesSettings, sensorSettings, touchVisualization,
                            gesturesVisualization, sensorVisualization, tuning});

    // A non-empty text explains why hotplug is not followed. It is logged and startup carries on.
    if (!hotplug.unavailable().isEmpty())
        logMessage(QStringLiteral("Plugging and unplugging are not followed: %1").arg(hotplug.unavailable()));
    logMessage(QStringLiteral("Attempting to open communication port"));
    // winId() makes the native window exist, and its handle is passed to the hotplug watcher.
    hotplug.setWindowHandle(winId());
    // Runs last, so every connection is in place to receive the first search's signals.
    link.searchForDevice();
}

MainWindow::~MainWindow()
{
    // The link is stopped while the form's widgets still exist.
    link.shutDown();
    delete ui;
}

// The fixed panels fill their containers; each configuration tab is a page
// of the settings, view and gesture columns.
void MainWindow::createPanels()
{
    // The fixed panels are created without a parent; PanelLayout::place puts each into its
    // container.
    registerPanel = new RegisterPanel;
    registerPanel->setApplicationInterface(&appInterface);
    PanelLayout::place(registerPanel, ui->registerReadWriteAndControllerCommandsWidget);
    transactionWindow = new TransactionWindow;
    PanelLayout::place(transactionWindow, ui->rightContentsWidget);

    gestureWindow = new GestureWindow;
    touchPanel = ViewPanel::touch();
    // view<T>() gives the view inside each ViewPanel, typed for the slots connected later.
    touchVisualization = touchPanel->view<TouchView>();
    gesturesPanel = ViewPanel::gestures();
    gesturesVisualization = gesturesPanel->view<GestureReplayView>();
    sensorPanel = ViewPanel::sensor();
    sensorVisualization = sensorPanel->view<SensorView>();

    touchSettings = new TouchSettingsPanel;
    touchSettings->setApplicationInterface(&appInterface);
    touchSettings->setGraphAutoClearChecked(true);
    gesturesSettings = new GestureSettingsPanel;
    gesturesSettings->setApplicationInterface(&appInterface);
    sensorSettings = new SensorSettingsPanel;
    sensorSettings->setApplicationInterface(&appInterface);

    // In the order of Tab.
    panelLayout->addTab(touchSettings, touchPanel, gestureWindow);
    panelLayout->addTab(gesturesSettings, gesturesPanel, gestureWindow);
    panelLayout->addTab(sensorSettings, sensorPanel, nullptr);
}

void MainWindow::connectPanels()
{
    using RP = RegisterPanel;
    using TV = TouchView;
    using TS = TouchSettingsPanel;
    using TW = TransactionWindow;
    // The register panel's firmware update request runs the bootloader steps below.
    connect(registerPanel, &RP::updateFirmwareSignal, this, &MainWindow::startBootloaderProcedureSlot);
    connect(registerPanel, &RP::transactionMessageSignal, transactionWindow, &TW::addMessageSlot);
    connect(touchSettings, &TS::graphAutoClearChecked, touchVisualization, &TV::graphAutoClear);
    connect(touchSettings, &TS::clearGraph, touchVisualization, &TV::clearGraph);
    // Each of the three views receives the same normalized, raw and touch streams.
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, touchVisualization,
            &TV::selfNormalizedDataSlot);
    connect(&appInterface, &ApplicationInterface::selfRawDataSignal, touchVisualization, &TV::selfRawDataSlot);
    connect(&appInterface, &ApplicationInterface::touchDataSignal, touchVisualization, &TV::touchDataSlot);
    connect(touchSettings, &TS::transactionMessageSignal, transactionWindow, &TW::addMessageSlot);
    connect(gesturesSettings, &GestureSettingsPanel::transactionMessageSignal, transactionWindow, &TW::addMessageSlot);
    connect(sensorSettings, &SensorSettingsPanel::transactionMessageSignal, transactionWindow, &TW::addMessageSlot);
    connect(sensorSettings, &SensorSettingsPanel::highlightConfigureControllerSignal, registerPanel,
            &RP::highlightConfigureControllerSlot);
    connect(registerPanel, &RP::loadGUIRegistersSignal, &link, &LinkController::loadGUIRegistersSlot);
    // The link controller passes the pin configuration on to the views only
    // while the link is open.
    connect(registerPanel, &RP::applyPinConfigurationSignal, &link, &LinkController::applyPinConfigurationSlot);
    using GV = GestureReplayView;
    using SV = SensorView;
    connect(&appInterface, &ApplicationInterface::gestureDataSignal, gestureWindow, &GestureWindow::gestureDataSlot);
    connect(gestureWindow, &GestureWindow::transactionMessageSignal, transactionWindow, &TW::addGestureMessageSlot);
    connect(&appInterface, &ApplicationInterface::gestureDataSignal, gesturesVisualization, &GV::gestureDataSlot);
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, gesturesVisualization,
            &GV::selfNormalizedDataSlot);
    connect(&appInterface, &ApplicationInterface::selfRawDataSignal, gesturesVisualization, &GV::selfRawDataSlot);
    connect(&appInterface, &ApplicationInterface::touchDataSignal, gesturesVisualization, &GV::touchDataSlot);
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, sensorVisualization,
            &SV::selfNormalizedDataSlot);
    connect(&appInterface, &ApplicationInterface::selfRawDataSignal, sensorVisualization, &SV::selfRawDataSlot);
    connect(&appInterface, &ApplicationInterface::touchDataSignal, sensorVisualization, &SV::touchDataSlot);
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, tuning,
            &TuningAssistant::selfNormalizedDataSlot);
    // The tuning assistant's suggested thresholds are written through the touch settings panel.
    connect(tuning, &TuningAssistant::applyThresholdsRequested, touchSettings, &TS::writeTouchThresholds);
}

void MainWindow::connectLinkController()
{
    using LC = LinkController;
    using RP = RegisterPanel;
    connect(&link, &LC::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(&link, &LC::errorMessageSignal, this, &MainWindow::showErrorMessage);
    // Each time the link opens, the connected icon shows and the touch tab comes forward.
    connect(&link, &LC::linkOpenedSignal, this, &MainWindow::linkOpened);
    connect(&link, &LC::linkClosedSignal, this, &MainWindow::linkClosed);
    // The tool bar disables the Connection action in transitional states.
    connect(&link, &LC::stateChangedSignal, toolBar, &MainToolBar::setLinkState);
    connect(&link, &LC::sensorControlsEnabledSignal, this, &MainWindow::setSensorControlsEnabled);
    // Profile actions follow whether the link is open.
    connect(&link, &LC::stateChangedSignal, profiles,
            [this](LC::State state) { profiles->setLinkOpen(state == LC::State::Open); });
    connect(profiles, &ProfileActions::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(profiles, &ProfileActions::highlightConfigureControllerSignal, registerPanel,
            &RP::highlightConfigureControllerSlot);
    // All four views receive the device mode.
    connect(&link, &LC::deviceModeSignal, gestureWindow, &GestureWindow::setDeviceMode);
    connect(&link, &LC::deviceModeSignal, touchVisualization, &TouchView::setDeviceMode);
    connect(&link, &LC::deviceModeSignal, gesturesVisualization, &GestureReplayView::setDeviceMode);
    connect(&link, &LC::deviceModeSignal, sensorVisualization, &SensorView::setDeviceMode);
    // Only the touch and gesture replay views take the coordinate bits.
    connect(&link, &LC::coordinateBitsSignal, touchVisualization, &TouchView::setCoordinateBits);
    connect(&link, &LC::coordinateBitsSignal, gesturesVisualization, &GestureReplayView::setCoordinateBits);
    connect(&link, &LC::applyPinConfigurationSignal, gesturesVisualization,
            &GestureReplayView::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, sensorVisualization, &SensorView::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, touchVisualization, &TouchView::applyPinConfigurationSlot);
    connect(&link, &LC::statusMessageSignal, touchVisualization, &TouchView::setStatusMessage);
    // The touch settings adapt first, then the gestures settings.
    connect(&link, &LC::configureForDeviceModeSignal, touchSettings, &TouchSettingsPanel::configureForDeviceMode);
    connect(&link, &LC::configureForDeviceModeSignal, gesturesSettings, &GestureSettingsPanel::configureForDeviceMode);
    connect(&link, &LC::disableAxisInversionSignal, touchSettings, &TouchSettingsPanel::disableAxisInversion);
    connect(&link, &LC::hideFilterSizeSignal, touchSettings, &TouchSettingsPanel::hideFilterSize);
    // The register panel's firmware-update control follows the link controller.
    connect(&link, &LC::updateFirmwareEnabledSignal, registerPanel, &RP::setUpdateFirmwareEnabled);
    connect(&link, &LC::disableControllerCommandsSignal, registerPanel, &RP::disableControllerCommands);
}

void MainWindow::logMessage(const QString& message)
{
    // Always written to the app debug log, which is off unless enabled. The null check lets
    // logMessage run before createPanels has made the transaction window.
    qCDebug(appLog).noquote() << message;
    if (transactionWindow)
        transactionWindow->addMessageSlot(message);
}

void MainWindow::showErrorMessage(const QString& text)
{
    // A modal critical box that blocks until Ok is pressed.
    QMessageBox::critical(nullptr, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void MainWindow::linkOpened()
{
    toolBar->setConnected(true);
    // Reuses the Touch action's handler to switch tabs.
    on_actionConfigure_Touch_triggered();
}

// However the link ended: the connected look goes, and so does a recording.
void MainWindow::linkClosed()
{
    toolBar->setConnected(false);
    // A recording running when the link closes is passed to the recording control.
    recording->linkClosed();
}

void MainWindow::setSensorControlsEnabled(bool enabled)
{
    // The sensor tab and approach actions are enabled and disabled together.
    ui->actionConfigure_Sensor->setEnabled(enabled);
    ui->actionApproachMode->setEnabled(enabled);
}

// Tool-bar actions

void MainWindow::on_actionConfigure_Touch_triggered()
{
    switchTab(Tab::Touch);
}

void MainWindow::on_actionConfigure_Gestures_triggered()
{
    switchTab(Tab::Gestures);
}

void MainWindow::on_actionConfigure_Sensor_triggered()
{
    switchTab(Tab::Sensor);
}

// The form has the action, the tool bar does not show it.
void MainWindow::on_actionFreeze_Visualizations_triggered(bool) {}

void MainWindow::on_actionRecord_Data_triggered(bool checked)
{
    // checked is the Record action's new check state.
    recording->toggle(checked);
}

void MainWindow::on_actionConnection_triggered()
{
    linkSettings->toggleLink();
}

void MainWindow::on_actionInformation_triggered()
{
    // Created on first use and then reused, so its data slot is connected only once.
    if (!informationDialog) {
        informationDialog = new FirmwareInformationDialog(this);
        connect(&appInterface, &ApplicationInterface::firmwareInformationDataSignal, informationDialog,
                &FirmwareInformationDialog::firmwareInformationDataSlot);
    }
    informationDialog->show();
    QByteArray answer;
    // The outcome of the request is logged either way.
    if (appInterface.requestFirmwareInformation(answer))
        logMessage(QStringLiteral("Read version information successful!"));
    else
        logMessage(QStringLiteral("Read version information failed"));
}

void MainWindow::startBootloaderProcedureSlot()
{
    // Asked before the dialog opens: a cancel leaves nothing behind.
    if (!bootloaderDialog->settleUnstoredParameters())
        return;
    // The dialog is shown and raised before the procedure starts.
    bootloaderDialog->show();
    bootloaderDialog->raise();
    bootloaderDialog->runBootloaderProcedure();
}

void MainWindow::on_actionDazudi_Didarozi_Page_triggered()
{
    // The page's address comes from FirmwareInformationDialog.
    QDesktopServices::openUrl(QUrl(FirmwareInformationDialog::utilityPageAddress()));
}

void MainWindow::switchTab(Tab tab)
{
    // The Tab value, as an int, indexes both the panel layout's tabs and the tool bar's tab
    // actions.
    panelLayout->showTab(int(tab));
    toolBar->showTab(int(tab));
}
