#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>

#include "link/hidadditions.h"

// The read loop of one USB transport over one open handle; lives in the
// transport's read thread. It tells what it reads through its own signals,
// which the transport passes on.
class UsbHidReadLoop : public QObject
{
    Q_OBJECT
public:
    // Reports are 64 bytes; byte 1 counts the stream bytes that follow it.
    static constexpr int ReportSize = 64;
    static constexpr int ReadTimeoutMs = 100;
    // Reads that keep failing this long, with no report or time-out in
    // between, mean the device is gone even when no removal was reported.
    static constexpr int DeviceLostAfterMs = 500;

    // handle stays open until the loop has ended.
    explicit UsbHidReadLoop(hid_device* handle);

    // The stream bytes of one input report (byte 1 counts them), clipped to
    // what the report can hold.
    static QByteArray streamBytes(const unsigned char* report, int reportLength);

    // Any thread: the loop ends after its current read, so within one read
    // time-out.
    void stop() { running.store(false, std::memory_order_release); }

public slots:
    // Reads until stopped or until the device is gone, then ends its thread.
    void readDataThread();

signals:
    void streamBytesSignal(QByteArray bytes);
    // A one-byte read: the bridge's sign that the stream restarts.
    void streamRestartSignal();
    // The reads kept failing; the loop ends behind it. Emitted once.
    void deviceGoneSignal();

private:
    hid_device* const handle;
    // Cleared by stop() (release); looked at after every read (acquire).
    std::atomic<bool> running{true};
};
