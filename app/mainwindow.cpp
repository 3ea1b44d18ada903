#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

#include "app/firmwareinformationdialog.h"
#include "app/interfaceselection.h"
#include "app/registerpanel.h"
#include "app/transactionwindow.h"
#include "config/gesturesettingspanel.h"
#include "config/sensorsettingspanel.h"
#include "config/touchsettingspanel.h"
#include "config/registermap.h"
#include "firmware/firmwareupdatedialog.h"
#include "visual/gesturereplayview.h"
#include "visual/sensorview.h"
#include "visual/touchview.h"
#include "visual/viewpanel.h"
#include "tuning/tuningassistant.h"
#include "visual/gesturewindow.h"

namespace {

const char* const ConnectedIcon = ":/Images/ConnectedIcon.png";
const char* const DisconnectedIcon = ":/Images/DisconnectedIcon.png";
const char* const RecordingStartedIcon = ":/Images/RecordingStarted.png";
const char* const RecordingStoppedIcon = ":/Images/RecordingStopped.png";

// The gestures-settings setter of each one-byte control; the register map
// says which control a reported register feeds in the current device mode.
using GestureSetter = std::function<void(GestureSettingsPanel&, int)>;
const QHash<QString, GestureSetter>& gestureSetters()
{
    using GS = GestureSettingsPanel;
    static const QHash<QString, GestureSetter> setters = {
        {"xSwipeDistanceThresholdSpinBox", [](GS& panel, int value) { panel.setXSwipeDistanceThreshold(value); }},
        {"ySwipeDistanceThresholdSpinBox", [](GS& panel, int value) { panel.setYSwipeDistanceThreshold(value); }},
        {"swipeTimeoutSpinBox", [](GS& panel, int value) { panel.setSwipeTimeout(value); }},
        {"tapDistanceThresholdSpinBox", [](GS& panel, int value) { panel.setTapDistanceThreshold(value); }},
        {"multiTapDistanceThresholdSpinBox", [](GS& panel, int value) { panel.setMultiTapDistanceThreshold(value); }},
        {"tapTimeoutSpinBox", [](GS& panel, int value) { panel.setTapTimeout(value); }},
        {"tapHoldTimeoutSpinBox", [](GS& panel, int value) { panel.setTapHoldTimeout(value); }},
        {"edgeAreaBoundarySpinBox", [](GS& panel, int value) { panel.setEdgeAreaBoundary(value); }},
        {"wheelPostscalerSpinBox", [](GS& panel, int value) { panel.setWheelPostscaler(value); }},
        {"wheelStartQuadrantCountSpinBox", [](GS& panel, int value) { panel.setWheelStartQuadrantCount(value); }},
        {"wheelReverseQuadrantCountSpinBox", [](GS& panel, int value) { panel.setWheelReverseQuadrantCount(value); }},
        {"pinchZoomThresholdSpinBox", [](GS& panel, int value) { panel.setPinchZoomThreshold(value); }},
        {"palmDetectionThresholdSpinBox", [](GS& panel, int value) { panel.setPalmDetectionThreshold(value); }},
        {"horizontalSwipeDistanceSpinBox", [](GS& panel, int value) { panel.setHorizontalSwipeDistance(value); }},
        {"verticalSwipeDistanceSpinBox", [](GS& panel, int value) { panel.setVerticalSwipeDistance(value); }},
        {"swipeHoldBoundarySpinBox", [](GS& panel, int value) { panel.setSwipeHoldBoundary(value); }},
        {"tapDistanceSpinBox", [](GS& panel, int value) { panel.setTapDistance(value); }},
        {"distanceBetweenTapsSpinBox", [](GS& panel, int value) { panel.setDistanceBetweenTaps(value); }},
        {"gestureClickTimeSpinBox", [](GS& panel, int value) { panel.setGestureClickTime(value); }},
        {"gestureCoverTimeSpinBox", [](GS& panel, int value) { panel.setGestureCoverTime(value); }},
        {"swipeHoldThresholdSpinBox", [](GS& panel, int value) { panel.setSwipeHoldThreshold(value); }},
        {"minimumSwipeVelocitySpinBox", [](GS& panel, int value) { panel.setMinimumSwipeVelocity(value); }},
        {"horizontalGestureAngleSpinBox", [](GS& panel, int value) { panel.setHorizontalGestureAngle(value); }},
        {"verticalGestureAngleSpinBox", [](GS& panel, int value) { panel.setVerticalGestureAngle(value); }},
    };
    return setters;
}

void setBold(QAction* action, bool bold)
{
    QFont font = action->font();
    font.setWeight(bold ? 75 : 50);
    action->setFont(font);
}

} // namespace

