#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include "link/bridgeids.h"
#include "protocol/devicemodetraits.h"
#include "protocol/serialsettings.h"

class FrameAssembler;
class LinkTransport;
class TransactionProcessor;

// The one object through which the user interface talks to the kit: it
// creates and wires the link objects on every connect, sends commands and
// waits for their answers, builds the bridge job commands and re-emits the
// processor's packets for the panels.
class ApplicationInterface : public QObject
{
    Q_OBJECT
public:
    enum LinkKind { UsbBridgeLink = 0, SerialPortLink = 1, NoLink = 2 };
    // Device mode before identification and after disconnecting.
    static constexpr int UnidentifiedDeviceMode = DeviceModeTraits::Unknown;

    explicit ApplicationInterface(QObject* parent = nullptr);
    ~ApplicationInterface() override;

    // The link kind may change only while disconnected.
    void setLinkKind(int kind) { linkKindValue = kind; }
    int linkKind() const { return linkKindValue; }
    void setSerialSettings(const SerialSettings& settings) { serialSettingsValue = settings; }
    SerialSettings serialSettings() const { return serialSettingsValue; }
    // The bridge the USB link opens, by serial number or device path; empty:
    // the one bridge present (several refuse to open; see BridgeList).
    void setBridgeSelector(const QString& selector) { bridgeSelectorValue = selector; }
    QString bridgeSelector() const { return bridgeSelectorValue; }
    // What names the open link's device in the user's settings (the bridge's
    // serial number, or its path where it has none) and its serial number;
    // empty while closed and for the serial link.
    QString deviceKey() const;
    QString deviceSerialNumber() const;
    // Why the last connectDevice() could not open the link, where the
    // transport knows (a port locked by another program, a setting the line
    // refuses); empty otherwise.
    QString linkOpenError() const { return lastOpenError; }

    bool connectDevice(quint16 vendorID, quint16 productID);
    bool connectDevice() { return connectDevice(BridgeVendorId, BridgeProductId); }
    void disconnectDevice();
    bool isConnected() const;
    // Why the last connectDevice() failed, when the link knows more than that
    // no device was found (a bridge this user may not open); empty otherwise.
    QString openFailure() const { return openFailureText; }
    int deviceMode() const { return deviceModeValue; }
    // A firmware update is under way: on, the transport asks for no
    // read-backs and the link carries the bootloader's commands
    // (bootloaderModeChangedSignal tells); off, the controller runs the
    // firmware that has a bootloader (device mode 1) and no longer its
    // bootloader.
    void setBootloaderMode(bool on);
    bool inBootloader() const { return bootloaderMode; }
    // Parameters were written to the controller (its RAM) and not stored to
    // its flash since: a restart of the controller, as the firmware update's
    // entry into the bootloader is, would lose them. A store or restore of
    // the defaults (both leave RAM and flash alike), entering the bootloader
    // and the loss of the device end it. A write that got no answer counts:
    // it may have been taken.
    bool hasUnstoredWrites() const { return unstoredWrites; }

    // The controller runs its bootloader, which answered with identity (its
    // four firmware information bytes): from now on the link sends nothing
    // but the bootloader's commands (BootloaderCommandFilter); any other is
    // refused at once, unsent, with commandRefusal() saying why. The device
    // mode is the unknown one meanwhile: no application answers. It holds
    // over a close and reopen, as the controller stays where it is, until
    // setBootloaderMode(false) or an identification that a known application
    // answers.
    void setControllerInBootloader(const QByteArray& identity);
    bool isControllerInBootloader() const { return controllerInBootloader; }
    QByteArray bootloaderIdentity() const { return bootloaderIdentityValue; }
    // Why the last command was refused unsent; empty when it went out (or
    // there was no link to send it on).
    QString commandRefusal() const { return refusal; }
    static QString bootloaderRefusalText();

    // Sends one command and waits for its answer, which is appended to response.
    bool sendCommand(QByteArray command, QByteArray& response);
    // How long a command waits for its answer, from the next connection on
    // (3 s unless set).
    void setAnswerTimeoutMs(int ms) { answerTimeout = ms; }

