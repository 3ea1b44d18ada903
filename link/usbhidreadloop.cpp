#include "link/usbhidreadloop.h"

#include <QElapsedTimer>
#include <QThread>

namespace {
constexpr unsigned long FailedReadPauseMs = 10;
}

UsbHidReadLoop::UsbHidReadLoop(hid_device* handle)
    : handle(handle)
{
}

QByteArray UsbHidReadLoop::streamBytes(const unsigned char* report, int reportLength)
{
    if (reportLength < 2)
        return QByteArray();
    // A report that announces more than it holds passes on only what it holds.
    const int announced = report[1];
    const int held = qMin(reportLength, ReportSize) - 2;
    return QByteArray(reinterpret_cast<const char*>(report + 2), qMin(announced, held));
}

void UsbHidReadLoop::readDataThread()
{
    unsigned char buffer[ReportSize];

    // Runs while reads fail one after the other.
    QElapsedTimer failing;
    while (running.load(std::memory_order_acquire)) {
        const int result = hid_read_timeout(handle, buffer, ReportSize, ReadTimeoutMs);
        if (result >= 0)
            failing.invalidate();
        if (result == 1) {
            emit streamRestartSignal();
        } else if (result >= 2) {
            emit streamBytesSignal(streamBytes(buffer, result));
        } else if (result < 0) {
            // A failed read returns at once. One may pass; reads that go on
            // failing mean the bridge was pulled out, whether or not a
            // removal is reported: the link ends instead of showing open on
            // a device that takes no command.
            if (!failing.isValid()) {
                failing.start();
            } else if (failing.elapsed() >= DeviceLostAfterMs) {
                emit deviceGoneSignal();
                break;
            }
            QThread::msleep(FailedReadPauseMs);
        }
    }
    QThread::currentThread()->quit();
}
