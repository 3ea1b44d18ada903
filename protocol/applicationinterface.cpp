#include "protocol/applicationinterface.h"

#include <QDebug>
#include <QLoggingCategory>

#include "link/bridgecommand.h"
#include "link/serialtransport.h"
#include "link/frameassembler.h"
#include "link/usbhidtransport.h"
#include "protocol/bootloadercommandfilter.h"
#include "protocol/bridgememory.h"
#include "protocol/controllerregisters.h"
#include "protocol/devicemodetraits.h"
#include "protocol/transactionprocessor.h"

namespace {
// The subsystem's debug log: off in the utility unless turned on (README.md).
Q_LOGGING_CATEGORY(protocolLog, "padscope.protocol")
}

namespace {
// transactionIDs of the frames built here.
constexpr quint8 IdentifyTransaction = 0xFF;
constexpr quint8 CoordinateTransaction = 0x29;
constexpr quint8 SlotBlockTransaction = 0xCC;
constexpr quint8 SlotByteTransaction = BridgeMemory::ByteWriteTransaction;
constexpr quint8 CommandRegister = ControllerRegisters::Command;
constexpr quint8 ActivePeriodRegister = ControllerRegisters::ActivePeriodLow;
// The command register's values that leave the parameters in RAM and in
// flash alike.
constexpr quint8 StoreToFlashCommand = 0x80;
constexpr quint8 RestoreDefaultsCommand = 0x40;

constexpr quint8 TouchJobSlot = BridgeMemory::TouchJobSlot;
constexpr quint8 SelfRawJobSlot = BridgeMemory::SelfRawJobSlot;
constexpr quint8 SelfNormalizedJobSlot = BridgeMemory::SelfNormalizedJobSlot;
constexpr quint8 ApproachJobSlot = BridgeMemory::ApproachJobSlot;

// Sets the control byte of a job slot: 0x00 stops the job.
QByteArray slotControl(quint8 slot, quint8 control)
{
    return BridgeCommand::write(SlotByteTransaction, BridgeCommand::WriteMemory, slot, QByteArray(1, char(control)));
}

// Writes bytes 1 to 9 of a job slot: selector, the transactionID of the job's
// frames, the register where its read starts, the count, five zero bytes.
QByteArray slotJob(quint8 slot, const DeviceModeTraits::BridgeJob& j)
{
    const char job[] = {char(j.selector), char(j.transaction), char(j.startRegister), char(j.count), 0, 0, 0, 0, 0};
    return BridgeCommand::write(SlotBlockTransaction, BridgeCommand::WriteMemory, quint8(slot + 1),
                                QByteArray(job, sizeof job));
}

quint16 identifierOf(const QByteArray& answer)
{
    return quint16((quint8(answer.at(6)) << 8) | quint8(answer.at(7)));
}
}

ApplicationInterface::ApplicationInterface(QObject* parent)
    : QObject(parent)
{
}

ApplicationInterface::~ApplicationInterface()
{
    disconnectDevice();
}

int ApplicationInterface::deviceModeForIdentifier(quint16 identifier)
{
    return DeviceModeTraits::modeForIdentifier(identifier);
}

int ApplicationInterface::deviceModeForFallbackIdentifier(quint16 identifier)
{
    return DeviceModeTraits::modeForFallbackIdentifier(identifier);
}

