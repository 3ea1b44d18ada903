/*
 * Runs blocking requests on a detached worker thread, one at a time, while each caller waits only
 * until its own deadline. start() builds the object and hands a shared reference to the thread, so
 * the object stays alive as long as serve() runs, whoever else lets go. run() stores the request
 * in `pending`, gives it the next number and wakes serve(). serve() runs the request unlocked on
 * `work`, then publishes `result` and `completed` under the mutex. Retirement or an idle wait that
 * runs out ends the loop, and only then is fd closed.
 */
#include "link/hidraw/requestthread.h"

#include <chrono>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace hidraw {

RequestThread::RequestThread(int fd, int idleLifetimeMs)
    : fd(fd)
    , idleLifetimeMs(idleLifetimeMs < 1 ? 1 : idleLifetimeMs)
{
}

std::shared_ptr<RequestThread> RequestThread::start(int fd, int idleLifetimeMs)
{
    if (fd < 0)
        return nullptr;
    std::shared_ptr<RequestThread> self(new RequestThread(fd, idleLifetimeMs));
    try {
        // Detached, holding its own reference: nobody ever has to wait for a
        // thread that may sit in a stuck transfer.
        std::thread([self] { self->serve(); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);
        return nullptr;
    }
    return self;
}

void RequestThread::serve()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // This is false only after a full idle wait with nothing pending and no retirement. A
        // request handed over just before retire() still runs, and the loop ends after it.
        const bool woken = wake.wait_for(lock, std::chrono::milliseconds(idleLifetimeMs),
                                         [this] { return bool(pending) || retiring; });
        if (!woken || !pending)
            break; // idle for long enough, or retired while idle
        const Request request = std::move(pending);
        pending = nullptr;
        lock.unlock();
        // `work` is left alone by callers while busy, so it is used unlocked.
        const int outcome = request(fd, work);
        lock.lock();
        result = outcome;
        // run() refuses new work while `busy`, so `handedOver` cannot have moved on during the
        // request and still holds that request's number.
        completed = handedOver;
        busy = false;
        finished.notify_all();
        if (retiring)
            break;
    }
    // Set before fd is closed, so ended() and run() already turn callers away while the close is
    // under way.
    stopped = true;
    lock.unlock();
    ::close(fd);
}

std::optional<int> RequestThread::run(Request request, std::vector<unsigned char>& buffer, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds < 0 ? 0 : milliseconds);
    std::unique_lock<std::mutex> lock(mutex);
    if (stopped || retiring)
        return std::nullopt;
    if (busy)
        return -1;
    busy = true;
    work = buffer;
    pending = std::move(request);
    // A caller waits for its own number. A wake-up from notify_all that carries another number
    // does not end its wait.
    const unsigned long long number = ++handedOver;
    wake.notify_one();
    // On a time-out `busy` stays true, so the next run() returns -1 at once. The late result is
    // stored later but never read.
    if (!finished.wait_until(lock, deadline, [&] { return completed == number; }))
        return -1;
    buffer = work;
    return result;
}

void RequestThread::retire()
{
    std::lock_guard<std::mutex> lock(mutex);
    retiring = true;
    wake.notify_one();
}

bool RequestThread::ended() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopped || retiring;
}

}
