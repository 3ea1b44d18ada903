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
#include <QSerialPortInfo>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

#include "app/firmwareinformationdialog.h"
#include "app/interfaceselection.h"
#include "app/transactionwindow.h"
#include "config/registermap.h"
#include "protocol/bridgememory.h"
#include "visual/configuretouchtabmainvisualization.h"

namespace {

const char* const ConnectedIcon = ":/Images/ConnectedIcon.png";
const char* const DisconnectedIcon = ":/Images/DisconnectedIcon.png";
const char* const RecordingStartedIcon = ":/Images/RecordingStarted.png";
const char* const RecordingStoppedIcon = ":/Images/RecordingStopped.png";

const QString ReceiveErrorText = QStringLiteral("Unable to receive data: Try restarting the kit");

// Bridge arrival is reported before the device can be opened.
constexpr unsigned long BridgeSettleMs = 3000;
constexpr int StatusMessageMs = 2000;

void setBold(QAction* action, bool bold)
{
    QFont font = action->font();
    font.setWeight(bold ? 75 : 50);
    action->setFont(font);
}

} // namespace

MainWindow::MainWindow(QWidget* parent, QApplication* application, const QString& settingsFilePath)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
{
    ui->setupUi(this);
    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    appInterface.setApplication(application);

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

    connect(&appInterface, SIGNAL(approachModeValueSignal(quint32)), this,
            SLOT(approachModeValueSlot(quint32)));

    createPanels();
    connectPanels();
    installRouteSinks();

    logMessage(QStringLiteral("Attempting to open communication port"));
    searchForDevice();
}

MainWindow::~MainWindow()
{
    // The restore waits let events through; a Connection click or a bridge
    // arrival must not reopen the link while the window goes away.
    linkTransitionRunning = true;
    if (appInterface.isConnected()) {
        restoreBridge();
        appInterface.disconnectDevice();
    }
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
}

// Panels are children of their containers and fill them. The settings
// panels, the register panel, the gesture window and the gestures and sensor
// views are placed here as they are built; the tab switching and the register
// routing already name them.
void MainWindow::createPanels()
{
    transactionWindow = new TransactionWindow(ui->rightContentsWidget);
    transactionWindow->setGeometry(ui->rightContentsWidget->rect());
    transactionWindow->show();

    touchVisualization = new ConfigureTouchTabMainVisualization(ui->centralContentsWidget);
    touchVisualization->setApplicationInterface(&appInterface);
    touchVisualization->setGeometry(ui->centralContentsWidget->rect());
    touchVisualization->show();
    setBold(ui->actionConfigure_Touch, true);
}

void MainWindow::connectPanels()
{
    connect(&appInterface, SIGNAL(updateParameterSignal(quint32, quint32)), this,
            SLOT(updateParameterSlot(quint32, quint32)));
    connect(&appInterface, SIGNAL(selfNormalizedDataSignal(QByteArray)), touchVisualization,
            SLOT(selfNormalizedDataSlot(QByteArray)));
    connect(&appInterface, SIGNAL(selfRawDataSignal(QVector<quint32>)), touchVisualization,
            SLOT(selfRawDataSlot(QVector<quint32>)));
    connect(&appInterface, SIGNAL(touchDataSignal(QByteArray)), touchVisualization,
            SLOT(touchDataSlot(QByteArray)));
    connect(this, SIGNAL(loadGUIRegistersSignal()), this, SLOT(loadGUIRegistersSlot()));
}

// Each sink turns a routed report into the call that the receiving panel
// understands; receivers without a sink drop the report.
void MainWindow::installRouteSinks()
{
    router.setSink(RegisterRouter::TouchVisualization, [this](quint32 address, quint32 value) {
        switch (address) {
        case RegisterMap::NumberOfXChannels:
            touchVisualization->setNumberOfXChannels(value);
            break;
        case RegisterMap::NumberOfYChannels:
            touchVisualization->setNumberOfYChannels(value);
            break;
        case RegisterMap::TouchThresholdX:
            touchVisualization->setTouchThresholdX(value);
            break;
        case RegisterMap::TouchThresholdY:
            touchVisualization->setTouchThresholdY(value);
            break;
        default:
            break;
        }
    });
    router.setSink(RegisterRouter::ActivePeriodSample, [this](quint32 address, quint32 value) {
        if (activePeriodSample.update(address, value))
            sendUnchecked(activePeriodSample.bridgeCommand());
    });
}

