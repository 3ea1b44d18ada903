#pragma once
// One thread per open device that carries out the requests which may block:
// on hidraw a write and a get-feature request both wait for the whole USB
// transfer, up to the kernel's 5 s, whatever the descriptor's flags or poll()
// say. The caller hands the request over and waits no longer than its own
// time-out; a request that is still running then keeps the thread busy, and
// every further request fails at once until it has finished.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace hidraw {

class RequestThread
{
public:
    // Work done on the thread with its descriptor and its own copy of the
    // caller's buffer; returns a byte count or -1.
    using Request = std::function<int(int fd, std::vector<unsigned char>& buffer)>;

    // How long a thread without work waits for the next request before it
    // ends and closes its descriptor; the next request then starts a new one.
    static constexpr int DefaultIdleLifetimeMs = 3000;

    // Takes over fd (closed once the thread has ended, never earlier) and
    // starts the thread. Null if no thread could be started; fd is then closed.
    static std::shared_ptr<RequestThread> start(int fd, int idleLifetimeMs = DefaultIdleLifetimeMs);

    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

    // Runs request on the thread and waits at most `milliseconds` for it.
    // buffer goes in as the request's buffer and, when the request finishes
    // in time, comes back as the request left it. Returns the request's
    // result, or -1 when it did not finish in time (its result is then
    // dropped and buffer left alone) or when an earlier request is still
    // running (at once). Empty when the thread has ended or was retired:
    // start a fresh one.
    std::optional<int> run(Request request, std::vector<unsigned char>& buffer, int milliseconds);

    // Asks the thread to end as soon as it has no request running. Never
    // waits: a request that is stuck finishes (or fails) in its own time, and
    // the descriptor is closed after that.
    void retire();

    // True once the thread has ended or was retired.
    bool ended() const;

private:
    RequestThread(int fd, int idleLifetimeMs);
    void serve();

    // Set at construction, then used by the thread alone, which closes it.
    const int fd;
    const int idleLifetimeMs;

    // Everything below is shared between the callers and the thread and is
    // guarded by `mutex`. `wake` tells the thread of a new request or of
    // retirement; `finished` tells a waiting caller that a request is done.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    Request pending;                     // handed over, not yet taken by the thread
    std::vector<unsigned char> work;     // the running request's buffer
    bool busy = false;                   // a request is handed over or running
    unsigned long long handedOver = 0;   // number of the latest request handed over
    unsigned long long completed = 0;    // number of the latest request finished
    int result = -1;                     // result of request number `completed`
    bool retiring = false;
    bool stopped = false;                // the thread has left its loop
};

}