    // The register traffic of the panels, the link control and the firmware
    // update. Each sends one command through sendCommand and waits for it;
    // answers are transactionID, commandID, i2cStatus, start address, values.
    // The register panel, the firmware update and the bridge memory reads use
    // transactionID 0xAA; a settings panel tags a one-register write with the
    // register's own address.
    static constexpr quint8 PanelTransaction = 0xAA;
    // 01 05 04 tid 01 address count: reads count controller registers.
    bool readRegisters(quint8 address, quint8 count, QByteArray& response,
                       quint8 transactionID = PanelTransaction);
    // 01 n+4 n+3 tid 00 address bytes...: writes n bytes from address. Refused
    // (false, nothing sent) when empty or too long for one command.
    bool writeRegisters(quint8 address, const QByteArray& bytes, quint8 transactionID = PanelTransaction);
    bool writeRegister(quint8 address, quint8 value, quint8 transactionID = PanelTransaction);
    // The same, keeping the answer (empty when none came), so that a caller
    // can tell the user why a write failed.
    bool writeRegisters(quint8 address, const QByteArray& bytes, QByteArray& response,
                        quint8 transactionID = PanelTransaction);
    bool writeRegister(quint8 address, quint8 value, QByteArray& response, quint8 transactionID);
    // The firmware update's own register traffic (transactionID 0xAA): the
    // only controller commands that go out while the controller runs its
    // bootloader, and then only inside the bootloader's register file. The
    // same bytes from anyone else (a settings write to 0x20, the bootloader's
    // command register) are refused.
    bool readRegistersForUpdate(quint8 address, quint8 count, QByteArray& response);
    bool writeRegistersForUpdate(quint8 address, const QByteArray& bytes);
    static QByteArray readRegistersCommand(quint8 address, quint8 count, quint8 transactionID = PanelTransaction);
    static QByteArray writeRegistersCommand(quint8 address, const QByteArray& bytes,
                                            quint8 transactionID = PanelTransaction);
    // The longest data part of one register write.
    static int maxWriteBytes();
    // The most registers one answer can carry over the link chosen: its
    // frame has one length byte (a USB bridge's answer counts up to 255
    // bytes after it, the serial framing up to 127), of which the
    // transactionID, commandID, i2cStatus and start address take four.
    int maxReadBytes() const;

    // 01 05 04 FF 01 00 04: the firmware information, which also reaches
    // firmwareInformationDataSignal.
    bool requestFirmwareInformation(QByteArray& response);

    // The controller commands of the command register.
    enum class ControllerCommand { ForceBaseline, ConfigureController, StoreToFlash, RestoreDefaults };
    bool sendControllerCommand(ControllerCommand command);
    bool sendControllerCommand(ControllerCommand command, QByteArray& response);

    // The bridge's own configuration memory (job slots): 01 05 04 AA 81
    // address count reads it, 01 n+4 n+3 AA 80 address bytes writes it.
    bool readBridgeMemory(quint8 address, quint8 count, QByteArray& response);
    static QByteArray writeBridgeMemoryCommand(quint8 address, const QByteArray& bytes);

    bool identifyController(QByteArray& response);
    quint8 readCoordinateInfo();
    // The controller's active period (two registers, low byte first); false,
    // with the answer if any, when it cannot be read.
    bool readActivePeriod(quint32& period, QByteArray& response);
    bool startApproachMode();
    bool stopApproachMode();
    bool startTouch(quint32 value);
    bool stopTouch();
    bool startSelfNormalized();
    bool stopSelfNormalized();
    bool startSelfRaw();
    bool stopSelfRaw();

    // Recording needs a link. startRecording returns false when there is no
    // link (a replay is none) or the file cannot be opened.
    bool startRecording();
    void stopRecording();
    bool isRecording() const;
    // Packets of this connection dropped because the GUI fell a whole queue
    // behind the kit.
    quint64 droppedPackets() const;
    // Since this object was made, over every link it opened: packets
    // dropped to keep the bound, and packets a link still held when it
    // closed (queued or decoded, not yet signalled). With the packets
    // signalled, they account for every packet the links assembled.
    quint64 droppedPacketsOfAllLinks() const;
    quint64 packetsLostWithLinks() const { return lostWithLinks; }
    // Packets of the open link (or replay) queued or decoded but not yet
    // signalled.
    int packetBacklog() const;
    QString recordingFilePath() const;
    // Why a line of the last recording did not reach its file; empty when
    // every line did. Kept when the link that fed it closes.
    QString recordingError() const;
    // Lines written by the last recording (or the current one).
    quint64 recordedLines() const;
    // Records to path instead of the usual file on the desktop, from the
    // next connection on (and at once when not recording). Empty: the usual file.
    void setRecordingFilePath(const QString& path);

