// The system clock behind WaitClock: dates from the real-time clock, waits on the monotonic one.
#include "lyrics/WaitClock.h"

#include <chrono>
#include <cmath>

#include "lyrics/LyricsLookup.h"

namespace {

class SystemWaitClock final : public WaitClock {
public:
    double now() const override { return epochSeconds(); }
    void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds,
                 const std::function<bool()>& wake) const override {
        if (std::isinf(seconds) && seconds > 0) {
            cv.wait(lock, wake);
            return;
        }
        cv.wait_for(lock, std::chrono::duration<double>(seconds), wake);
    }
};

}  // namespace

const WaitClock& systemWaitClock() {
    static const SystemWaitClock clock;  // stateless
    return clock;
}
