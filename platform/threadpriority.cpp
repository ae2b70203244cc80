/*
 * Asks the system once for a higher priority and drops any refusal.
 */
#include "platform/threadpriority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sched.h>
#endif

void RaiseCurrentThreadPriority() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
#else
    int Policy = 0;
    sched_param Param{};
    if (pthread_getschedparam(pthread_self(), &Policy, &Param) != 0)
        return;
    // Linux gives 0 for SCHED_OTHER, so nothing changes there; SCHED_FIFO gives 99.
    Param.sched_priority = sched_get_priority_max(Policy);
    pthread_setschedparam(pthread_self(), Policy, &Param);
#endif
}
