#include "link/usbhidreadloop.h"

#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace {
constexpr unsigned long FailedReadPauseMs = 10;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}

UsbHidReadLoop::UsbHidReadLoop(hid_device* handle)
    : handle(handle)
{
}

void UsbHidReadLoop::stop()
{
    running.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(restMutex);
        wakeRequested = true;
    }
    restCondition.notify_all();
}

void UsbHidReadLoop::commandWritten()
{
    lastCommandNs.store(steadyNs(), std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(restMutex);
        wakeRequested = true;
    }
    restCondition.notify_all();
}

void UsbHidReadLoop::restWhileQuiet()
{
    const qint64 sinceCommandNs = steadyNs() - lastCommandNs.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock(restMutex);
    if (sinceCommandNs >= qint64(AnswerWindowMs) * 1000000)
        restCondition.wait_for(lock, std::chrono::milliseconds(RestMs), [this] { return wakeRequested; });
    wakeRequested = false;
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
            // The reports that have arrived meanwhile go along in the same
            // signal, in their order; a one-byte read among them restarts
            // the stream after what came before it.
            QByteArray bytes = streamBytes(buffer, result);
            bool passedOn = false;
            for (int taken = 1; taken < MaxReportsTaken; ++taken) {
                const int more = hid_read_timeout(handle, buffer, ReportSize, 0);
                if (more >= 2) {
                    bytes += streamBytes(buffer, more);
                    continue;
                }
                if (more == 1) {
                    emit streamBytesSignal(bytes);
                    passedOn = true;
                    emit streamRestartSignal();
                }
                // Nothing more now, or a failed read that the next read
                // meets again.
                break;
            }
            if (!passedOn)
                emit streamBytesSignal(bytes);
            restWhileQuiet();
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
