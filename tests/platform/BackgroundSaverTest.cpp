// The save worker: saves run off the caller's thread, a waiting save is replaced by a newer one,
// and the last one still runs when the worker goes.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/BackgroundSaver.h"

namespace {

// A save that blocks until released, so the test controls what waits behind it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false;
    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(BackgroundSaver, TheNewestWaitingSaveWinsAndTheLastOneRunsAtTheEnd) {
    std::mutex mutex;
    std::vector<int> ran;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard lock(mutex);
            ran.push_back(n);
        };
    };
    Gate gate;
    {
        BackgroundSaver saver;
        saver.post([&] {
            gate.pass();
            record(0)();
        });
        gate.waitEntered();  // save 0 runs and blocks
        for (int n = 1; n <= 5; ++n) saver.post(record(n));
        gate.release();
        saver.waitUntilIdle();
        std::lock_guard lock(mutex);
        EXPECT_EQ(ran, (std::vector<int>{0, 5}));  // 1 to 4 were replaced while 0 ran
    }
    Gate second;
    {
        BackgroundSaver saver;
        saver.post([&] { second.pass(); });
        second.waitEntered();
        saver.post(record(6));
        second.release();
    }  // the destructor runs the waiting save before it joins
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<int>{0, 5, 6}));
}

TEST(BackgroundSaver, AThrowingSaveIsLoggedAndTheWorkerGoesOn) {
    std::atomic<int> runs{0};
    BackgroundSaver saver;
    saver.post([] { throw std::runtime_error("disk full"); });
    saver.waitUntilIdle();
    saver.post([&] { ++runs; });
    saver.waitUntilIdle();
    EXPECT_EQ(runs.load(), 1);
}

}  // namespace