MainWindow::MainWindow(QWidget* parent, QApplication* application, const QString& settingsFilePath)
    : QMainWindow(parent)
    , hotplug(application)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    bootloaderDialog = new FirmwareUpdateDialog(&appInterface, this);
    connect(bootloaderDialog, &FirmwareUpdateDialog::loadGUIRegistersSignal, &link,
            &LinkController::loadGUIRegistersSlot);

    {
        // The dialog asks how the kit is attached; closed without Apply it
        // leaves the link kind at none and the first opening fails.
        std::unique_ptr<InterfaceSelection> dialog(
            settingsFilePath.isEmpty()
                ? new InterfaceSelection(this)
                : new InterfaceSelection(settingsFilePath, InterfaceSelection::availablePortEntries(), this));
        dialog->setModal(true);
        dialog->exec();
        appInterface.setLinkKind(dialog->linkKind());
        if (dialog->linkKind() == ApplicationInterface::SerialPortLink)
            appInterface.setSerialSettings(dialog->serialSettings());
    }

    buildToolBarExtras();

    ui->leftContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 599)));
    ui->centralContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(549, 599)));
    ui->rightContentsWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 332)));
    ui->currentGestureWidget->setGeometry(QRect(QPoint(0, 0), QPoint(224, 266)));

    for (QWidget* container : containers())
        container->installEventFilter(this);

    connect(&hotplug, &USBHotplug::attached, &link, &LinkController::USBAttached);
    connect(&hotplug, &USBHotplug::detached, &link, &LinkController::USBDetached);
    connect(&hotplug, &USBHotplug::serialPortAttached, &link, &LinkController::serialPortAttached);
    connect(&hotplug, &USBHotplug::serialPortDetached, &link, &LinkController::serialPortDetached);
    connect(&appInterface, &ApplicationInterface::approachModeValueSignal, this, &MainWindow::approachModeValueSlot);
    connect(&appInterface, &ApplicationInterface::linkOpenFailedSignal, this, &MainWindow::showErrorMessage);

    createPanels();
    connectPanels();
    connectLinkController();
    installRouteSinks();

    if (!hotplug.unavailable().isEmpty())
        logMessage(QStringLiteral("Plugging and unplugging are not followed: %1").arg(hotplug.unavailable()));
    logMessage(QStringLiteral("Attempting to open communication port"));
    hotplug.setWindowHandle(winId());
    link.searchForDevice();
}

MainWindow::~MainWindow()
{
    link.shutDown();
    delete ui;
}