void MainWindow::logMessage(const QString& message)
{
    qDebug().noquote() << message;
    if (transactionWindow)
        transactionWindow->addMessageSlot(message);
}

// ---------------------------------------------------------------------------
// Link control

void MainWindow::searchForDevice()
{
    if (linkTransitionRunning) {
        qDebug() << "Link is already being opened or closed; request ignored";
        return;
    }
    linkTransitionRunning = true;
    ui->actionConnection->setEnabled(false);
    if (appInterface.isConnected())
        closeLink();
    else
        openLink();
    ui->actionConnection->setEnabled(true);
    linkTransitionRunning = false;
}

void MainWindow::closeLink()
{
    qDebug() << "Control comes here 1";
    restoreBridge();
    logMessage(QStringLiteral("Found communication port to be open, now closing"));
    appInterface.disconnectDevice();
    linkClosed();
    firstOpen = true;
}

// What follows the end of a link, however it ended: the connected look goes,
// and a recording ends with the processor that wrote it.
void MainWindow::linkClosed()
{
    ui->actionConnection->setIcon(QIcon(QString::fromLatin1(DisconnectedIcon)));
    if (ui->actionRecord_Data->isChecked()) {
        ui->actionRecord_Data->setChecked(false);
        ui->actionRecord_Data->setIcon(QIcon(QString::fromLatin1(RecordingStoppedIcon)));
        logMessage(QStringLiteral("Recording stopped: the communication port was closed"));
    }
}

void MainWindow::openLink()
{
    logMessage(QStringLiteral("Found communication port closed, now opening"));
    if (!appInterface.connectDevice()) {
        // Say why, where the user looks: the serial link has its own message box.
        if (appInterface.linkKind() == ApplicationInterface::UsbBridgeLink)
            logMessage(QStringLiteral("No USB/I2C bridge found (vendor ID 0x%1, product ID 0x%2)")
                           .arg(BridgeVendorId, 4, 16, QLatin1Char('0'))
                           .arg(BridgeProductId, 4, 16, QLatin1Char('0')));
        else if (appInterface.linkKind() == ApplicationInterface::NoLink)
            logMessage(QStringLiteral("No interface was chosen"));
        logMessage(QStringLiteral("Communication port is now closed"));
        ui->actionConnection->setIcon(QIcon(QString::fromLatin1(DisconnectedIcon)));
        return;
    }
    logMessage(QStringLiteral("Now communication port has been opened"));
    ui->actionConnection->setIcon(QIcon(QString::fromLatin1(ConnectedIcon)));
    on_actionConfigure_Touch_triggered();

    if (firstOpen) {
        firstOpen = false;
        if (!saveBridgeJobSlots()) {
            if (!appInterface.isConnected()) {
                // The bridge was removed while its slots were read: nothing
                // is wrong with the kit, and the next opening reads them.
                firstOpen = true;
                return;
            }
            showReceiveError();
            readFailed = true;
        }
    }
    if (readFailed) {
        applyPinConfiguration();
        return;
    }
    runAfterOpenSequence();
}

bool MainWindow::saveBridgeJobSlots()
{
    for (quint8 slot : BridgeJobSlotBackup::slotAddresses()) {
        QByteArray answer;
        if (!appInterface.sendCommand(BridgeJobSlotBackup::readCommand(slot), answer)
            || !jobSlotBackup.storeAnswer(slot, answer)) {
            qDebug().noquote() << QStringLiteral("Failed to read bridge job slot 0x%1").arg(slot, 0, 16);
            return false;
        }
    }
    return true;
}

