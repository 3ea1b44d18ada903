#include "link/usbhidreadloop.h"

#include <QElapsedTimer>
#include <QThread>

#include "link/usbhidtransport.h"

namespace {
constexpr unsigned long FailedReadPauseMs = 10;
}

UsbHidReadLoop::UsbHidReadLoop(UsbHidTransport* processor)
    : processor(processor)
{
}

QByteArray UsbHidReadLoop::streamBytes(const unsigned char* report, int reportLength)
{
    if (reportLength < 2)
        return QByteArray();
    // A report that announces more than it holds passes on only what it holds.
    const int announced = report[1];
    const int held = qMin(reportLength, UsbHidTransport::ReportSize) - 2;
    return QByteArray(reinterpret_cast<const char*>(report + 2), qMin(announced, held));
}

void UsbHidReadLoop::readDataThread()
{
    unsigned char buffer[UsbHidTransport::ReportSize];

    // Wait for a handle, but give up as soon as running is cleared: a transport
    // stopped before any device was opened must not hang its owner.
    while (!processor->deviceHandle() && processor->isRunning())
        QThread::msleep(1);

    // Runs while reads fail one after the other.
    QElapsedTimer failing;
    while (processor->isRunning()) {
        hid_device* handle = processor->deviceHandle();
        if (!handle) {
            QThread::msleep(1);
            continue;
        }
        const int result = hid_read_timeout(handle, buffer, UsbHidTransport::ReportSize,
                                            UsbHidTransport::ReadTimeoutMs);
        if (result >= 0)
            failing.invalidate();
        if (result == 1) {
            // A one-byte read is the bridge's sign that the stream restarts.
            emit processor->clearFrameAssemblerDataSignal();
        } else if (result >= 2) {
            emit processor->streamBytesSignal(streamBytes(buffer, result));
        } else if (result < 0) {
            // A failed read returns at once. One may pass; reads that go on
            // failing mean the bridge was pulled out, whether or not a
            // removal is reported: the link ends instead of showing open on
            // a device that takes no command.
            if (!failing.isValid()) {
                failing.start();
            } else if (failing.elapsed() >= UsbHidTransport::DeviceLostAfterMs) {
                processor->deviceLost();
                break;
            }
            QThread::msleep(FailedReadPauseMs);
        }
    }
    QThread::currentThread()->quit();
}