void MainWindow::buildToolBarExtras()
{
    const QString tabs(8, QLatin1Char('\t'));
    webLinkMenu = new QMenu(this);
    webLinkMenu->setStyleSheet(
        QStringLiteral("QMenu {background-color:white; border: 2px solid black; }") + tabs
        + QStringLiteral("QMenu::item { background-color: white; color:black; border: 1px solid black; "
                         "padding: 3px 3px 3px 3px; }")
        + tabs + QStringLiteral("QMenu::item:selected { border-color: red; color: red; }"));
    webLinkMenu->addAction(ui->actionDazudi_Didarozi_Page);

    webLinkToolButton = new QToolButton(this);
    webLinkToolButton->setIcon(QIcon(QStringLiteral(":/Images/ZIV7300ArododizAdud.png")));
    webLinkToolButton->setPopupMode(QToolButton::InstantPopup);
    webLinkToolButton->setMenu(webLinkMenu);

    toolBarSpacer = new QWidget(this);
    toolBarSpacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    ui->mainToolBar->addWidget(toolBarSpacer);
    ui->mainToolBar->addAction(ui->actionRecord_Data);
    ui->mainToolBar->addAction(ui->actionApproachMode);
    ui->mainToolBar->addAction(ui->actionConnection);
    ui->mainToolBar->addAction(ui->actionInformation);
    ui->mainToolBar->addWidget(webLinkToolButton);

    // Parameter profiles: a menu of their own after the specified tool bar.
    profiles = new ProfileActions(appInterface, this);
    profileMenu = new QMenu(this);
    profileMenu->setStyleSheet(webLinkMenu->styleSheet());
    profileMenu->addAction(profiles->saveAction());
    profileMenu->addAction(profiles->compareAction());
    profileMenu->addAction(profiles->loadAction());
    profileToolButton = new QToolButton(this);
    profileToolButton->setObjectName(QStringLiteral("profileToolButton"));
    profileToolButton->setText(QStringLiteral("Profiles"));
    profileToolButton->setToolTip(QStringLiteral("Save, compare and load parameter profiles"));
    profileToolButton->setPopupMode(QToolButton::InstantPopup);
    profileToolButton->setMenu(profileMenu);
    ui->mainToolBar->addWidget(profileToolButton);

    // The tuning assistant: a window of its own beside the main window.
    tuning = new TuningAssistant(this);
    tuningToolButton = new QToolButton(this);
    tuningToolButton->setObjectName(QStringLiteral("tuningToolButton"));
    tuningToolButton->setText(QStringLiteral("Tuning"));
    tuningToolButton->setToolTip(QStringLiteral("Channel signal history, noise and SNR measurement, suggested touch "
                                                "thresholds"));
    connect(tuningToolButton, &QToolButton::clicked, tuning, [this] {
        tuning->show();
        tuning->raise();
        tuning->activateWindow();
    });
    ui->mainToolBar->addWidget(tuningToolButton);
}

// Panels are children of their containers and fill them. The settings
// panels and the register panel are placed here as they are built; the tab
// switching and the register routing already name them.
void MainWindow::createPanels()
{
    registerPanel = new RegisterPanel(ui->registerReadWriteAndControllerCommandsWidget);
    registerPanel->setGeometry(ui->registerReadWriteAndControllerCommandsWidget->rect());
    registerPanel->show();
    registerPanel->setApplicationInterface(&appInterface);

    transactionWindow = new TransactionWindow(ui->rightContentsWidget);
    transactionWindow->setGeometry(ui->rightContentsWidget->rect());
    transactionWindow->show();

    gestureWindow = new GestureWindow(ui->currentGestureWidget);
    gestureWindow->setApplicationInterface(&appInterface);
    gestureWindow->setGeometry(ui->currentGestureWidget->rect());
    gestureWindow->show();

    touchPanel = ViewPanel::touch(ui->centralContentsWidget);
    touchVisualization = touchPanel->view<TouchView>();
    touchVisualization->setApplicationInterface(&appInterface);
    touchPanel->setGeometry(ui->centralContentsWidget->rect());
    touchPanel->show();
    setBold(ui->actionConfigure_Touch, true);

    touchSettings = new TouchSettingsPanel(ui->leftContentsWidget);
    touchSettings->setGeometry(ui->leftContentsWidget->rect());
    touchSettings->show();
    touchSettings->setApplicationInterface(&appInterface);
    touchSettings->setGraphAutoClearChecked(true);

    gesturesPanel = ViewPanel::gestures(ui->centralContentsWidget);
    gesturesVisualization = gesturesPanel->view<GestureReplayView>();
    gesturesVisualization->setApplicationInterface(&appInterface);
    gesturesPanel->setGeometry(ui->centralContentsWidget->rect());
    gesturesPanel->hide();

    gesturesSettings = new GestureSettingsPanel(ui->leftContentsWidget);
    gesturesSettings->setGeometry(ui->leftContentsWidget->rect());
    gesturesSettings->hide();
    gesturesSettings->setApplicationInterface(&appInterface);

    sensorPanel = ViewPanel::sensor(ui->centralContentsWidget);
    sensorVisualization = sensorPanel->view<SensorView>();
    sensorVisualization->setApplicationInterface(&appInterface);
    sensorPanel->setGeometry(ui->centralContentsWidget->rect());
    sensorPanel->hide();

    sensorSettings = new SensorSettingsPanel(ui->leftContentsWidget);
    sensorSettings->setGeometry(ui->leftContentsWidget->rect());
    sensorSettings->hide();
    sensorSettings->setApplicationInterface(&appInterface);
}

