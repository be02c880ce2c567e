// One instance per user: the second start activates the first; after an update it waits; capture
// runs never take an occupied lock; a silent client never holds up the frame.
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include "TempDir.h"
#include "platform/InstanceLock.h"
#include "platform/UserLanguage.h"

using namespace std::chrono;

TEST(InstanceLock, SecondStartActivatesTheFirst) {
    TempDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    EXPECT_FALSE(first.activationRequested());

    InstanceLock second;
    const auto started = steady_clock::now();
    EXPECT_EQ(second.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::OtherActivated);
    EXPECT_LT(steady_clock::now() - started, milliseconds(150));  // a normal start tries once
    EXPECT_TRUE(first.activationRequested());
    EXPECT_FALSE(first.activationRequested());  // one request, reported once
}

TEST(InstanceLock, AfterUpdateWaitsForTheOldInstance) {
    TempDir dir;
    auto old = std::make_unique<InstanceLock>();
    ASSERT_EQ(old->acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    std::thread closing([&] {
        std::this_thread::sleep_for(milliseconds(500));
        old.reset();  // the old instance ends and releases the lock
    });
    InstanceLock restarted;
    EXPECT_EQ(restarted.acquire(dir.path(), steady_clock::now() + seconds(20)), InstanceLock::Outcome::First);
    closing.join();
}

TEST(InstanceLock, StaleSocketOfACrashedRunIsReplaced) {
    TempDir dir;
    { std::ofstream(dir.path() / "pulsoria.sock") << "stale"; }
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::OtherActivated);
    EXPECT_TRUE(first.activationRequested());
}

TEST(InstanceLock, WaitForTheOldInstanceEndsWhenAskedToStop) {
    TempDir dir;
    InstanceLock old;
    ASSERT_EQ(old.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    std::atomic<bool> stop{false};
    std::thread signal([&] {
        std::this_thread::sleep_for(milliseconds(300));
        stop = true;  // what a termination signal does to the restarted instance
    });
    InstanceLock restarted;
    const auto started = steady_clock::now();
    EXPECT_EQ(restarted.acquire(dir.path(), steady_clock::now() + seconds(20), [&] { return stop.load(); }),
              InstanceLock::Outcome::Interrupted);
    EXPECT_LT(steady_clock::now() - started, seconds(2));
    signal.join();
    EXPECT_FALSE(old.activationRequested());  // an interrupted wait does not disturb the old instance
}

TEST(InstanceLock, CaptureRunTakesOnlyAFreeLock) {
    TempDir dir;
    {
        InstanceLock open;
        ASSERT_EQ(open.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
        InstanceLock capture;
        EXPECT_FALSE(capture.tryAcquire(dir.path()));
        EXPECT_FALSE(open.activationRequested());  // the capture run left the open window alone
    }
    InstanceLock capture;
    ASSERT_TRUE(capture.tryAcquire(dir.path()));
    InstanceLock later;
    EXPECT_EQ(later.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::OtherActivated);
    EXPECT_TRUE(capture.activationRequested());
}

TEST(InstanceLock, SilentClientNeverStallsTheFrame) {
    TempDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);

    // A client that connects and says nothing yet.
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socketPath = (dir.path() / "pulsoria.sock").string();
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    for (int frame = 0; frame < 3; ++frame) {
        const auto started = steady_clock::now();
        EXPECT_FALSE(first.activationRequested());
        EXPECT_LT(steady_clock::now() - started, milliseconds(50)) << "frame " << frame;  // no 100-ms wait per client
    }
    // Another start is heard while the silent client still waits.
    InstanceLock second;
    EXPECT_EQ(second.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::OtherActivated);
    EXPECT_TRUE(first.activationRequested());
    // The silent client's word, written late, still counts.
    ASSERT_EQ(::send(silent, "activate\n", 9, MSG_NOSIGNAL), 9);
    EXPECT_TRUE(first.activationRequested());
    EXPECT_FALSE(first.activationRequested());
    ::close(silent);
}

TEST(UserLanguage, FirstSetLocaleVariableDecides) {
    struct Case {
        const char *all, *messages, *lang;
        bool german;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", true}, {nullptr, nullptr, "en_US.UTF-8", false},
        {"en_GB", nullptr, "de_DE", false},      {"", "de_AT", "en_US", true},
        {nullptr, nullptr, nullptr, false},      {nullptr, nullptr, "C", false},
    };
    for (const Case& c : cases) {
        auto env = [&](const char* name) -> const char* {
            std::string_view n = name;
            return n == "LC_ALL" ? c.all : n == "LC_MESSAGES" ? c.messages : c.lang;
        };
        EXPECT_EQ(userPrefersGerman(env), c.german) << (c.lang ? c.lang : "-");
    }
}

TEST(InstanceLock, LaterStartHandsOverItsPaths) {
    TempDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    InstanceLock second;
    const std::vector<std::string> paths = {"/music/a.mp3", "/music/b c.flac"};
    EXPECT_EQ(second.acquire(dir.path(), steady_clock::now(), {}, paths), InstanceLock::Outcome::OtherActivated);
    EXPECT_TRUE(first.activationRequested());  // the window comes to the front as well
    EXPECT_EQ(first.takeHandedPaths(), paths);
    EXPECT_TRUE(first.takeHandedPaths().empty());
}

// CPU time of the calling thread: a frame's share of the work, whatever else the machine runs.
static nanoseconds threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

TEST(InstanceLock, LargeListArrivesOverFramesWithoutStallingThem) {
    TempDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    // Close to the 1 MiB bound: far more than the socket buffers hold at once.
    std::vector<std::string> paths;
    for (int i = 0; i < 4000; ++i) paths.push_back("/music/" + std::string(240, 'a' + i % 26) + std::to_string(i));
    std::thread later([&] {
        InstanceLock second;
        second.acquire(dir.path(), steady_clock::now(), {}, paths);
    });
    bool requested = false;
    int frames = 0;
    for (; frames < 500 && !requested; ++frames) {
        // Each frame does a bounded piece of the work; reading the whole list at once would not
        // spread over frames (checked below).
        const auto started = threadCpuTime();
        requested = first.activationRequested();
        EXPECT_LT(threadCpuTime() - started, milliseconds(50)) << "frame " << frames;
        std::this_thread::sleep_for(milliseconds(2));
    }
    later.join();
    ASSERT_TRUE(requested);
    EXPECT_GT(frames, 1);  // read in pieces across frames
    EXPECT_EQ(first.takeHandedPaths(), paths);
}

TEST(InstanceLock, RefusedListLeavesTheListenerWorking) {
    TempDir dir;
    InstanceLock first;
    ASSERT_EQ(first.acquire(dir.path(), steady_clock::now()), InstanceLock::Outcome::First);
    InstanceLock tooMany;
    EXPECT_EQ(tooMany.acquire(dir.path(), steady_clock::now(), {}, std::vector<std::string>(4097, "/a.mp3")),
              InstanceLock::Outcome::OtherActivated);
    for (int frame = 0; frame < 5; ++frame) EXPECT_FALSE(first.activationRequested());
    EXPECT_TRUE(first.takeHandedPaths().empty());  // refused whole, not cut to the bound
    InstanceLock next;
    EXPECT_EQ(next.acquire(dir.path(), steady_clock::now(), {}, {"/b.mp3"}), InstanceLock::Outcome::OtherActivated);
    EXPECT_TRUE(first.activationRequested());
    EXPECT_EQ(first.takeHandedPaths(), std::vector<std::string>{"/b.mp3"});
}
