// The automatic resolution controller fed with synthetic GPU times.
#include <gtest/gtest.h>

#include "render/AutoResolution.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr float kBudget = 16.0f;

// Runs `seconds` of frames at a fixed GPU time; returns the last factor and collects log lines.
float run(AutoResolution& controller, int mode, float gpuMs, float seconds, std::vector<std::string>* logs = nullptr) {
    float factor = 1;
    for (int frame = 0; frame < int(seconds / kDt); ++frame) {
        std::string line;
        factor = controller.update({true, kBudget, mode, kDt, gpuMs}, &line);
        if (logs && !line.empty()) logs->push_back(line);
    }
    return factor;
}

TEST(AutoResolution, StepsDownUnderLoadAndLogsEachStep) {
    AutoResolution controller;
    std::vector<std::string> logs;
    EXPECT_EQ(run(controller, 0, 30.0f, 0.9f, &logs), 1.0f);  // hold-off, then less than 0.6 s over budget
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(run(controller, 0, 30.0f, 1.0f, &logs), 0.85f);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], "Automatische Auflösung für Neon-Spektrum: 85 %");
    EXPECT_EQ(run(controller, 0, 30.0f, 10.0f, &logs), 0.5f);  // never below the last step
    EXPECT_EQ(controller.step(0), 4);
    EXPECT_EQ(logs.back(), "Automatische Auflösung für Neon-Spektrum: 50 %");
}

TEST(AutoResolution, ClimbsOnlyWithRoomForTheSharperStep) {
    AutoResolution controller;
    run(controller, 2, 30.0f, 3.0f);
    const int step = controller.step(2);
    ASSERT_GT(step, 0);
    // At 8 ms the sharper step would still cost more than 60 % of the budget: stays.
    run(controller, 2, 8.0f, 8.0f);
    EXPECT_EQ(controller.step(2), step);
    // At 4 ms it climbs one step after 5 s of room (plus the hold-off after a change).
    run(controller, 2, 4.0f, 4.9f);
    EXPECT_EQ(controller.step(2), step);
    run(controller, 2, 4.0f, 0.6f);
    EXPECT_EQ(controller.step(2), step - 1);
}

TEST(AutoResolution, RemembersTheStepPerModeWithoutLoggingTheSwitch) {
    AutoResolution controller;
    run(controller, 5, 40.0f, 10.0f);
    ASSERT_EQ(controller.step(5), 4);
    run(controller, 1, 1.0f, 2.0f);
    std::vector<std::string> logs;
    std::string line;
    EXPECT_EQ(controller.update({true, kBudget, 5, kDt, 4.0f}, &line), 0.5f);  // straight back at 50 %
    EXPECT_TRUE(line.empty());
    EXPECT_EQ(run(controller, 5, 4.0f, 5.5f, &logs), 0.5f);  // 1 s hold-off + 5 s of room not yet over
    EXPECT_EQ(run(controller, 5, 4.0f, 0.7f, &logs), 0.6f);
    EXPECT_EQ(logs.size(), 1u);
}

TEST(AutoResolution, OffWithoutBudgetOrSettingOrMode) {
    AutoResolution controller;
    EXPECT_EQ(controller.update({false, kBudget, 0, kDt, 99.0f}), 1.0f);
    EXPECT_EQ(controller.update({true, 0.0f, 0, kDt, 99.0f}), 1.0f);
    EXPECT_EQ(controller.update({true, kBudget, 52, kDt, 99.0f}), 1.0f);
    EXPECT_EQ(controller.update({true, kBudget, -1, kDt, 99.0f}), 1.0f);
}

TEST(AutoResolution, MissingGpuTimesOnlyDelay) {
    AutoResolution controller;
    EXPECT_EQ(run(controller, 0, -1.0f, 20.0f), 1.0f);
    EXPECT_EQ(controller.step(0), 0);
}

TEST(AutoResolution, EffectiveScaleAndSceneSize) {
    EXPECT_FLOAT_EQ(effectiveRenderScale(1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(effectiveRenderScale(0.8f, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(effectiveRenderScale(0.5f, 0.5f), 0.4f);
    EXPECT_FLOAT_EQ(effectiveRenderScale(0.3f, 0.5f), 0.3f);
    EXPECT_EQ(scaledSize(1, 0.4f), 1);
    EXPECT_EQ(scaledSize(5, 0.5f), 3);  // 2.5 rounds away from zero
    EXPECT_EQ(scaledSize(1920, 0.85f), 1632);
}

}  // namespace
