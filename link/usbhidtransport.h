#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>

#include "link/bridgeids.h"
#include "link/hidadditions.h"

class QThread;

// The USB/I2C bridge as a HID device: every command goes out as one output
// report; a read thread passes the stream bytes of every input report on.
class UsbHidTransport : public QObject
{
    Q_OBJECT
public:
    // Reports are 64 bytes; byte 1 counts the stream bytes that follow it.
    static constexpr int ReportSize = 64;
    static constexpr int ReadTimeoutMs = 100;
    static constexpr int WriteTimeoutMs = 500;
    static constexpr int SendBufferSize = 256;
    // Reads that keep failing this long, with no report or time-out in
    // between, mean the device is gone even when no removal was reported.
    static constexpr int DeviceLostAfterMs = 500;

    explicit UsbHidTransport(QObject* parent = nullptr);
    ~UsbHidTransport() override;

    bool openDevice(quint16 vendorID, quint16 productID);
    // False once the read thread found the device gone, even before the
    // owner closes it.
    bool isOpen() const { return device.load() != nullptr && !lost.load(std::memory_order_acquire); }
    // Starts the read thread; until a device is open it waits for one.
    void startReading();
    void stopReadThread();
    void close();
    void setBootloaderMode(bool on) { bootloaderMode = on; }

    // For the read worker.
    bool isRunning() const { return running.load(std::memory_order_acquire); }
    hid_device* deviceHandle() const { return device.load(std::memory_order_acquire); }
    // Marks the device gone and tells the owner (linkLostSignal, queued to
    // the owner's thread); the read loop ends after calling it.
    void deviceLost();

public slots:
    void writeCommand(QByteArray commandToWrite);

signals:
    void streamBytesSignal(QByteArray processedData);
    void clearFrameAssemblerDataSignal();
    // Emitted just before a read-back request goes out (the read command
    // itself): its answer belongs to no command that anyone waits for.
    void readBackRequestedSignal(QByteArray readCommand);
    // The device behind the open handle went away (its reads kept failing).
    // Emitted once, from the read thread.
    void linkLostSignal();

private:
    void writeReport(const QByteArray& report);
    void requestReadBack(const QByteArray& command);

    // Set by startReading and cleared by stopReadThread (release); the read
    // thread looks at it after every read (acquire).
    std::atomic<bool> running{false};
    // GUI thread only.
    bool bootloaderMode = false;
    // Stored on open and exchanged to null on close by the GUI thread, which
    // first stops the read thread; the read thread loads it (acquire).
    std::atomic<hid_device*> device{nullptr};
    // Set by the read thread when the device is gone, cleared by the next
    // opening.
    std::atomic<bool> lost{false};
    // GUI thread only.
    QThread* readThread = nullptr;
};
