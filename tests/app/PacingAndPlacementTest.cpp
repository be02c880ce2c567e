// Frame-rate cap with the power saver, the resolution budget, and the saved-position check.
#include <vector>

#include <gtest/gtest.h>

#include "app/FramePacing.h"
#include "app/WindowPlacement.h"

// Each row spells out PacingInput in declaration order, and the rows pin down the rules. A fixed
// mode caps at 30, 60 or 120. An unfocused window drops to 30, or to 15 when silent. A focused
// window after 3 s idle drops to 15 only when silent. The "settings open" row keeps 120 despite 10
// s idle and silence.
TEST(FramePacing, CapFollowsModeAndPowerSaver) {
    struct Case {
        const char* name;
        PacingInput in;
        int cap;
    } cases[] = {
        {"vsync limit", {0, true, true, false, 0.0, false}, 240},
        {"30 fps", {1, true, true, false, 0.0, false}, 30},
        {"60 fps", {2, true, true, false, 0.0, false}, 60},
        {"120 fps", {3, true, true, false, 0.0, false}, 120},
        {"unfocused", {3, true, false, false, 0.0, false}, 30},
        {"unfocused in silence", {3, true, false, false, 0.0, true}, 15},
        {"focused, idle, silent", {3, true, true, false, 3.0, true}, 15},
        {"focused, idle, music", {3, true, true, false, 3.0, false}, 120},
        {"focused, active, silent", {3, true, true, false, 1.0, true}, 120},
        {"settings open keeps rate", {3, true, true, true, 10.0, true}, 120},
        {"saver off", {3, false, false, false, 10.0, true}, 120},
        {"unfocused 30 cap, silence", {1, true, false, false, 0.0, true}, 15},
    };
    // Streaming the row name means a failing row identifies itself.
    for (const Case& c : cases) EXPECT_EQ(frameRateCap(c.in), c.cap) << c.name;
}

TEST(FramePacing, VsyncFollowsTheDisplayRate) {
    // Only displayRate is set before the first check, so the default PacingInput must select the
    // display-following mode.
    PacingInput in;
    in.displayRate = 59.94;
    // 59.94 Hz rounds to a cap of 60.
    EXPECT_EQ(frameRateCap(in), 60);
    in.displayRate = 144;
    EXPECT_EQ(frameRateCap(in), 144);
    in.displayRate = 500;  // faster than the loop's own limit
    // 500 is clamped to 240, the same cap as the "vsync limit" row.
    EXPECT_EQ(frameRateCap(in), 240);
    in.displayRate = 144;
    in.fpsMode = 1;  // a fixed cap ignores the display
    EXPECT_EQ(frameRateCap(in), 30);
    in.fpsMode = 0;
    in.focused = false;
    in.silent = true;
    // Display mode still drops to 15 when unfocused and silent, so the defaults also enable the
    // power saver.
    EXPECT_EQ(frameRateCap(in), 15);
}

TEST(FramePacing, SleepAndBudget) {
    // The sleep is the frame period minus the work time: 1/60 s - 4 ms ≈ 12.67 ms.
    EXPECT_NEAR(pacingSleepSeconds(60, 0.004), 1.0 / 60 - 0.004, 1e-12);
    // 50 ms of work exceeds the 16.7 ms period, so the sleep clamps to zero instead of going
    // negative.
    EXPECT_EQ(pacingSleepSeconds(60, 0.05), 0.0);
    // With no explicit budget, the slower of the two rates sets it: min(144, 60) gives 16.7 ms and
    // min(50, 240) gives 20 ms. With the flag set and 0 ms the budget is 0. Any nonzero
    // millisecond value is returned as given.
    EXPECT_FLOAT_EQ(autoResolutionBudgetMs(false, 0, 144, 60), 1000.0f / 60);
    EXPECT_FLOAT_EQ(autoResolutionBudgetMs(false, 0, 50, 240), 20.0f);
    EXPECT_FLOAT_EQ(autoResolutionBudgetMs(true, 0, 60, 60), 0.0f);
    EXPECT_FLOAT_EQ(autoResolutionBudgetMs(true, 25, 60, 60), 25.0f);
    EXPECT_FLOAT_EQ(autoResolutionBudgetMs(false, 8, 60, 60), 8.0f);
}

TEST(WindowPlacement, SavedPositionMustLieOnAMonitor) {
    // The rows imply that a position counts for a monitor when x lies in [left - 50, right - 100)
    // and y in [top - 10, bottom - 50). For example, monitor 1 spans x 1920..3200, so 3099 passes
    // and 3100 fails, and y 973 passes but 974 fails against 1024 - 50.
    const std::vector<MonitorArea> monitors = {{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    struct Case {
        int x, y;
        std::optional<size_t> monitor;
    } cases[] = {
        {100, 100, 0},           {-50, -10, 0},  {-51, 0, std::nullopt},    {0, -11, std::nullopt},
        {1819, 100, 0},          {1870, 100, 1}, {1820, 100, std::nullopt}, {3099, 0, 1},
        {3100, 0, std::nullopt}, {3000, 973, 1}, {3000, 974, std::nullopt}, {5000, 100, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(monitorForSavedPosition(c.x, c.y, monitors), c.monitor) << c.x << "," << c.y;
    // An empty monitor list matches nothing.
    EXPECT_EQ(monitorForSavedPosition(10, 10, {}), std::nullopt);
}
