#include "link/usbhidreadloop.h"

#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace {
constexpr unsigned long FailedReadPauseMs = 10;

qint64 steadyNs()
{
    return StreamLookTime::nowNs();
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

qint64 UsbHidReadLoop::restNs(qint64 nowNs, qint64 nextLookNs)
{
    const qint64 rest = qint64(RestMs) * 1000000;
    if (nextLookNs <= 0)
        return rest;
    // A look that this rest would sleep through is met by a take just
    // before it; one too close to be met is left to the next take.
    const qint64 untilTake = nextLookNs - qint64(LeadUs) * 1000 - nowNs;
    return untilTake > 0 && untilTake < rest ? untilTake : rest;
}

void UsbHidReadLoop::restWhileQuiet()
{
    const qint64 now = steadyNs();
    const qint64 sinceCommandNs = now - lastCommandNs.load(std::memory_order_acquire);
    const qint64 rest = restNs(now, lookTime ? lookTime->nextNs() : 0);
    std::unique_lock<std::mutex> lock(restMutex);
    if (sinceCommandNs >= qint64(AnswerWindowMs) * 1000000)
        restCondition.wait_for(lock, std::chrono::nanoseconds(rest), [this] { return wakeRequested; });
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