void MainWindow::showReceiveError()
{
    QMessageBox::critical(nullptr, QStringLiteral("Error"), ReceiveErrorText, QMessageBox::Ok);
}

void MainWindow::runAfterOpenSequence()
{
    QByteArray identification;
    if (appInterface.identifyController(identification)) {
        applyDeviceModeControls(appInterface.deviceMode());
    } else {
        logMessage(QStringLiteral("Failed firmware information command"));
        showReceiveError();
    }

    emit loadGUIRegistersSignal();

    if (appInterface.startTouch(activePeriodSample.value()))
        logMessage(QStringLiteral("Start touch successful"));
    else
        logMessage(QStringLiteral("Failed to start touch"));
    if (appInterface.startSelfNormalized())
        logMessage(QStringLiteral("Start self normalized successful"));
    else
        logMessage(QStringLiteral("Failed to start self normalized"));

    applyPinConfiguration();
}

// Nothing re-enables what an earlier opening disabled, apart from device
// mode 1, whose firmware has the sensor tab and the approach job.
void MainWindow::applyDeviceModeControls(int deviceMode)
{
    switch (deviceMode) {
    case 1:
        ui->actionConfigure_Sensor->setEnabled(true);
        ui->actionApproachMode->setEnabled(true);
        if (appInterface.startApproachMode())
            logMessage(QStringLiteral("Start approach mode successful"));
        else
            logMessage(QStringLiteral("Failed to start approach mode"));
        break;
    case 0:
    case 4:
    case 5:
    case 6:
        ui->actionConfigure_Sensor->setEnabled(false);
        ui->actionApproachMode->setEnabled(false);
        break;
    default:
        break;
    }
}

// The register panel relays the pin configuration to the views; until it is
// in place the views are told directly.
void MainWindow::applyPinConfiguration()
{
    if (touchVisualization)
        touchVisualization->applyPinConfigurationSlot();
}

void MainWindow::loadGUIRegistersSlot()
{
    const int deviceMode = appInterface.deviceMode();
    bool allRead = true;
    for (const RegisterMap::Block& block : RegisterMap::guiRegisterBlocks(deviceMode)) {
        if (block.start == RegisterMap::PinMapFirst)
            logMessage(QStringLiteral("reading pin map registers"));
        QByteArray command("\x01\x05\x04\xAA\x01", 5);
        command.append(char(block.start));
        command.append(char(block.count));
        QByteArray answer;
        // The answer's registers reach the panels through updateParameterSlot
        // while the wait runs.
        if (!appInterface.sendCommand(command, answer)) {
            // The user-visible log only reports a complete load.
            qDebug().noquote() << QStringLiteral("Failed to read GUI registers from 0x%1").arg(block.start, 0, 16);
            allRead = false;
            break;
        }
    }
    if (allRead)
        logMessage(QStringLiteral("Succesful in reading all GUI registers"));
    applyPinConfiguration();
}

// Puts the bridge's job slots back as the first opening found them. The
// firmwares of device modes 5, 6 and 7 only have their touch job stopped.
void MainWindow::restoreBridge()
{
    const int deviceMode = appInterface.deviceMode();
    if (deviceMode == 5 || deviceMode == 6 || deviceMode == 7) {
        appInterface.stopTouch();
        return;
    }
    if (deviceMode == 0)
        appInterface.stopTouch();
    else
        sendUnchecked(jobSlotBackup.restoreCommand(BridgeMemory::TouchJobSlot));
    sendUnchecked(jobSlotBackup.restoreCommand(BridgeMemory::SelfRawJobSlot));
    sendUnchecked(jobSlotBackup.restoreCommand(BridgeMemory::SelfNormalizedJobSlot));
    sendUnchecked(jobSlotBackup.restoreCommand(BridgeMemory::ApproachJobSlot));
}

// A slot whose read never succeeded has no restore command; there is nothing
// known to put back, so nothing is sent.
void MainWindow::sendUnchecked(const QByteArray& command)
{
    if (command.isEmpty())
        return;
    QByteArray answer;
    appInterface.sendCommand(command, answer);
}