void MainWindow::connectPanels()
{
    using RP = RegisterPanel;
    using TV = TouchView;
    using TS = TouchSettingsPanel;
    connect(registerPanel, &RP::updateFirmwareSignal, this, &MainWindow::startBootloaderProcedureSlot);
    connect(registerPanel, &RP::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(touchSettings, &TS::graphAutoClearChecked, touchVisualization, &TV::graphAutoClear);
    connect(touchSettings, &TS::clearGraph, touchVisualization, &TV::clearGraph);
    connect(&appInterface, &ApplicationInterface::selfNormalizedDataSignal, touchVisualization,
            &TV::selfNormalizedDataSlot);
    connect(&appInterface, &ApplicationInterface::selfRawDataSignal, touchVisualization, &TV::selfRawDataSlot);
    connect(&appInterface, &ApplicationInterface::touchDataSignal, touchVisualization, &TV::touchDataSlot);
    connect(touchSettings, &TS::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(gesturesSettings, &GestureSettingsPanel::transactionMessageSignal, transactionWindow,
            &TransactionWindow::addMessageSlot);
    connect(sensorSettings, &SensorSettingsPanel::transactionMessageSignal, transactionWindow,
            &TransactionWindow::addMessageSlot);
    connect(sensorSettings, &SensorSettingsPanel::highlightConfigureControllerSignal, registerPanel,
            &RP::highlightConfigureControllerSlot);
    connect(registerPanel, &RP::loadGUIRegistersSignal, &link, &LinkController::loadGUIRegistersSlot);
    // The link controller passes the pin configuration on to the views only
    // while the link is open.
    connect(registerPanel, &RP::applyPinConfigurationSignal, &link, &LinkController::applyPinConfigurationSlot);
    using GV = GestureReplayView;
    using SV = SensorView;
    connect(&appInterface, &ApplicationInterface::gestureDataSignal, gestureWindow, &GestureWindow::gestureDataSlot);
    connect(gestureWindow, &GestureWindow::transactionMessageSignal, transactionWindow,
            &TransactionWindow::addMessageSlot);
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
    connect(tuning, &TuningAssistant::applyThresholdsRequested, touchSettings, &TS::writeTouchThresholds);
}

void MainWindow::connectLinkController()
{
    using LC = LinkController;
    connect(&link, &LC::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(&link, &LC::errorMessageSignal, this, &MainWindow::showErrorMessage);
    connect(&link, &LC::linkOpenedSignal, this, &MainWindow::linkOpened);
    connect(&link, &LC::linkClosedSignal, this, &MainWindow::linkClosed);
    connect(&link, &LC::stateChangedSignal, this, [this](LC::State state) {
        // Opening and closing wait on the kit while events run: the action
        // would let a second click in.
        ui->actionConnection->setEnabled(state == LC::State::Open || state == LC::State::Closed);
    });
    connect(&link, &LC::sensorControlsEnabledSignal, this, &MainWindow::setSensorControlsEnabled);
    connect(&link, &LC::stateChangedSignal, profiles,
            [this](LC::State state) { profiles->setLinkOpen(state == LC::State::Open); });
    connect(profiles, &ProfileActions::transactionMessageSignal, transactionWindow, &TransactionWindow::addMessageSlot);
    connect(profiles, &ProfileActions::highlightConfigureControllerSignal, registerPanel,
            &RegisterPanel::highlightConfigureControllerSlot);
    connect(&link, &LC::coordinateBitsSignal, touchVisualization, &TouchView::setCoordinateBits);
    connect(&link, &LC::coordinateBitsSignal, gesturesVisualization, &GestureReplayView::setCoordinateBits);
    connect(&link, &LC::applyPinConfigurationSignal, gesturesVisualization,
            &GestureReplayView::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, sensorVisualization,
            &SensorView::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, touchVisualization,
            &TouchView::applyPinConfigurationSlot);
    connect(&link, &LC::statusMessageSignal, touchVisualization,
            &TouchView::setStatusMessage);
    // The touch settings adapt first, then the gestures settings.
    connect(&link, &LC::configureForDeviceModeSignal, touchSettings,
            &TouchSettingsPanel::configureForDeviceMode);
    connect(&link, &LC::configureForDeviceModeSignal, gesturesSettings,
            &GestureSettingsPanel::configureForDeviceMode);
    connect(&link, &LC::disableAxisInversionSignal, touchSettings,
            &TouchSettingsPanel::disableAxisInversion);
    connect(&link, &LC::hideFilterSizeSignal, touchSettings, &TouchSettingsPanel::hideFilterSize);
    connect(&link, &LC::updateFirmwareEnabledSignal, registerPanel,
            &RegisterPanel::setUpdateFirmwareEnabled);
    connect(&link, &LC::disableControllerCommandsSignal, registerPanel,
            &RegisterPanel::disableControllerCommands);
}

// Each sink turns a routed report into the call that the receiving panel
// understands; receivers without a sink drop the report.
void MainWindow::installRouteSinks()
{
    link.router().setSink(RegisterRouter::TouchVisualization, [this](quint32 address, quint32 value) {
        switch (address) {
        case RegisterMap::NumberOfXChannels:
            touchVisualization->setNumberOfXChannels(value);
            tuning->setNumberOfXChannels(int(value));
            break;
        case RegisterMap::NumberOfYChannels:
            touchVisualization->setNumberOfYChannels(value);
            tuning->setNumberOfYChannels(int(value));
            break;
        case RegisterMap::TouchThresholdX:
            touchVisualization->setTouchThresholdX(value);
            tuning->setTouchThresholdX(int(value));
            break;
        case RegisterMap::TouchThresholdY:
            touchVisualization->setTouchThresholdY(value);
            tuning->setTouchThresholdY(int(value));
            break;
        default:
            break;
        }
    });
    // The routing hands each settings panel only the registers it shows in
    // the current device mode, so the address alone picks the touch and
    // sensor setters.
    link.router().setSink(RegisterRouter::TouchSettings, [this](quint32 address, quint32 value) {
        switch (address) {
        case RegisterMap::ScanCount:
            touchSettings->setScanCount(int(value));
            break;
        case RegisterMap::TouchThresholdX:
            touchSettings->setTouchThresholdX(int(value));
            break;
        case RegisterMap::TouchThresholdY:
            touchSettings->setTouchThresholdY(int(value));
            break;
        case RegisterMap::FilterSize:
            touchSettings->setFilterSize(int(value));
            break;
        case RegisterMap::InvertXAxis:
            touchSettings->setInvertXAxis(int(value));
            break;
        case RegisterMap::InvertYAxis:
            touchSettings->setInvertYAxis(int(value));
            break;
        default:
            break;
        }
    });
    link.router().setSink(RegisterRouter::SensorSettings, [this](quint32 address, quint32 value) {
        if (address == RegisterMap::NumberOfXChannels)
            sensorSettings->setNumberOfXChannels(int(value));
        else if (address == RegisterMap::NumberOfYChannels)
            sensorSettings->setNumberOfYChannels(int(value));
        else
            sensorSettings->setPinMapRegister(address, value);
    });
    // The same gesture address means different controls in different device
    // modes: the register map names the control.
    link.router().setSink(RegisterRouter::GesturesSettings, [this](quint32 address, quint32 value) {
        const auto entries = RegisterMap::entriesAt(appInterface.deviceMode(), quint8(address));
        for (const RegisterMap::Register* entry : entries) {
            if (entry->panel != RegisterMap::Panel::GesturesSettings)
                continue;
            const QString control = QString::fromLatin1(entry->control);
            if (control == QLatin1String("tapHoldTimeSpinBox"))
                gesturesSettings->setTapHoldTimeByte(address, value);
            else if (control == QLatin1String("gestureMaskSpinBox"))
                gesturesSettings->setGestureMaskByte(address, value);
            else if (const auto setter = gestureSetters().constFind(control); setter != gestureSetters().constEnd())
                setter.value()(*gesturesSettings, int(value));
        }
    });
    // Layout B (0x37 to 0x40) and layout C (0x2D, 0x2E, 0x30) name the
    // gesture parameters at addresses that do not overlap; the routing
    // decides which of them reach the view in which device mode.
    link.router().setSink(RegisterRouter::GesturesVisualization, [this](quint32 address, quint32 value) {
        GestureReplayView* view = gesturesVisualization;
        switch (address) {
        case RegisterMap::NumberOfXChannels: view->setNumberOfXChannels(value); break;
        case RegisterMap::NumberOfYChannels: view->setNumberOfYChannels(value); break;
        case RegisterMap::TouchThresholdX: view->setTouchThresholdX(value); break;
        case RegisterMap::TouchThresholdY: view->setTouchThresholdY(value); break;
        case RegisterMap::ActivePeriodLow:
        case RegisterMap::ActivePeriodHigh: view->setActivePeriod(address, value); break;
        case RegisterMap::IdlePeriodLow:
        case RegisterMap::IdlePeriodHigh: view->setIdlePeriod(address, value); break;
        case 0x37: view->setTapTimeout(value); break;
        case 0x38: view->setTapHoldTimeout(value); break;
        case 0x39: view->setSwipeTimeout(value); break;
        case 0x3A: view->setXSwipeDistanceThreshold(value); break;
        case 0x3B: view->setYSwipeDistanceThreshold(value); break;
        case 0x3D: view->setTapDistanceThreshold(value); break;
        case 0x3E: view->setMultiTapDistanceThreshold(value); break;
        case 0x3F: view->setEdgeAreaBoundary(value); break;
        case 0x40: view->setWheelPostscaler(value); break;
        case 0x2D: view->setXSwipeDistanceThreshold(value); break;
        case 0x2E: view->setYSwipeDistanceThreshold(value); break;
        case 0x30: view->setTapDistanceThreshold(value); break;
        default: break;
        }
    });
    link.router().setSink(RegisterRouter::SensorVisualization, [this](quint32 address, quint32 value) {
        switch (address) {
        case RegisterMap::NumberOfXChannels: sensorVisualization->setNumberOfXChannels(value); break;
        case RegisterMap::NumberOfYChannels: sensorVisualization->setNumberOfYChannels(value); break;
        case RegisterMap::TouchThresholdX: sensorVisualization->setTouchThresholdX(value); break;
        case RegisterMap::TouchThresholdY: sensorVisualization->setTouchThresholdY(value); break;
        default:
            if (address >= RegisterMap::PinMapFirst && address <= RegisterMap::PinMapLast)
                sensorVisualization->setPinMapRegister(address, value);
            break;
        }
    });
}

void MainWindow::logMessage(const QString& message)
{
    qDebug().noquote() << message;
    if (transactionWindow)
        transactionWindow->addMessageSlot(message);
}

void MainWindow::showErrorMessage(const QString& text)
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), text, QMessageBox::Ok);
}

