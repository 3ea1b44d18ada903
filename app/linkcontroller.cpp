#include "app/linkcontroller.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include "config/registermap.h"
#include "firmware/bootloaderidentitystore.h"
#include "link/usbhotplug.h"
#include "protocol/applicationinterface.h"
#include "protocol/devicemodetraits.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(appLog, "padscope.app")
}

const QString LinkController::ReceiveErrorText = QStringLiteral("Unable to receive data: Try restarting the kit");

LinkController::LinkController(ApplicationInterface& applicationInterface, QObject* parent)
    : QObject(parent)
    , appInterface(applicationInterface)
    , jobService(applicationInterface)
{
    connect(&appInterface, &ApplicationInterface::updateParameterSignal, this, &LinkController::updateParameterSlot);
    connect(&appInterface, &ApplicationInterface::linkLostSignal, this, &LinkController::linkLostSlot);
    connect(&appInterface, &ApplicationInterface::deviceModeChangedSignal, this, &LinkController::deviceModeSignal);
    // Direct: the after-open sequence goes on only once the load is done.
    connect(this, &LinkController::loadGUIRegistersSignal, this, &LinkController::loadGUIRegistersSlot,
            Qt::DirectConnection);

    // A coarse timer may fire up to 5 % early; the bridge gets its whole
    // settle time.
    bridgeSettleTimer.setSingleShot(true);
    bridgeSettleTimer.setTimerType(Qt::PreciseTimer);
    bridgeSettleTimer.setInterval(BridgeSettleMs);
    connect(&bridgeSettleTimer, &QTimer::timeout, this, &LinkController::bridgeSettled);

    registerRouter.setSink(RegisterRouter::ActivePeriodSample, [this](quint32 address, quint32 value) {
        if (activePeriodSample.update(address, value))
            sendUnchecked(activePeriodSample.bridgeCommand());
    });
}

void LinkController::setState(State state)
{
    if (state == currentState)
        return;
    currentState = state;
    if (state == State::Open || state == State::ShuttingDown) {
        openWhenTransitionEnds = false;
    } else if (state == State::Closed && openWhenTransitionEnds) {
        // Queued: the sequence that ended here is still on the stack.
        openWhenTransitionEnds = false;
        QMetaObject::invokeMethod(this, &LinkController::bridgeSettled, Qt::QueuedConnection);
    }
    emit stateChangedSignal(state);
}

void LinkController::log(const QString& message)
{
    qCDebug(appLog).noquote() << message;
    emit transactionMessageSignal(message);
}

bool LinkController::hasLinkChoice() const
{
    return appInterface.linkKind() != ApplicationInterface::NoLink;
}

void LinkController::searchForDevice()
{
    if (currentState != State::Closed && currentState != State::Open) {
        // The command waits let events through; a second toggle now would
        // pull the link objects out from under the waiting command.
        qCDebug(appLog) << "Link is already being opened or closed; request ignored";
        return;
    }
    if (appInterface.isConnected())
        closeLink();
    else
        openLink();
}

void LinkController::closeLink()
{
    setState(State::Closing);
    qCDebug(appLog) << "Control comes here 1";
    restoreBridge();
    log(QStringLiteral("Found communication port to be open, now closing"));
    dropLink();
    firstOpen = true;
    closedByUser = true;
    setState(State::Closed);
}

// What follows the end of a link, however it ended. An opening, closing or
// shutdown under way keeps its state until its own sequence ends.
void LinkController::dropLink()
{
    appInterface.disconnectDevice();
    pinConfigurationConnected = false;
    if (currentState == State::Open)
        setState(State::Closed);
    emit linkClosedSignal();
}

