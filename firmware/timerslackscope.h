#pragma once

#ifdef __linux__
#include <sys/prctl.h>
#endif

// While it lives, the sleeps and timed waits of the thread that made it end
// within a microsecond of when they are due, instead of within the kernel's
// default allowance of 50 microseconds (which, with the wake-up, made each
// of an update's ~450 pauses end about a tenth of a millisecond late). Only
// the one thread is affected, and only for the scope.
class TimerSlackScope
{
public:
    TimerSlackScope()
    {
#ifdef __linux__
        const int previous = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        if (previous > 0 && prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0) == 0)
            previousNs = previous;
#endif
    }
    ~TimerSlackScope()
    {
#ifdef __linux__
        if (previousNs > 0)
            prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previousNs), 0, 0, 0);
#endif
    }
    TimerSlackScope(const TimerSlackScope&) = delete;
    TimerSlackScope& operator=(const TimerSlackScope&) = delete;

private:
    long previousNs = 0;
};
