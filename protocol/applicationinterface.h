#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVector>

#include "link/usbhidcommunicationprocessor.h"
#include "protocol/serialsettings.h"

class QCoreApplication;
class TamlinProcessor;
class DOZ7300Izarivozu;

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
    static constexpr int UnidentifiedDeviceMode = 8;

    explicit ApplicationInterface(QObject* parent = nullptr);
    ~ApplicationInterface() override;

    void setApplication(QCoreApplication* application) { this->application = application; }
    QCoreApplication* applicationPointer() const { return application; }

    // The link kind may change only while disconnected.
    void setLinkKind(int kind) { linkKindValue = kind; }
    int linkKind() const { return linkKindValue; }
    void setSerialSettings(const SerialSettings& settings) { serialSettingsValue = settings; }
    SerialSettings serialSettings() const { return serialSettingsValue; }

    bool connectDevice(quint16 vendorID, quint16 productID);
    bool connectDevice() { return connectDevice(BridgeVendorId, BridgeProductId); }
    void disconnectDevice();
    bool isConnected() const;
    int deviceMode() const { return deviceModeValue; }
    void setBootloaderMode(bool on);

    // Sends one command and waits for its answer, which is appended to response.
    bool sendCommand(QByteArray command, QByteArray& response);

    bool identifyController(QByteArray& response);
    quint8 readCoordinateInfo();
    bool startApproachMode();
    bool stopApproachMode();
    bool startTouch(quint32 value);
    bool stopTouch();
    bool startSelfNormalized();
    bool stopSelfNormalized();
    bool startSelfRaw();
    bool stopSelfRaw();

    // Recording needs a link. startRecording returns false when there is no
    // link or the file cannot be opened.
    bool startRecording();
    void stopRecording();
    bool isRecording() const;
    QString recordingFilePath() const;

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

public slots:
    void approachModeSlot(quint32 approachModeValue);
    void firmwareInformationDataSlot(QByteArray firmwareInformationData);
    void gestureDataSlot(QByteArray gestureData);
    void selfADCDataSlot(QVector<quint32> selfADCData);
    void selfNormalizedDataSlot(QByteArray selfNormalizedData);
    void selfRawDataSlot(QVector<quint32> selfRawData);
    void touchDataSlot(QByteArray touchData);
    void updateParameterSlot(quint32 address, quint32 value);

private:
    bool sendFrames(const QList<QByteArray>& frames);
    void connectProcessorSignals();
    void dropLinkObjects();

    QCoreApplication* application = nullptr;
    int linkKindValue = NoLink;
    SerialSettings serialSettingsValue;
    int deviceModeValue = UnidentifiedDeviceMode;
    TamlinProcessor* decoder = nullptr;
    DOZ7300Izarivozu* processor = nullptr;
    USBHIDCommunicationProcessor* usbTransport = nullptr;
};
