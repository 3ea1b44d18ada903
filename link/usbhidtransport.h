#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>

#include "link/bridgeids.h"
#include "link/bridgelist.h"
#include "link/hidadditions.h"
#include "link/linktransport.h"
#include "link/usbhidreadloop.h"

class QThread;

// The USB/I2C bridge as a HID device: every command goes out as one output
// report; a read thread passes the stream bytes of every input report on.
class UsbHidTransport : public LinkTransport
{
    Q_OBJECT
public:
    static constexpr int ReportSize = UsbHidReadLoop::ReportSize;
    static constexpr int ReadTimeoutMs = UsbHidReadLoop::ReadTimeoutMs;
    static constexpr int WriteTimeoutMs = 500;
    static constexpr int SendBufferSize = 256;
    static constexpr int DeviceLostAfterMs = UsbHidReadLoop::DeviceLostAfterMs;

    explicit UsbHidTransport(QObject* parent = nullptr);
    ~UsbHidTransport() override;

    // The device open() looks for (the bridge unless told otherwise).
    void setDeviceIds(quint16 vendorID, quint16 productID);
    // The bridge open() opens, by serial number or device path (BridgeList);
    // empty: the one bridge present. With several present and none named, or
    // a name that fits none or several, open() opens nothing and says why
    // (openFailure()).
    void setBridgeSelector(const QString& selector) { selectorValue = selector; }
    // The bridge the last successful open() opened (empty where the
    // enumeration did not list it).
    BridgeList::Bridge openedBridge() const { return openedBridgeValue; }
    QString deviceKey() const override { return openedBridgeValue.key(); }
    QString deviceSerialNumber() const override { return openedBridgeValue.serialNumber; }
    bool open() override { return openDevice(vendorIdValue, productIdValue); }
    bool openDevice(quint16 vendorID, quint16 productID);
    // False once the read thread found the device gone, even before the
    // owner closes it.
    bool isOpen() const override
    {
        return device.load() != nullptr && !lost.load(std::memory_order_acquire);
    }
    // Starts the read thread for the open device; without one there is
    // nothing to read and nothing starts.
    void startReading();
    void stopReadThread();
    void close() override;
    void setBootloaderMode(bool on) override { bootloaderMode = on; }
    bool readsOnOwnThread() const override { return true; }
    void setLookTime(std::shared_ptr<const StreamLookTime> time) override { lookTime = std::move(time); }
    QString openFailure() const override { return openFailureText; }
    // The udev rule that grants the seat's user the bridge's node (packaging/).
    static constexpr const char* UdevRuleName = "70-padscope-bridge.rules";

public slots:
    void writeCommand(QByteArray commandToWrite) override;

private:
    // False when the report did not go out.
    bool writeReport(const QByteArray& report);
    void requestReadBack(const QByteArray& command);
    // From the read thread: marks the device gone and tells the owner.
    void deviceGone();

    quint16 vendorIdValue = BridgeVendorId;
    quint16 productIdValue = BridgeProductId;
    // GUI thread only.
    QString selectorValue;
    BridgeList::Bridge openedBridgeValue;
    // GUI thread only.
    bool bootloaderMode = false;
    // Stored on open and exchanged to null on close by the GUI thread, which
    // first stops the read thread; writes load it.
    std::atomic<hid_device*> device{nullptr};
    // Set by the read thread when the device is gone, cleared by the next
    // opening.
    std::atomic<bool> lost{false};
    // GUI thread only. The loop belongs to this transport and is deleted once
    // its thread has ended.
    QThread* readThread = nullptr;
    UsbHidReadLoop* readLoop = nullptr;
    std::shared_ptr<const StreamLookTime> lookTime;
    // GUI thread only: set by a failed opening, cleared by the next one.
    QString openFailureText;
};
