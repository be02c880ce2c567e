// One instance per user: the second start activates the first; after an update it waits.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <thread>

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
