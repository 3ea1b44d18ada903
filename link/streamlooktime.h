#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>

// When the stream's reader next looks at what the link has taken: the GUI
// thread takes the decoded packets in gatherings a display frame apart, and
// the USB read loop times a take to come just before the next one, so that
// a report waits out one gathering interval at most instead of that plus a
// rest of the read loop's. Shared by the processor, which sets it, and the
// read loop, which reads it; either may be on any thread.
class StreamLookTime
{
public:
    static qint64 nowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The steady clock's time of the next look, in ns; 0 when none is due
    // (the first packet after a quiet spell is taken at once).
    void set(qint64 steadyNs) { next.store(steadyNs, std::memory_order_relaxed); }
    void clear() { set(0); }
    qint64 nextNs() const { return next.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> next{0};
};
