// clock_nanosleep with an absolute monotonic deadline: interruptions resume to the same end.
#include <cerrno>

#include <time.h>

#include "platform/PreciseSleep.h"

void sleepPrecise(double seconds) {
    if (!(seconds > 0)) return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long total = deadline.tv_nsec + (long long)(seconds * 1e9);
    deadline.tv_sec += time_t(total / 1000000000LL);
    deadline.tv_nsec = long(total % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}