void MainWindow::linkOpened()
{
    ui->actionConnection->setIcon(QIcon(QString::fromLatin1(ConnectedIcon)));
    on_actionConfigure_Touch_triggered();
}

// However the link ended: the connected look goes, and a recording ends with
// the processor that wrote it.
void MainWindow::linkClosed()
{
    ui->actionConnection->setIcon(QIcon(QString::fromLatin1(DisconnectedIcon)));
    if (ui->actionRecord_Data->isChecked()) {
        ui->actionRecord_Data->setChecked(false);
        ui->actionRecord_Data->setIcon(QIcon(QString::fromLatin1(RecordingStoppedIcon)));
        logMessage(QStringLiteral("Recording stopped: the communication port was closed"));
    }
}

void MainWindow::setSensorControlsEnabled(bool enabled)
{
    ui->actionConfigure_Sensor->setEnabled(enabled);
    ui->actionApproachMode->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Tool-bar actions

void MainWindow::approachModeValueSlot(quint32 approachModeValue)
{
    const int led = approachModeValue != 0 ? 1 : 0;
    if (led == approachLed)
        return;
    approachLed = led;
    ui->actionApproachMode->setIcon(QIcon(led ? QStringLiteral(":Images/led-red-on.png")
                                              : QStringLiteral(":Images/led-green-on.png")));
}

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

void MainWindow::on_actionFreeze_Visualizations_triggered(bool checked)
{
    Q_UNUSED(checked)
}

void MainWindow::on_actionRecord_Data_triggered(bool checked)
{
    if (!checked) {
        appInterface.stopRecording();
        ui->actionRecord_Data->setIcon(QIcon(QString::fromLatin1(RecordingStoppedIcon)));
        logMessage(QStringLiteral("Recording stopped"));
        return;
    }
    if (appInterface.startRecording()) {
        ui->actionRecord_Data->setIcon(QIcon(QString::fromLatin1(RecordingStartedIcon)));
        logMessage(QStringLiteral("Recording to %1").arg(appInterface.recordingFilePath()));
        return;
    }
    ui->actionRecord_Data->setChecked(false);
    ui->actionRecord_Data->setIcon(QIcon(QString::fromLatin1(RecordingStoppedIcon)));
    if (!appInterface.isConnected())
        logMessage(QStringLiteral("Recording not started: the communication port is closed"));
    else
        logMessage(QStringLiteral("Recording not started: unable to open %1").arg(appInterface.recordingFilePath()));
}

void MainWindow::on_actionConnection_triggered()
{
    link.searchForDevice();
}

void MainWindow::on_actionInformation_triggered()
{
    if (!informationDialog) {
        informationDialog = new FirmwareInformationDialog(this);
        connect(&appInterface, &ApplicationInterface::firmwareInformationDataSignal, informationDialog,
                &FirmwareInformationDialog::firmwareInformationDataSlot);
    }
    informationDialog->show();
    QByteArray answer;
    if (appInterface.requestFirmwareInformation(answer))
        logMessage(QStringLiteral("Read version information successful!"));
    else
        logMessage(QStringLiteral("Read version information failed"));
}

void MainWindow::startBootloaderProcedureSlot()
{
    bootloaderDialog->show();
    bootloaderDialog->raise();
    bootloaderDialog->runBootloaderProcedure();
}

void MainWindow::on_actionDazudi_Didarozi_Page_triggered()
{
    QDesktopServices::openUrl(QUrl(FirmwareInformationDialog::utilityPageAddress()));
}

// ---------------------------------------------------------------------------
// Tabs and geometry

QVector<QWidget*> MainWindow::panelsOfTab(Tab tab) const
{
    QVector<QWidget*> panels;
    switch (tab) {
    case Tab::Touch:
        panels = {gestureWindow, touchPanel, touchSettings};
        break;
    case Tab::Gestures:
        panels = {gestureWindow, gesturesPanel, gesturesSettings};
        break;
    case Tab::Sensor:
        panels = {sensorPanel, sensorSettings};
        break;
    }
    panels.removeAll(nullptr);
    return panels;
}

void MainWindow::switchTab(Tab tab)
{
    const struct
    {
        Tab tab;
        QAction* action;
    } tabs[] = {{Tab::Touch, ui->actionConfigure_Touch},
                {Tab::Gestures, ui->actionConfigure_Gestures},
                {Tab::Sensor, ui->actionConfigure_Sensor}};

    const QVector<QWidget*> shown = panelsOfTab(tab);
    for (const auto& other : tabs) {
        if (other.tab == tab)
            continue;
        setBold(other.action, false);
        other.action->setChecked(false);
        for (QWidget* panel : panelsOfTab(other.tab)) {
            if (!shown.contains(panel))
                panel->hide();
        }
    }
    for (const auto& own : tabs) {
        if (own.tab != tab)
            continue;
        setBold(own.action, true);
        own.action->setChecked(true);
    }
    for (QWidget* panel : shown) {
        panel->setGeometry(panel->parentWidget()->rect());
        panel->show();
    }
}

QList<QWidget*> MainWindow::containers() const
{
    return {ui->registerReadWriteAndControllerCommandsWidget, ui->rightContentsWidget, ui->currentGestureWidget,
            ui->centralContentsWidget, ui->leftContentsWidget};
}

void MainWindow::fitPanelsTo(QWidget* container)
{
    const auto panels = container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* panel : panels)
        panel->setGeometry(0, 0, container->width(), container->height());
}

void MainWindow::fitPanelsToContainers()
{
    for (QWidget* container : containers())
        fitPanelsTo(container);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
    fitPanelsToContainers();
}

// The grid lays the containers out after the window's own resize has been
// handled, so each container's resize is followed as well: every panel,
// shown or hidden, always fills its container.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        auto* container = qobject_cast<QWidget*>(watched);
        if (container && containers().contains(container))
            fitPanelsTo(container);
    }
    return QMainWindow::eventFilter(watched, event);
}
