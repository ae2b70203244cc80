#include "platform/elapsedclock.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#endif

int64_t ElapsedClockUs() {
#if defined(_WIN32)
    return int64_t(GetTickCount64()) * 1000; // counts through sleep and hibernation
#else
#if defined(CLOCK_BOOTTIME)
    const clockid_t Clock = CLOCK_BOOTTIME; // Linux: the monotonic clock plus suspended time
#else
    const clockid_t Clock = CLOCK_MONOTONIC; // macOS and the BSDs count through sleep here
#endif
    timespec Now{};
    clock_gettime(Clock, &Now);
    return int64_t(Now.tv_sec) * 1000000 + Now.tv_nsec / 1000;
#endif
}