    // A replay instead of a link: a processor without a transport, fed by
    // replayTransactionSlot, whose packets reach the same signals as a kit's.
    // Refused while a link is open; nothing is ever sent to a device during
    // it (commands fail as without a link). deviceMode is the mode the views
    // draw the recording for.
    bool startReplay(int deviceMode);
    void stopReplay();
    bool isReplaying() const { return processor && !transport; }
    // Replayed packets not yet signalled (0 without a replay).
    int replayBacklog() const;

    // Maps an application identifier to a device mode; the fallback read
    // recognises fewer identifiers.
    static int deviceModeForIdentifier(quint16 identifier);
    static int deviceModeForFallbackIdentifier(quint16 identifier);

signals:
    void approachModeValueSignal(quint32 approachModeValue);
    void firmwareInformationDataSignal(QByteArray firmwareInformationData);
    void gestureDataSignal(QByteArray gestureData);
    void selfADCDataSignal(QVector<quint32> selfADCData);
    void selfNormalizedDataSignal(QByteArray selfNormalizedData);
    void selfRawDataSignal(QVector<quint32> selfRawData);
    void touchDataSignal(QByteArray touchData);
    void updateParameterSignal(quint32 address, quint32 value);
    // The link ended on its own (its device went away) and has been dropped.
    void linkLostSignal();
    // A link could not be opened, with the text the user is to see (the
    // window shows it in an error box, the command-line tool on its error
    // output). The protocol itself shows nothing, so it runs without widgets.
    void linkOpenFailedSignal(QString message);
    // The device mode changed: the link opened, closed, identified its
    // controller or left the bootloader.
    void deviceModeChangedSignal(int deviceMode);
    // The controller began or ceased to run its bootloader (see
    // setControllerInBootloader): while it does, only a firmware update talks
    // to it.
    void controllerInBootloaderSignal(bool inBootloader);
    // setBootloaderMode changed it, or the link that was in it closed.
    void bootloaderModeChangedSignal(bool inBootloader);
    // A replay started (true) or ended (false).
    void replayChangedSignal(bool replaying);
    // A line did not reach the recording's file and the recording ended
    // there: recordingError() says why, recordedLines() how many reached it.
    void recordingFailedSignal();

public slots:
    void approachModeSlot(quint32 approachModeValue);
    void firmwareInformationDataSlot(QByteArray firmwareInformationData);
    void gestureDataSlot(QByteArray gestureData);
    void selfADCDataSlot(QVector<quint32> selfADCData);
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);
    void updateParameterSlot(quint32 address, quint32 value);
    // One recorded transaction, where a kit's enter the processor; ignored
    // without a replay.
    void replayTransactionSlot(quint8 transactionID, quint8 commandID, quint8 i2cStatus, QByteArray processedData);

private slots:
    void linkLostSlot();

private:
    // A transport of the link kind chosen, not yet open.
    LinkTransport* createTransport(quint16 vendorID, quint16 productID);
    bool sendFrames(const QList<QByteArray>& frames);
    // sendCommand, with the sender: the firmware update's traffic (and the
    // identity read) may reach the bootloader, nobody else's.
    enum class Sender { Anyone, FirmwareUpdate };
    bool send(const QByteArray& command, QByteArray& response, Sender sender);
    void connectProcessorSignals();
    void dropLinkObjects();
    void changeDeviceMode(int deviceMode);
    void leaveBootloaderState();
    void changeBootloaderMode(bool on);
    void noteWrite(quint8 address, const QByteArray& bytes, bool answered);

    int linkKindValue = NoLink;
    SerialSettings serialSettingsValue;
    QString bridgeSelectorValue;
    QString lastOpenError;
    int deviceModeValue = UnidentifiedDeviceMode;
    bool controllerInBootloader = false;
    QByteArray bootloaderIdentityValue;
    QString refusal;
    bool bootloaderMode = false;
    bool unstoredWrites = false;
    FrameAssembler* decoder = nullptr;
    TransactionProcessor* processor = nullptr;
    LinkTransport* transport = nullptr;
    QString openFailureText;
    QString recordingPath;
    int answerTimeout = 3000;
    // Of the links closed so far: see droppedPacketsOfAllLinks().
    quint64 droppedByClosedLinks = 0;
    quint64 lostWithLinks = 0;
    // recordingError() of a recording that ended with its link.
    QString closedLinkRecordingError;
};
