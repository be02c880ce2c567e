// The signal handler only sets a flag; the frame loop polls it and closes the window.
#include <signal.h>

#include "platform/TerminationSignal.h"

namespace {
volatile sig_atomic_t terminationFlag = 0;
void onTerminationSignal(int) {
    terminationFlag = 1;
}
}  // namespace

void installTerminationHandler() {
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool terminationRequested() {
    return terminationFlag != 0;
}