void LinkController::openLink()
{
    // A replay holds the processor until it is closed; the kit waits.
    if (appInterface.isReplaying()) {
        log(QStringLiteral("A recording is being replayed: the kit's link opens when the replay is closed"));
        return;
    }
    setState(State::Opening);
    closedByUser = false;
    log(QStringLiteral("Found communication port closed, now opening"));
    if (!appInterface.connectDevice()) {
        // Say why, where the user looks: the serial link has its own message box.
        const QString failure = appInterface.openFailure();
        if (!failure.isEmpty())
            log(failure.at(0).toUpper() + failure.mid(1));
        else if (appInterface.linkKind() == ApplicationInterface::UsbBridgeLink)
            log(QStringLiteral("No USB/I2C bridge found (vendor ID 0x%1, product ID 0x%2)")
                    .arg(BridgeVendorId, 4, 16, QLatin1Char('0'))
                    .arg(BridgeProductId, 4, 16, QLatin1Char('0')));
        else if (appInterface.linkKind() == ApplicationInterface::NoLink)
            log(QStringLiteral("No interface was chosen"));
        log(QStringLiteral("Communication port is now closed"));
        setState(State::Closed);
        emit linkClosedSignal();
        return;
    }
    log(QStringLiteral("Now communication port has been opened"));
    if (appInterface.linkKind() == ApplicationInterface::SerialPortLink) {
        // Resolved now: once the port is gone, so are the links to its node.
        const QString portName = appInterface.serialSettings().portName;
        const QString path = QDir::isAbsolutePath(portName) ? portName : QStringLiteral("/dev/") + portName;
        const QString node = QFileInfo(path).canonicalFilePath();
        heldSerialNode = node.isEmpty() ? path : node;
    }
    emit linkOpenedSignal();

    if (firstOpen) {
        firstOpen = false;
        if (!jobService.saveSlots()) {
            if (!appInterface.isConnected()) {
                // The bridge was removed while its slots were read: nothing
                // is wrong with the kit, and the next opening reads them.
                firstOpen = true;
                setState(State::Closed);
                return;
            }
            emit errorMessageSignal(ReceiveErrorText);
            readFailed = true;
        }
    }
    if (!readFailed)
        runAfterOpenSequence();
    if (appInterface.isConnected()) {
        connectPinConfiguration();
        setState(State::Open);
    } else {
        // Its device went away during the sequence, which has been reported.
        setState(State::Closed);
    }
}

bool LinkController::lostDuringOpening()
{
    if (appInterface.isConnected())
        return false;
    qCDebug(appLog) << "The link's device went away during the opening; the opening ends";
    return true;
}

// A command fails at once when the device has gone meanwhile; that is no
// fault of the kit to show the user, and the rest of the sequence is left
// out.
void LinkController::runAfterOpenSequence()
{
    QByteArray identification;
    if (appInterface.identifyController(identification)) {
        applyDeviceModeControls(appInterface.deviceMode());
        reportUnfinishedFirmwareUpdate(identification.mid(4, 4));
    } else {
        if (lostDuringOpening())
            return;
        log(QStringLiteral("Failed firmware information command"));
        emit errorMessageSignal(ReceiveErrorText);
    }
    if (lostDuringOpening())
        return;

    emit loadGUIRegistersSignal();
    if (lostDuringOpening())
        return;

    // With the link gone the self normalized start sends nothing.
    const BridgeJobService::Started started = jobService.startStreams(activePeriodSample.value());
    if (started.touch)
        log(QStringLiteral("Start touch successful"));
    else if (lostDuringOpening())
        return;
    else
        log(QStringLiteral("Failed to start touch"));
    if (started.selfNormalized)
        log(QStringLiteral("Start self normalized successful"));
    else if (!lostDuringOpening())
        log(QStringLiteral("Failed to start self normalized"));
}

// A controller that answers with the identity of a bootloader that a firmware
// update met is waiting in it: that update did not finish and the controller
// has no working program. Update Firmware finishes it, so it is offered
// whatever the device mode would say.
void LinkController::reportUnfinishedFirmwareUpdate(const QByteArray& identity)
{
    if (!BootloaderIdentityStore(BootloaderIdentityStore::defaultFilePath(), appInterface.deviceKey()).contains(identity))
        return;
    // From here the link sends the bootloader nothing but its own commands:
    // the register load and the streams that follow are refused unsent.
    appInterface.setControllerInBootloader(identity);
    log(QStringLiteral("The controller is waiting in its bootloader: a firmware update did not finish"));
    emit updateFirmwareEnabledSignal(true);
    emit errorMessageSignal(QStringLiteral(
        "A firmware update did not finish: the controller is waiting in its bootloader and has no working "
        "program.\nChoose Update Firmware to finish the update."));
}

