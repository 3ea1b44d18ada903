/*
 * Serves a SerialKit on a pseudo-terminal from a thread of its own. PtyKitPrivate holds the kit,
 * the queue of bytes still to be written to the terminal, the master and slave descriptors and a
 * wake pipe, all but the descriptors and the running flag guarded by one mutex. start() opens the
 * terminal in raw mode, makes the master non-blocking and launches run(), which polls the master
 * and the wake pipe, feeds what the host wrote to the kit, queues the kit's answers and stream
 * frames and writes as much as the terminal takes. The public setters take the same mutex, and
 * stop() clears the flag, wakes and joins the thread before closing every descriptor.
 */
#include "kitsim/pty/ptykit.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <pthread.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "kitsim/pty/serialkit.h"

namespace kitsim {

namespace {
// Answers wait this long at most for a host that does not read; beyond it the
// line is treated as one nobody listens to.
constexpr int OutputLimit = 64 * 1024;
// Bytes taken from the host in one round, and also the backlog beyond which stream frames are no
// longer queued.
constexpr int ReadChunk = 4096;
// Longest poll wait, so the running flag and changes made without wake() are seen within 50 ms.
constexpr int MaxSleepMs = 50;
}

class PtyKitPrivate
{
public:
    explicit PtyKitPrivate(int deviceMode)
        : kit(deviceMode)
    {
    }

    // Milliseconds on the steady clock since this object was made; the kit is given only this time
    // base, so its nextDue() compares with it directly.
    qint64 nowMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch)
            .count();
    }
    // One byte on the pipe makes the poll in run() return at once; a failed write is ignored
    // because a full pipe already holds a pending wake, and before start() or after stop() the
    // descriptor is -1 and nothing happens.
    void wake()
    {
        if (wakeWrite >= 0) {
            const char byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
        }
    }
    void run();
    void flushOutput();

    mutable std::mutex mutex;
    SerialKit kit;
    QByteArray output;  // framed bytes not yet taken by the terminal
    QString path;
    int master = -1;
    int slave = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::atomic<bool> running{false};
    std::thread thread;
    const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
};

void PtyKitPrivate::flushOutput()
{
    while (!output.isEmpty()) {
        // The master is non-blocking, so a partial write removes only the n bytes taken and the
        // rest waits for the next round.
        const ssize_t n = ::write(master, output.constData(), size_t(output.size()));
        if (n <= 0)
            return; // full (EAGAIN) or gone: try again when the line takes more
        output.remove(0, int(n));
    }
}

void PtyKitPrivate::run()
{
    char buffer[ReadChunk];
    while (running.load()) {
        int timeout = MaxSleepMs;
        bool wantWrite = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Example: due 1005 at now 1000 gives a 5 ms wait, a due time already past gives 0,
            // and -1 (nothing due) keeps 50.
            const qint64 due = kit.nextDue();
            if (due >= 0)
                timeout = int(qBound(qint64(0), qint64(due - nowMs()), qint64(MaxSleepMs)));
            // POLLOUT is asked for only while bytes are queued, so an empty queue does not keep
            // waking the loop.
            wantWrite = !output.isEmpty();
        }
        pollfd fds[2] = {{master, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}, {wakeRead, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        // An interrupted poll just runs the round again; any other poll error ends the loop.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            // The pipe is drained whole, so several wakes count as one.
            while (::read(wakeRead, buffer, sizeof buffer) > 0) {
            }
        }
        QByteArray received;
        if (fds[0].revents & POLLIN) {
            // At most one read of 4096 bytes per round; more input stays in the terminal for the
            // next round.
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                received = QByteArray(buffer, int(n));
        }

        std::lock_guard<std::mutex> lock(mutex);
        const qint64 now = nowMs();
        // receive() ignores an empty chunk, but advance() still runs every round so the kit's
        // clock and timers move on without input.
        kit.receive(received, now);
        QByteArray answers;
        QList<QByteArray> frames;
        kit.advance(now, answers, frames);
        // Answers are all or nothing: a batch that would take the queue past 64 KiB is dropped
        // entirely.
        if (output.size() + answers.size() <= OutputLimit)
            output.append(answers);
        // Stream frames go out only while the line keeps up: a host that does
        // not read (or no host at all) misses them, as on a real UART.
        for (const QByteArray& frame : frames) {
            // A frame is always taken into an empty queue; otherwise only while the total stays
            // within 4096, e.g. 4090 queued plus a 14-byte frame is 4104 and the frame is dropped.
            if (output.isEmpty() || output.size() + frame.size() <= ReadChunk)
                output.append(frame);
        }
        flushOutput();
    }
}

