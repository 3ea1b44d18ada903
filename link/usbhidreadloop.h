#pragma once

#include <QByteArray>
#include <QObject>
#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>

#include "link/hidadditions.h"
#include "link/streamlooktime.h"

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
    // While no command is under way, the loop rests this long after taking
    // the reports that have arrived, and then takes what arrived meanwhile
    // in one go: a stream at 1 kHz then costs the threads behind it a
    // wake-up every few milliseconds instead of one per report. Half of
    // the display frame the views repaint at, so that a frame's reports
    // reach them in two takes. The bridge's buffer holds far more than the
    // reports of one rest.
    static constexpr int RestMs = 8;
    // A rest ends this long before the stream's reader looks next, where
    // that comes sooner: the take, its frames and their decoding are done
    // by then.
    static constexpr int LeadUs = 1500;
    // For this long after a command was written the loop does not rest, so
    // that the command's answer is passed on as soon as it arrives.
    static constexpr int AnswerWindowMs = 100;
    // The most reports passed on in one go.
    static constexpr int MaxReportsTaken = 64;

    // handle stays open until the loop has ended.
    explicit UsbHidReadLoop(hid_device* handle);

    // The stream bytes of one input report (byte 1 counts them), clipped to
    // what the report can hold.
    static QByteArray streamBytes(const unsigned char* report, int reportLength);

    // Any thread: the loop ends after its current read, so within one read
    // time-out.
    void stop();
    // Any thread, just before a command goes out: a resting loop reads at
    // once, and goes on without resting until the answer window has passed.
    void commandWritten();
    // Before the loop starts: when the stream's reader looks next.
    void setLookTime(std::shared_ptr<const StreamLookTime> lookTime) { this->lookTime = std::move(lookTime); }

    // How long a rest that starts at nowNs lasts, with the reader's next
    // look at nextLookNs (0: none due).
    static qint64 restNs(qint64 nowNs, qint64 nextLookNs);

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
    // Rests for RestMs unless a command was written lately, the loop is
    // woken or it is stopped.
    void restWhileQuiet();

    hid_device* const handle;
    std::shared_ptr<const StreamLookTime> lookTime;
    // Cleared by stop() (release); looked at after every read (acquire).
    std::atomic<bool> running{true};
    // Steady-clock nanoseconds of the last commandWritten().
    std::atomic<qint64> lastCommandNs{0};
    std::mutex restMutex;
    std::condition_variable restCondition;  // with restMutex
    bool wakeRequested = false;              // guarded by restMutex
};
