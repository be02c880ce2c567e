// The time source of the karaoke checker: wall-clock dates for its records and the pauses
// between lookups. Tests pass a clock of their own so a 60-second pause costs no real time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

class WaitClock {
public:
    virtual ~WaitClock() = default;
    // Seconds since 1970 UTC.
    virtual double now() const = 0;
    // Blocks up to `seconds` of this clock (infinity: no limit) or until `wake()` is true.
    // `lock` holds the caller's mutex on entry and on return and is released while waiting; the
    // caller notifies `cv` whenever wake() may have turned true, and wake() is called with the
    // lock held.
    virtual void waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double seconds,
                         const std::function<bool()>& wake) const = 0;
};

// The system's clocks: the real-time clock for dates, the monotonic clock for waits. Stateless.
const WaitClock& systemWaitClock();
