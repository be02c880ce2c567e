// Thread names through pthread_setname_np (15 bytes and the terminating zero on Linux).
#include <string>

#include <pthread.h>

#include "platform/ThreadName.h"

void setCurrentThreadName(std::string_view name) {
    const std::string shortened(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortened.c_str());
}