bool ApplicationInterface::connectDevice(quint16 vendorID, quint16 productID)
{
    if (linkKindValue != UsbBridgeLink && linkKindValue != SerialPortLink)
        return false;
    // A replay holds the processor; the kit waits until it has ended.
    if (isReplaying())
        return false;
    if (transport && transport->isOpen())
        return true;
    openFailureText.clear();
    // A transport that lost its device, whose loss has not been handled yet,
    // makes way for a fresh one that is given this opening's settings.
    delete transport;
    lastOpenError.clear();
    transport = createTransport(vendorID, productID);
    // The controller stays in its bootloader over a close and reopen.
    if (controllerInBootloader)
        transport->setBootloaderMode(true);
    if (!decoder)
        decoder = new FrameAssembler(this);
    if (!processor)
        processor = new TransactionProcessor(this);
    if (!recordingPath.isEmpty())
        processor->setRecordingFilePath(recordingPath);
    processor->setAnswerTimeoutMs(answerTimeout);
    // An opening starts from a clean stream: bytes of a frame the old
    // transport left half read, commands and read-backs that waited for its
    // answers, and its answers not yet handed out would otherwise take the
    // new link's first answers.
    decoder->clearPendingBytes();
    processor->startOver();

    // Unique: the decoder and the processor outlive a transport that lost
    // its device, and keep their connections.
    // Direct: the frames are assembled and queued for the worker on the
    // thread that reads them (the USB read thread; the serial transport reads
    // on the GUI thread), so a stream report costs the GUI thread nothing;
    // the GUI thread hears of the stream only through the worker's
    // deliveries. The processor's queue is guarded by its own lock; the
    // decoder is used by one reading thread at a time and deleted only after
    // the transport's read thread has ended.
    const auto direct = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    connect(transport, &LinkTransport::clearFrameAssemblerDataSignal, decoder, &FrameAssembler::clearPendingBytes,
            direct);
    connect(transport, &LinkTransport::streamBytesSignal, decoder, &FrameAssembler::appendStreamBytes, direct);
    connect(decoder, &FrameAssembler::framesBeginSignal, processor, &TransactionProcessor::framesBeginSlot, direct);
    connect(decoder, &FrameAssembler::frameAssembledSignal, processor, &TransactionProcessor::receivedDataSlot,
            direct);
    connect(decoder, &FrameAssembler::framesEndSignal, processor, &TransactionProcessor::framesEndSlot, direct);
    connect(processor, &TransactionProcessor::writeCommandSignal, transport, &LinkTransport::writeCommand,
            Qt::UniqueConnection);
    // Direct: the read-back is registered before its request goes out.
    connect(transport, &LinkTransport::readBackRequestedSignal, processor,
            &TransactionProcessor::readBackRequestedSlot, Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    connect(transport, &LinkTransport::readBackNotSentSignal, processor, &TransactionProcessor::readBackNotSentSlot,
            Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection));
    // Queued: it may come from a read thread, and the drop deletes the
    // transport, which must not happen inside its own signal.
    connect(transport, &LinkTransport::linkLostSignal, this, &ApplicationInterface::linkLostSlot,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    connectProcessorSignals();
    processor->setAnswersArriveOffThread(transport->readsOnOwnThread());
    // The stream's reports are taken just before the gathering that shows
    // them looks, where the transport can time its reads.
    auto lookTime = std::make_shared<StreamLookTime>();
    processor->setLookTime(lookTime);
    transport->setLookTime(lookTime);

    if (!transport->open()) {
        // Kept: the transport goes with the link objects.
        openFailureText = transport->openFailure();
        lastOpenError = transport->openError();
        if (linkKindValue == SerialPortLink)
            emit linkOpenFailedSignal(QStringLiteral("Unable to open COM port: ") + serialSettingsValue.portName);
        dropLinkObjects();
        return false;
    }
    processor->startProcessing();
    return true;
}

LinkTransport* ApplicationInterface::createTransport(quint16 vendorID, quint16 productID)
{
    // The one place that knows which transports there are.
    if (linkKindValue == SerialPortLink) {
        auto* serial = new SerialTransport(this);
        const SerialSettings& s = serialSettingsValue;
        serial->setLineSettings(s.portName, s.baudRate, s.dataBits, s.parity, s.stopBits, s.flowControl);
        return serial;
    }
    auto* usb = new UsbHidTransport(this);
    usb->setDeviceIds(vendorID, productID);
    usb->setBridgeSelector(bridgeSelectorValue);
    return usb;
}

QString ApplicationInterface::deviceKey() const
{
    return transport && transport->isOpen() ? transport->deviceKey() : QString();
}

QString ApplicationInterface::deviceSerialNumber() const
{
    return transport && transport->isOpen() ? transport->deviceSerialNumber() : QString();
}

void ApplicationInterface::linkLostSlot()
{
    // Only the loss of the transport in use counts: a report that arrives
    // after the user closed the link, or opened a new one, finds no lost
    // transport.
    if (!transport || transport->isOpen())
        return;
    qCDebug(protocolLog) << (linkKindValue == SerialPortLink ? "Serial link lost"
                                                 : "USB link lost: the bridge's reads keep failing");
    // A device that went away starts afresh when it comes back.
    unstoredWrites = false;
    disconnectDevice();
    emit linkLostSignal();
}

void ApplicationInterface::connectProcessorSignals()
{
    using P = TransactionProcessor;
    using A = ApplicationInterface;
    connect(processor, &P::approachModeSignal, this, &A::approachModeSlot, Qt::UniqueConnection);
    connect(processor, &P::firmwareInformationPacketSignal, this, &A::firmwareInformationDataSlot,
            Qt::UniqueConnection);
    connect(processor, &P::gesturePacketSignal, this, &A::gestureDataSlot, Qt::UniqueConnection);
    connect(processor, &P::selfADCPacketSignal, this, &A::selfADCDataSlot, Qt::UniqueConnection);
    connect(processor, &P::selfNormalizedPacketSignal, this, &A::selfNormalizedDataSlot, Qt::UniqueConnection);
    connect(processor, &P::selfRawPacketSignal, this, &A::selfRawDataSlot, Qt::UniqueConnection);
    connect(processor, &P::touchPacketSignal, this, &A::touchDataSlot, Qt::UniqueConnection);
    connect(processor, &P::updateParameterSignal, this, &A::updateParameterSlot, Qt::UniqueConnection);
    // From the worker's thread: queued to this one.
    connect(processor, &P::recordingFailedSignal, this, &A::recordingFailedSignal, Qt::UniqueConnection);
}

void ApplicationInterface::dropLinkObjects()
{
    // Deleting the objects removes every connection made between them. A
    // command waiting inside the processor notices its processor is gone and
    // fails without touching it.
    if (processor)
        processor->disconnect();
    if (decoder)
        decoder->disconnect();
    if (transport)
        transport->disconnect();
    // A recording that ends with its link still tells whether it is whole.
    if (processor && processor->isRecording()) {
        processor->stopRecording();
        closedLinkRecordingError = processor->recordingError();
    }
    if (processor) {
        // Stopped first, so that the backlog no longer moves.
        processor->stopProcessing();
        droppedByClosedLinks += processor->droppedPackets();
        lostWithLinks += quint64(processor->backlog());
    }
    delete processor;
    processor = nullptr;
    delete decoder;
    decoder = nullptr;
    delete transport;
    transport = nullptr;
}

void ApplicationInterface::disconnectDevice()
{
    if (processor)
        processor->stopProcessing();
    if (transport)
        transport->close();
    dropLinkObjects();
    changeBootloaderMode(false);
    changeDeviceMode(UnidentifiedDeviceMode);
}

void ApplicationInterface::changeBootloaderMode(bool on)
{
    if (on == bootloaderMode)
        return;
    bootloaderMode = on;
    emit bootloaderModeChangedSignal(on);
}

void ApplicationInterface::changeDeviceMode(int deviceMode)
{
    if (deviceMode == deviceModeValue)
        return;
    deviceModeValue = deviceMode;
    emit deviceModeChangedSignal(deviceMode);
}

bool ApplicationInterface::startReplay(int deviceMode)
{
    if (transport)
        return false;
    if (!processor) {
        processor = new TransactionProcessor(this);
        if (!recordingPath.isEmpty())
            processor->setRecordingFilePath(recordingPath);
        connectProcessorSignals();
    }
    processor->startProcessing();
    // The views draw in the recording's mode, as they do in a kit's.
    changeDeviceMode(deviceMode);
    emit replayChangedSignal(true);
    return true;
}

void ApplicationInterface::stopReplay()
{
    if (!isReplaying())
        return;
    disconnectDevice();
    emit replayChangedSignal(false);
}

int ApplicationInterface::replayBacklog() const
{
    return isReplaying() ? processor->backlog() : 0;
}

void ApplicationInterface::replayTransactionSlot(quint8 transactionID, quint8 commandID, quint8 i2cStatus,
                                                 QByteArray processedData)
{
    if (isReplaying())
        processor->receivedDataSlot(transactionID, commandID, i2cStatus, processedData);
}

bool ApplicationInterface::isConnected() const
{
    return transport && transport->isOpen();
}

void ApplicationInterface::setBootloaderMode(bool on)
{
    if (transport)
        transport->setBootloaderMode(on);
    // The controller restarts into its bootloader: what was only in its RAM
    // is gone.
    if (on)
        unstoredWrites = false;
    changeBootloaderMode(on);
    if (!on) {
        leaveBootloaderState();
        changeDeviceMode(DeviceModeTraits::AfterBootloaderMode);
    }
}

void ApplicationInterface::setControllerInBootloader(const QByteArray& identity)
{
    bootloaderIdentityValue = identity;
    // The bootloader answers no read-back; the application's would read
    // its registers.
    if (transport)
        transport->setBootloaderMode(true);
    changeDeviceMode(UnidentifiedDeviceMode);
    if (controllerInBootloader)
        return;
    controllerInBootloader = true;
    emit controllerInBootloaderSignal(true);
}

void ApplicationInterface::leaveBootloaderState()
{
    if (!controllerInBootloader)
        return;
    controllerInBootloader = false;
    if (transport)
        transport->setBootloaderMode(false);
    emit controllerInBootloaderSignal(false);
}

QString ApplicationInterface::bootloaderRefusalText()
{
    return QStringLiteral("Not sent: the controller is in its bootloader, which takes only a firmware update's "
                          "commands; finish the update first");
}

bool ApplicationInterface::sendCommand(QByteArray command, QByteArray& response)
{
    return send(command, response, Sender::Anyone);
}

bool ApplicationInterface::readRegistersForUpdate(quint8 address, quint8 count, QByteArray& response)
{
    return send(readRegistersCommand(address, count), response, Sender::FirmwareUpdate);
}

bool ApplicationInterface::writeRegistersForUpdate(quint8 address, const QByteArray& bytes)
{
    if (bytes.isEmpty() || bytes.size() > maxWriteBytes())
        return false;
    QByteArray response;
    return send(writeRegistersCommand(address, bytes), response, Sender::FirmwareUpdate);
}

bool ApplicationInterface::send(const QByteArray& command, QByteArray& response, Sender sender)
{
    refusal.clear();
    if (!processor || !isConnected())
        return false;
    // The one way to the link: nothing reaches a controller in its bootloader
    // but the firmware update's commands that the bootloader takes. The
    // bytes alone cannot tell: a settings write to 0x20 is the bootloader's
    // command register.
    const auto filterSender = sender == Sender::FirmwareUpdate ? BootloaderCommandFilter::Sender::FirmwareUpdate
                                                               : BootloaderCommandFilter::Sender::Anyone;
    if (controllerInBootloader && !BootloaderCommandFilter::passes(command, filterSender)) {
        refusal = bootloaderRefusalText();
        qCDebug(protocolLog) << "Refused while the controller is in its bootloader:" << command.toHex(' ');
        return false;
    }
    return processor->sendCommandAndWait(command, response);
}

QByteArray ApplicationInterface::readRegistersCommand(quint8 address, quint8 count, quint8 transactionID)
{
    return BridgeCommand::read(transactionID, BridgeCommand::ReadRegisters, address, count);
}

QByteArray ApplicationInterface::writeRegistersCommand(quint8 address, const QByteArray& bytes, quint8 transactionID)
{
    return BridgeCommand::write(transactionID, BridgeCommand::WriteRegisters, address, bytes);
}

QByteArray ApplicationInterface::writeBridgeMemoryCommand(quint8 address, const QByteArray& bytes)
{
    return BridgeCommand::write(PanelTransaction, BridgeCommand::WriteMemory, address, bytes);
}

int ApplicationInterface::maxWriteBytes()
{
    return BridgeCommand::MaxWriteBytes;
}

int ApplicationInterface::maxReadBytes() const
{
    constexpr int AnswerHeader = 4;  // transactionID, commandID, i2cStatus, start address
    if (linkKindValue == SerialPortLink)
        return SerialTransport::MaxPayload - AnswerHeader;
    return 255 - AnswerHeader;
}

bool ApplicationInterface::readRegisters(quint8 address, quint8 count, QByteArray& response, quint8 transactionID)
{
    return sendCommand(readRegistersCommand(address, count, transactionID), response);
}

bool ApplicationInterface::writeRegisters(quint8 address, const QByteArray& bytes, quint8 transactionID)
{
    QByteArray response;
    return writeRegisters(address, bytes, response, transactionID);
}

bool ApplicationInterface::writeRegisters(quint8 address, const QByteArray& bytes, QByteArray& response,
                                          quint8 transactionID)
{
    if (bytes.isEmpty() || bytes.size() > maxWriteBytes())
        return false;
    if (!isConnected())
        return false;
    const bool answered = sendCommand(writeRegistersCommand(address, bytes, transactionID), response);
    noteWrite(address, bytes, answered);
    return answered;
}

// What a write did to the controller's parameters: the command register's
// store and restore-defaults leave RAM and flash alike (once answered), its
// other commands (and layout C's baseline trigger) change no parameter, and
// any other register written may differ from flash now. The bootloader's
// registers are no parameters.
void ApplicationInterface::noteWrite(quint8 address, const QByteArray& bytes, bool answered)
{
    if (bootloaderMode)
        return;
    if (address == ControllerRegisters::BaselineTrigger && bytes.size() == 1
        && DeviceModeTraits::of(deviceModeValue).baselineRegisterOfItsOwn)
        return;
    if (address == CommandRegister && bytes.size() == 1) {
        const quint8 command = quint8(bytes.at(0));
        if (answered && (command == StoreToFlashCommand || command == RestoreDefaultsCommand))
            unstoredWrites = false;
        return;
    }
    unstoredWrites = true;
}

bool ApplicationInterface::writeRegister(quint8 address, quint8 value, quint8 transactionID)
{
    return writeRegisters(address, QByteArray(1, char(value)), transactionID);
}

bool ApplicationInterface::writeRegister(quint8 address, quint8 value, QByteArray& response, quint8 transactionID)
{
    return writeRegisters(address, QByteArray(1, char(value)), response, transactionID);
}

bool ApplicationInterface::requestFirmwareInformation(QByteArray& response)
{
    // The identity the bootloader answers too: how a link learns that a
    // known application runs again.
    return send(readRegistersCommand(0x00, 0x04, IdentifyTransaction), response, Sender::FirmwareUpdate);
}

bool ApplicationInterface::sendControllerCommand(ControllerCommand command)
{
    QByteArray response;
    return sendControllerCommand(command, response);
}

bool ApplicationInterface::sendControllerCommand(ControllerCommand command, QByteArray& response)
{
    switch (command) {
    case ControllerCommand::ForceBaseline:
        // Layout C keeps its baseline trigger in a register of its own.
        if (DeviceModeTraits::of(deviceModeValue).baselineRegisterOfItsOwn)
            return writeRegister(ControllerRegisters::BaselineTrigger, 0x20, response, PanelTransaction);
        return writeRegister(CommandRegister, 0x01, response, PanelTransaction);
    case ControllerCommand::ConfigureController:
        return writeRegister(CommandRegister, 0x20, response, PanelTransaction);
    case ControllerCommand::StoreToFlash:
        return writeRegister(CommandRegister, StoreToFlashCommand, response, PanelTransaction);
    case ControllerCommand::RestoreDefaults:
        return writeRegister(CommandRegister, RestoreDefaultsCommand, response, PanelTransaction);
    }
    return false;
}

bool ApplicationInterface::readBridgeMemory(quint8 address, quint8 count, QByteArray& response)
{
    return sendCommand(BridgeCommand::read(PanelTransaction, BridgeCommand::ReadMemory, address, count), response);
}

bool ApplicationInterface::sendFrames(const QList<QByteArray>& frames)
{
    bool result = false;
    for (const QByteArray& command : frames) {
        QByteArray response;
        result = sendCommand(command, response);
        if (!result)
            break;
    }
    return result;
}

bool ApplicationInterface::identifyController(QByteArray& response)
{
    if (!isConnected())
        return false;
    changeDeviceMode(UnidentifiedDeviceMode);

    if (requestFirmwareInformation(response) && response.size() > 7) {
        const int mode = deviceModeForIdentifier(identifierOf(response));
        // A known application answers: the controller has left its
        // bootloader (a power cycle with a whole program in flash).
        if (mode != UnidentifiedDeviceMode)
            leaveBootloaderState();
        changeDeviceMode(controllerInBootloader ? UnidentifiedDeviceMode : mode);
        return true;
    }

    // Firmwares that do not answer the short read report their identifier in
    // the larger block behind register 0xFF.
    response.clear();
    if (readRegisters(ControllerRegisters::IdentityBlock, 0x43, response, IdentifyTransaction) && response.size() > 7) {
        const int mode = deviceModeForFallbackIdentifier(identifierOf(response));
        if (mode != UnidentifiedDeviceMode)
            leaveBootloaderState();
        changeDeviceMode(mode);
        return true;
    }
    return false;
}

quint8 ApplicationInterface::readCoordinateInfo()
{
    if (!isConnected())
        return 0;
    if (!DeviceModeTraits::of(deviceModeValue).asksCoordinates)
        return 0;
    QByteArray response;
    if (!readRegisters(ControllerRegisters::CoordinateResolution, 0x01, response, CoordinateTransaction))
        return 0;
    qCDebug(protocolLog) << "coordinate info" << response;
    return quint8(response.at(4));
}

bool ApplicationInterface::readActivePeriod(quint32& period, QByteArray& response)
{
    response.clear();
    if (!readRegisters(ActivePeriodRegister, 2, response) || response.size() < 6)
        return false;
    period = quint8(response.at(4)) | (quint32(quint8(response.at(5))) << 8);
    return true;
}

bool ApplicationInterface::startApproachMode()
{
    if (!isConnected())
        return false;
    const DeviceModeTraits::BridgeJob& job = DeviceModeTraits::of(deviceModeValue).approachJob;
    return sendFrames({slotJob(ApproachJobSlot, job), slotControl(ApproachJobSlot, job.period)});
}

bool ApplicationInterface::stopApproachMode()
{
    if (!isConnected())
        return false;
    return sendFrames({slotControl(ApproachJobSlot, 0x00)});
}

bool ApplicationInterface::startTouch(quint32 value)
{
    if (!isConnected())
        return false;
    if (linkKindValue == SerialPortLink)
        return true;
    const DeviceModeTraits& traits = DeviceModeTraits::of(deviceModeValue);
    QList<QByteArray> frames;
    if (traits.touchJobFollowsActivePeriod)
        frames << BridgeMemory::activePeriodCommand(value);
    frames << slotJob(TouchJobSlot, traits.touchJob) << slotControl(TouchJobSlot, traits.touchJob.period);
    return sendFrames(frames);
}

bool ApplicationInterface::stopTouch()
{
    if (!isConnected())
        return false;
    if (!DeviceModeTraits::of(deviceModeValue).touchJobStops)
        return true;
    return sendFrames({slotControl(TouchJobSlot, 0x00)});
}

bool ApplicationInterface::startSelfNormalized()
{
    if (!isConnected())
        return false;
    if (linkKindValue == SerialPortLink)
        return true;
    // Only one of the two channel jobs runs at a time: starting one stops the other.
    const DeviceModeTraits::BridgeJob& job = DeviceModeTraits::of(deviceModeValue).selfNormalizedJob;
    if (!job.exists())
        return false;
    return sendFrames({slotJob(SelfNormalizedJobSlot, job), slotControl(SelfNormalizedJobSlot, job.period),
                       slotControl(SelfRawJobSlot, 0x00)});
}

bool ApplicationInterface::stopSelfNormalized()
{
    if (!isConnected())
        return false;
    return sendFrames({slotControl(SelfNormalizedJobSlot, 0x00)});
}

bool ApplicationInterface::startSelfRaw()
{
    if (!isConnected())
        return false;
    const DeviceModeTraits::BridgeJob& job = DeviceModeTraits::of(deviceModeValue).selfRawJob;
    if (!job.exists())
        return false;
    return sendFrames({slotJob(SelfRawJobSlot, job), slotControl(SelfRawJobSlot, job.period),
                       slotControl(SelfNormalizedJobSlot, 0x00)});
}

bool ApplicationInterface::stopSelfRaw()
{
    if (!isConnected())
        return false;
    return sendFrames({slotControl(SelfRawJobSlot, 0x00)});
}

bool ApplicationInterface::startRecording()
{
    closedLinkRecordingError.clear();
    // A replay's packets are no data of today: recorded, they would be
    // stamped with today's time, perhaps into the very file being replayed.
    return processor && !isReplaying() && processor->startRecording();
}

void ApplicationInterface::stopRecording()
{
    if (processor)
        processor->stopRecording();
}

bool ApplicationInterface::isRecording() const
{
    return processor && processor->isRecording();
}

QString ApplicationInterface::recordingError() const
{
    return processor ? processor->recordingError() : closedLinkRecordingError;
}

quint64 ApplicationInterface::recordedLines() const
{
    return processor ? processor->recordedLines() : 0;
}

quint64 ApplicationInterface::droppedPackets() const
{
    return processor ? processor->droppedPackets() : 0;
}

quint64 ApplicationInterface::droppedPacketsOfAllLinks() const
{
    return droppedByClosedLinks + droppedPackets();
}

int ApplicationInterface::packetBacklog() const
{
    return processor ? processor->backlog() : 0;
}

void ApplicationInterface::setRecordingFilePath(const QString& path)
{
    recordingPath = path;
    if (processor && !processor->isRecording())
        processor->setRecordingFilePath(path);
}

QString ApplicationInterface::recordingFilePath() const
{
    if (!processor && !recordingPath.isEmpty())
        return recordingPath;
    return processor ? processor->recordingFilePath() : TransactionProcessor::defaultRecordingFilePath();
}

void ApplicationInterface::approachModeSlot(quint32 approachModeValue)
{
    emit approachModeValueSignal(approachModeValue);
}

void ApplicationInterface::firmwareInformationDataSlot(QByteArray firmwareInformationData)
{
    emit firmwareInformationDataSignal(firmwareInformationData);
}

void ApplicationInterface::gestureDataSlot(QByteArray gestureData)
{
    emit gestureDataSignal(gestureData);
}

void ApplicationInterface::selfADCDataSlot(QVector<quint32> selfADCData)
{
    emit selfADCDataSignal(selfADCData);
}

void ApplicationInterface::selfNormalizedDataSlot(QByteArray selfNormalizedData)
{
    emit selfNormalizedDataSignal(selfNormalizedData);
}

void ApplicationInterface::selfRawDataSlot(QVector<quint32> selfRawData)
{
    emit selfRawDataSignal(selfRawData);
}

void ApplicationInterface::touchDataSlot(QByteArray touchData)
{
    emit touchDataSignal(touchData);
}

void ApplicationInterface::updateParameterSlot(quint32 address, quint32 value)
{
    emit updateParameterSignal(address, value);
}
