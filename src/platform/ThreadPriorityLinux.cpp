// Idle priority on Linux: SCHED_IDLE for the CPU and the idle class of ioprio_set for the disk.
#include <sys/syscall.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include "platform/ThreadPriority.h"

namespace {

// From linux/ioprio.h, which the C library does not wrap.
constexpr int kIoprioWhoProcess = 1;  // with id 0: the calling thread
constexpr int kIoprioClassIdle = 3;
constexpr int kIoprioClassShift = 13;

}  // namespace

bool lowerCurrentThreadToBackground() {
    sched_param param{};
    param.sched_priority = 0;
    const bool cpu = pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    const bool io = syscall(SYS_ioprio_set, kIoprioWhoProcess, 0, kIoprioClassIdle << kIoprioClassShift) == 0;
    return cpu && io;
}