void MainWindow::updateParameterSlot(quint32 address, quint32 value)
{
    const int deviceMode = appInterface.deviceMode();
    if (RegisterRouter::logsEveryReport(deviceMode))
        qDebug() << "address:" << address << ",  value:" << value;
    router.route(deviceMode, address, value);
}

// ---------------------------------------------------------------------------
// Hot-plug

bool MainWindow::isSerialPortPresent() const
{
    const QString portName = appInterface.serialSettings().portName;
    if (portName.isEmpty())
        return false;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        if (port.portName() == portName)
            return true;
    }
    return false;
}

// Arrival only ever opens: a link that is already open stays as it is.
void MainWindow::USBAttached(quint16 vendorID, quint16 productID)
{
    if (appInterface.isConnected() || linkTransitionRunning)
        return;
    if (appInterface.linkKind() == ApplicationInterface::UsbBridgeLink) {
        if (vendorID != BridgeVendorId || productID != BridgeProductId)
            return;
        QThread::msleep(BridgeSettleMs);
        qDebug("MainWindow::USBAttached: vendor ID 0x%02x product ID 0x%02x", BridgeVendorId,
               BridgeProductId);
        searchForDevice();
    } else if (appInterface.linkKind() == ApplicationInterface::SerialPortLink && isSerialPortPresent()) {
        qDebug() << "******************";
        if (touchVisualization)
            touchVisualization->setStatusMessage(QStringLiteral("Serial Port Connected"));
        searchForDevice();
        QTimer::singleShot(StatusMessageMs, this, SLOT(timeOutWarning()));
    }
}

// Removal only ever closes, and only when the device of the open link is
// gone. The device cannot take commands any more, so nothing is restored.
// This holds in the middle of an opening or closing too: the command waiting
// then fails at once and the rest of the sequence finds the link closed,
// instead of every command waiting out its time on a device that is gone and
// the link staying open on it, which would keep the replugged bridge from
// being opened.
void MainWindow::USBDetached(quint16 vendorID, quint16 productID)
{
    if (!appInterface.isConnected())
        return;
    if (appInterface.linkKind() == ApplicationInterface::UsbBridgeLink) {
        if (vendorID != BridgeVendorId || productID != BridgeProductId)
            return;
        appInterface.disconnectDevice();
        logMessage(QStringLiteral("Communication port is now closed"));
        linkClosed();
    } else if (appInterface.linkKind() == ApplicationInterface::SerialPortLink && !isSerialPortPresent()) {
        appInterface.disconnectDevice();
        logMessage(QStringLiteral("Communication port is now closed"));
        linkClosed();
        if (touchVisualization)
            touchVisualization->setStatusMessage(QStringLiteral("Serial Port Disconnected"));
        QTimer::singleShot(StatusMessageMs, this, SLOT(timeOutWarning()));
    }
}

void MainWindow::timeOutWarning()
{
    if (touchVisualization)
        touchVisualization->setStatusMessage(QStringLiteral(" "));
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
    searchForDevice();
}

void MainWindow::on_actionInformation_triggered()
{
    if (!informationDialog) {
        informationDialog = new FirmwareInformationDialog(this);
        connect(&appInterface, SIGNAL(firmwareInformationDataSignal(QByteArray)), informationDialog,
                SLOT(firmwareInformationDataSlot(QByteArray)));
    }
    informationDialog->show();
    QByteArray answer;
    if (appInterface.sendCommand(QByteArray("\x01\x05\x04\xFF\x01\x00\x04", 7), answer))
        logMessage(QStringLiteral("Read version information successful!"));
    else
        logMessage(QStringLiteral("Read version information failed"));
}

void MainWindow::startBootloaderProcedureSlot()
{
    // The firmware update dialog is placed here when it is built.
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
        panels = {touchVisualization};
        break;
    case Tab::Gestures:
    case Tab::Sensor:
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