PtyKit::PtyKit(int deviceMode)
    : d(new PtyKitPrivate(deviceMode))
{
}

PtyKit::~PtyKit()
{
    stop();
}

bool PtyKit::start(QString* error)
{
    if (d->running.load())
        return true;
    // The message takes errno as it stands when fail runs, so it must still hold the failing
    // call's error.
    auto fail = [error](const char* what) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    char name[256] = {};
    if (::openpty(&d->master, &d->slave, name, nullptr, nullptr) != 0)
        return fail("openpty");
    // Raw from the start: no echo of the host's commands back to it, no
    // line editing or newline translation of binary frames.
    termios settings;
    // If the settings cannot be read the terminal keeps its defaults and start() still succeeds.
    if (::tcgetattr(d->slave, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(d->slave, TCSANOW, &settings);
    }
    ::fcntl(d->master, F_SETFL, ::fcntl(d->master, F_GETFL) | O_NONBLOCK);
    ::fcntl(d->master, F_SETFD, FD_CLOEXEC);
    ::fcntl(d->slave, F_SETFD, FD_CLOEXEC);
    int wake[2];
    if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        // close() may change errno, so the pipe2 error is kept for the message.
        const int saved = errno;
        ::close(d->master);
        ::close(d->slave);
        d->master = d->slave = -1;
        errno = saved;
        return fail("pipe");
    }
    d->wakeRead = wake[0];
    d->wakeWrite = wake[1];
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        // Under the lock because path() may be read from another thread while start() runs.
        d->path = QString::fromLocal8Bit(name);
    }
    // Set before the thread starts, or run() would see false and return at once.
    d->running = true;
    // The thread uses d through this, so it must end before d does; the destructor's stop() joins
    // it.
    d->thread = std::thread([this] {
        // Told apart from the host's threads in a CPU profile.
        pthread_setname_np(pthread_self(), "kitsim-pty");
        d->run();
    });
    return true;
}

QString PtyKit::path() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->path;
}

void PtyKit::stop()
{
    // exchange lets exactly one caller through; a call before start() or a repeated one returns
    // here.
    if (!d->running.exchange(false))
        return;
    // Without the wake, join could wait out the poll's full timeout.
    d->wake();
    if (d->thread.joinable())
        d->thread.join();
    // Closing the master side hangs up every open of the terminal.
    ::close(d->master);
    ::close(d->slave);
    ::close(d->wakeRead);
    ::close(d->wakeWrite);
    // -1 keeps a later wake() harmless and lets start() open a new terminal; the kit's state and
    // the output queue are kept across a restart.
    d->master = d->slave = d->wakeRead = d->wakeWrite = -1;
}

bool PtyKit::isRunning() const
{
    return d->running.load();
}

void PtyKit::setTouchPeriod(int ms)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kit.setTouchPeriod(ms);
    // A new period changes nextDue(), so the thread recomputes its poll timeout now.
    d->wake();
}

void PtyKit::setDeviceMode(int mode)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // No wake: the thread sees the new mode on its next round, within 50 ms.
    d->kit.setDeviceMode(mode);
}

int PtyKit::deviceMode() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->kit.controller().deviceMode();
}

quint8 PtyKit::registerValue(int address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->kit.controller().value(address);
}

void PtyKit::setRegister(int address, quint8 value)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kit.controller().setValue(address, value);
}

quint8 PtyKit::configValue(int address) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->kit.bridge().configValue(address);
}

void PtyKit::setFingerMotion(FingerMotion motion)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kit.controller().setMotion(motion);
}

void PtyKit::setFinger(int x, int y)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kit.controller().setStill(x, y);
}

void PtyKit::injectBytes(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Injected bytes skip both queue limits, and before start() they wait in the queue until the
    // thread runs.
    d->output.append(bytes);
    d->wake();
}

QList<QByteArray> PtyKit::commandLog() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->kit.commandLog;
}

void PtyKit::clearCommandLog()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->kit.commandLog.clear();
}

int PtyKit::touchFramesSent() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->kit.touchFramesSent;
}

}