// Nothing re-enables what an earlier opening disabled, apart from the
// firmware whose row enables the sensor tab and the firmware update (it has
// the approach job and the bootloader).
void LinkController::applyDeviceModeControls(int deviceMode)
{
    const DeviceModeTraits& traits = DeviceModeTraits::of(deviceMode);
    if (traits.sensorControls != DeviceModeTraits::Change::Keep)
        emit sensorControlsEnabledSignal(traits.sensorControls == DeviceModeTraits::Change::Enable);
    if (traits.updateFirmware != DeviceModeTraits::Change::Keep)
        emit updateFirmwareEnabledSignal(traits.updateFirmware == DeviceModeTraits::Change::Enable);
    if (traits.startsApproachJob) {
        if (appInterface.startApproachMode())
            log(QStringLiteral("Start approach mode successful"));
        else
            log(QStringLiteral("Failed to start approach mode"));
    }
    if (traits.disablesControllerCommands)
        emit disableControllerCommandsSignal();
    if (traits.disablesAxisInversion)
        emit disableAxisInversionSignal();
    if (traits.hidesFilterSize)
        emit hideFilterSizeSignal();
}

// The views take the pin configuration once per opening, at its end, with
// the coordinate bits asked for then; until then a request (the GUI register
// load inside the opening among them) has nowhere to go.
void LinkController::connectPinConfiguration()
{
    pinConfigurationConnected = true;
    emit coordinateBitsSignal(appInterface.readCoordinateInfo());
    emit applyPinConfigurationSignal();
}

void LinkController::applyPinConfigurationSlot()
{
    if (pinConfigurationConnected)
        emit applyPinConfigurationSignal();
}

void LinkController::loadGUIRegistersSlot()
{
    emit configureForDeviceModeSignal();
    const int deviceMode = appInterface.deviceMode();
    bool allRead = true;
    for (const RegisterMap::Block& block : RegisterMap::guiRegisterBlocks(deviceMode)) {
        if (block.start == RegisterMap::PinMapFirst)
            log(QStringLiteral("reading pin map registers"));
        QByteArray answer;
        // The answer's registers reach the panels through updateParameterSlot
        // while the wait runs.
        if (!appInterface.readRegisters(block.start, block.count, answer)) {
            // The user-visible log only reports a complete load.
            qCDebug(appLog).noquote() << QStringLiteral("Failed to read GUI registers from 0x%1").arg(block.start, 0, 16);
            allRead = false;
            break;
        }
    }
    if (allRead)
        log(QStringLiteral("Succesful in reading all GUI registers"));
    applyPinConfigurationSlot();
}

// Puts the bridge's job slots back as the first opening found them, in the
// way the device mode's firmware needs (some only have their touch job
// stopped).
void LinkController::restoreBridge()
{
    jobService.restoreSlots(DeviceModeTraits::of(appInterface.deviceMode()).slotRestore);
}

// The result is not checked: the next report sends the command again.
void LinkController::sendUnchecked(const QByteArray& command)
{
    if (command.isEmpty())
        return;
    QByteArray answer;
    appInterface.sendCommand(command, answer);
}

void LinkController::shutDown()
{
    if (currentState == State::ShuttingDown)
        return;
    // The restore waits let events through; a Connection click or a bridge
    // arrival must not reopen the link while the window goes away.
    setState(State::ShuttingDown);
    if (appInterface.isConnected()) {
        restoreBridge();
        dropLink();
    }
}

bool LinkController::changeLink(int linkKind, const SerialSettings& settings)
{
    if (currentState != State::Closed && currentState != State::Open)
        return false;
    if (linkKind != ApplicationInterface::UsbBridgeLink && linkKind != ApplicationInterface::SerialPortLink)
        return false;
    // A bridge arrival of the old link must not open it once this one is
    // chosen.
    stopSettling();
    openWhenTransitionEnds = false;
    if (appInterface.isConnected())
        closeLink();
    appInterface.setLinkKind(linkKind);
    if (linkKind == ApplicationInterface::SerialPortLink)
        appInterface.setSerialSettings(settings);
    heldSerialNode.clear();
    readFailed = false;
    firstOpen = true;
    openLink();
    return true;
}

void LinkController::updateParameterSlot(quint32 address, quint32 value)
{
    const int deviceMode = appInterface.deviceMode();
    if (DeviceModeTraits::of(deviceMode).logsEveryReport)
        qCDebug(appLog) << "address:" << address << ",  value:" << value;
    registerRouter.route(deviceMode, address, value);
}

// The link's device went away on its own (the transport noticed).
void LinkController::linkLostSlot()
{
    log(QStringLiteral("Communication port is now closed"));
    dropLink();
    emit linkLostSignal();
}

// ---------------------------------------------------------------------------
// Hot-plug

