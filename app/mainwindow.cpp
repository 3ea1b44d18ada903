#include "app/mainwindow.h"

#include "ui_mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFont>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QResizeEvent>
#include <QToolButton>
#include <QUrl>


#include "app/firmwareinformationdialog.h"
#include "app/registerpanel.h"
#include "app/registersinks.h"
#include "app/transactionwindow.h"
#include "config/gesturesettingspanel.h"
#include "config/sensorsettingspanel.h"
#include "config/touchsettingspanel.h"
#include "firmware/firmwareupdatedialog.h"
#include "visual/gesturereplayviewpanel.h"
#include "visual/sensorviewpanel.h"
#include "visual/touchviewpanel.h"
#include "tuning/tuningassistant.h"
#include "visual/gesturewindow.h"

namespace {

const char* const ConnectedIcon = ":/Images/ConnectedIcon.png";
const char* const DisconnectedIcon = ":/Images/DisconnectedIcon.png";
const char* const RecordingStartedIcon = ":/Images/RecordingStarted.png";
const char* const RecordingStoppedIcon = ":/Images/RecordingStopped.png";

void setBold(QAction* action, bool bold)
{
    QFont font = action->font();
    font.setWeight(bold ? 75 : 50);
    action->setFont(font);
}

} // namespace

MainWindow::MainWindow(const InterfaceSelection::LinkChooser& chooseLink, QApplication* application, QWidget* parent)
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
        // No choice leaves the link kind at none and the first opening fails.
        const InterfaceSelection::LinkChoice choice =
            chooseLink ? chooseLink(this) : InterfaceSelection::LinkChoice();
        appInterface.setLinkKind(choice.linkKind);
        if (choice.linkKind == ApplicationInterface::SerialPortLink)
            appInterface.setSerialSettings(choice.serialSettings);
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

    touchVisualization = new TouchViewPanel(ui->centralContentsWidget);
    touchVisualization->setApplicationInterface(&appInterface);
    touchVisualization->setGeometry(ui->centralContentsWidget->rect());
    touchVisualization->show();
    setBold(ui->actionConfigure_Touch, true);

    touchSettings = new TouchSettingsPanel(ui->leftContentsWidget);
    touchSettings->setGeometry(ui->leftContentsWidget->rect());
    touchSettings->show();
    touchSettings->setApplicationInterface(&appInterface);
    touchSettings->setGraphAutoClearChecked(true);

    gesturesVisualization = new GestureReplayViewPanel(ui->centralContentsWidget);
    gesturesVisualization->setApplicationInterface(&appInterface);
    gesturesVisualization->setGeometry(ui->centralContentsWidget->rect());
    gesturesVisualization->hide();

    gesturesSettings = new GestureSettingsPanel(ui->leftContentsWidget);
    gesturesSettings->setGeometry(ui->leftContentsWidget->rect());
    gesturesSettings->hide();
    gesturesSettings->setApplicationInterface(&appInterface);

    sensorVisualization = new SensorViewPanel(ui->centralContentsWidget);
    sensorVisualization->setApplicationInterface(&appInterface);
    sensorVisualization->setGeometry(ui->centralContentsWidget->rect());
    sensorVisualization->hide();

    sensorSettings = new SensorSettingsPanel(ui->leftContentsWidget);
    sensorSettings->setGeometry(ui->leftContentsWidget->rect());
    sensorSettings->hide();
    sensorSettings->setApplicationInterface(&appInterface);
}

void MainWindow::connectPanels()
{
    using RP = RegisterPanel;
    using TV = TouchViewPanel;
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
    using GV = GestureReplayViewPanel;
    using SV = SensorViewPanel;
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
    connect(&link, &LC::applyPinConfigurationSignal, gesturesVisualization,
            &GestureReplayViewPanel::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, sensorVisualization,
            &SensorViewPanel::applyPinConfigurationSlot);
    connect(&link, &LC::applyPinConfigurationSignal, touchVisualization,
            &TouchViewPanel::applyPinConfigurationSlot);
    connect(&link, &LC::statusMessageSignal, touchVisualization,
            &TouchViewPanel::setStatusMessage);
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

void MainWindow::installRouteSinks()
{
    RegisterSinks::install(link.router(), appInterface,
                           {touchSettings, gesturesSettings, sensorSettings, touchVisualization,
                            gesturesVisualization, sensorVisualization, tuning});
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
        panels = {gestureWindow, touchVisualization, touchSettings};
        break;
    case Tab::Gestures:
        panels = {gestureWindow, gesturesVisualization, gesturesSettings};
        break;
    case Tab::Sensor:
        panels = {sensorVisualization, sensorSettings};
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