// Whether a serial port event names the port the serial link holds: by the
// name the user gave, by its device node (a bare name is one in /dev), or by
// the node that name led to when the link opened.
bool LinkController::namesHeldSerialPort(const QStringList& names) const
{
    const QString portName = appInterface.serialSettings().portName;
    if (portName.isEmpty())
        return false;
    const QString path = QDir::isAbsolutePath(portName) ? portName : QStringLiteral("/dev/") + portName;
    const QString nodeNow = QFileInfo(path).canonicalFilePath();
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        if (name == portName || name == path || name == nodeNow || name == heldSerialNode)
            return true;
    }
    return false;
}

// A bridge arrival starts the settle time whatever the link is doing: an
// opening or closing under way may end with the link closed (the bridge was
// pulled out and plugged back in meanwhile), and the bridge must then be
// opened. An open link stays as it is.
void LinkController::USBAttached(quint16 vendorID, quint16 productID)
{
    if (currentState == State::ShuttingDown || appInterface.linkKind() != ApplicationInterface::UsbBridgeLink)
        return;
    if (vendorID == BridgeVendorId && productID == BridgeProductId) {
        bridgeSettleTimer.start();
        emit bridgeSettlingSignal(true);
    }
}

void LinkController::stopSettling()
{
    if (!bridgeSettleTimer.isActive())
        return;
    bridgeSettleTimer.stop();
    emit bridgeSettlingSignal(false);
}

void LinkController::bridgeSettled()
{
    emit bridgeSettlingSignal(false);
    if (appInterface.linkKind() != ApplicationInterface::UsbBridgeLink)
        return;
    if (currentState == State::Opening || currentState == State::Closing) {
        openWhenTransitionEnds = true;
        return;
    }
    if (currentState != State::Closed || appInterface.isConnected())
        return;
    qCDebug(appLog, "MainWindow::USBAttached: vendor ID 0x%02x product ID 0x%02x", BridgeVendorId, BridgeProductId);
    searchForDevice();
}

// A removal only ever closes, and only when the device of the open link is
// gone. The device cannot take commands any more, so nothing is restored.
// This holds in the middle of an opening or closing too: the command waiting
// then fails at once and the rest of the sequence finds the link closed,
// instead of every command waiting out its time on a device that is gone and
// the link staying open on it, which would keep the replugged bridge from
// being opened.
void LinkController::USBDetached(quint16 vendorID, quint16 productID)
{
    if (vendorID != BridgeVendorId || productID != BridgeProductId)
        return;
    stopSettling();
    openWhenTransitionEnds = false;
    if (!appInterface.isConnected() || appInterface.linkKind() != ApplicationInterface::UsbBridgeLink)
        return;
    log(QStringLiteral("Communication port is now closed"));
    dropLink();
    emit linkLostSignal();
}

// The held port coming back opens the serial link that lost it (or never
// found it); a link the user closed stays closed, and other ports change
// nothing.
void LinkController::serialPortAttached(const QStringList& names)
{
    if (currentState != State::Closed || appInterface.isConnected()
        || appInterface.linkKind() != ApplicationInterface::SerialPortLink || closedByUser
        || !namesHeldSerialPort(names))
        return;
    qCDebug(appLog) << "******************";
    emit statusMessageSignal(QStringLiteral("Serial Port Connected"));
    searchForDevice();
    QTimer::singleShot(StatusMessageMs, this, &LinkController::timeOutWarning);
}

void LinkController::serialPortDetached(const QStringList& names)
{
    if (!appInterface.isConnected() || appInterface.linkKind() != ApplicationInterface::SerialPortLink
        || !namesHeldSerialPort(names))
        return;
    log(QStringLiteral("Communication port is now closed"));
    dropLink();
    emit linkLostSignal();
    emit statusMessageSignal(QStringLiteral("Serial Port Disconnected"));
    QTimer::singleShot(StatusMessageMs, this, &LinkController::timeOutWarning);
}

void LinkController::timeOutWarning()
{
    emit statusMessageSignal(QStringLiteral(" "));
}

void LinkController::followHotplug(USBHotplug& hotplug)
{
    connect(&hotplug, &USBHotplug::attached, this, &LinkController::USBAttached);
    connect(&hotplug, &USBHotplug::detached, this, &LinkController::USBDetached);
    connect(&hotplug, &USBHotplug::serialPortAttached, this, &LinkController::serialPortAttached);
    connect(&hotplug, &USBHotplug::serialPortDetached, this, &LinkController::serialPortDetached);
}
