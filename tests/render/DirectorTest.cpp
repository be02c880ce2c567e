// The director and the sequential automatic change driven by scripted frame sequences.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "render/Director.h"
#include "settings/Settings.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
// Admits every mode, so the picks do not depend on which modes this build can draw.
const ModeFilter kAllModes = [](int) { return true; };

// Steady music of medium energy: no new section, no mood change.
AnalysisFrame steadyMedium() {
    AnalysisFrame frame;
    frame.silent = false;
    frame.dynamics = 0.5f;
    frame.bass = 0.4f;
    frame.bpm = 0;
    return frame;
}

// Full force: the slow energy starts at 1, so the mood is powerful from the first frame.
AnalysisFrame powerful() {
    AnalysisFrame frame = steadyMedium();
    frame.dynamics = 1.0f;
    frame.bass = 1.0f;
    frame.bpm = 170;
    return frame;
}

// One timeline starting at time zero in mode 1. Each call to until continues from the previous
// call's time and mode, so consecutive calls form one run.
struct ScriptedRun {
    Director director{kAllModes};
    int mode = 1;  // "Lumo", medium
    float t = 0;
    // Runs frames until `until` seconds; returns the time of the first change (or -1).
    float until(float end, const std::function<AnalysisFrame(float)>& script, int maxSeconds) {
        // The small tolerance stops rounding in the summed kDt from adding one frame beyond end.
        while (t < end - 1e-4f) {
            t += kDt;
            // The genre is always empty here. maxSeconds is the per-mode time limit handed to the
            // director.
            const int next = director.update(script(t), kDt, mode, "", maxSeconds);
            if (next >= 0) {
                // The new mode is adopted before returning, so a later call carries on from it.
                mode = next;
                return t;
            }
        }
        return -1;
    }
};

TEST(Director, DropCutsAtOnceOnlyAfterSixSeconds) {
    ScriptedRun run;
    auto dropAt = [](float when) {
        return [when](float t) {
            AnalysisFrame frame = steadyMedium();
            // The drop is set only in the single frame whose time lies within half a frame of
            // `when`.
            frame.drop = std::abs(t - when) < kDt / 2;
            return frame;
        };
    };
    // Time zero counts as the last change. A drop at 5 s therefore falls inside the six-second
    // guard, while the one at 7 s passes it.
    EXPECT_LT(run.until(6.5f, dropAt(5.0f), 60), 0) << "a drop 5 s after the last change does nothing";
    ScriptedRun late;
    const float at = late.until(8.0f, dropAt(7.0f), 60);
    EXPECT_NEAR(at, 7.0f, kDt);
    // The drop switches to a powerful mode even though the scripted music itself is only of medium
    // energy.
    EXPECT_EQ(findMode(late.mode).mood, ModeMood::Powerful);

    // An impact in this frame counts as a drop too.
    ScriptedRun impact;
    const float impactAt = impact.until(
        8.0f,
        [](float t) {
            AnalysisFrame frame = steadyMedium();
            // A nonzero impact in one frame at 7 s is enough to cut.
            frame.section.impactNow = std::abs(t - 7.0f) < kDt / 2 ? 0.8f : 0.0f;
            return frame;
        },
        60);
    EXPECT_NEAR(impactAt, 7.0f, kDt);
}

TEST(Director, BuildUpHoldsUntilTheRaisedLimitButADropStillCuts) {
    auto beats = [](bool buildUp) {
        return [buildUp](float) {
            AnalysisFrame frame = powerful();
            frame.beat = true;
            if (buildUp) frame.section.section = SectionState::BuildUp;
            return frame;
        };
    };
    // Mode 5 is calm under powerful music: the mismatch changes it after 8 s without a build-up.
    ScriptedRun unheld;
    unheld.mode = 5;
    // With a 30 s limit, the mismatch between calm mode 5 and powerful music changes the mode at
    // about 8 s.
    EXPECT_NEAR(unheld.until(60, beats(false), 30), 8.0f, 2 * kDt);

    ScriptedRun held;
    held.mode = 5;
    // During a build-up, the 30 s limit grows by 20 s, so the change comes just after 50 s.
    const float at = held.until(60, beats(true), 30);
    EXPECT_GT(at, 50.0f) << "only the time limit raised by 20 s changes during a build-up";
    EXPECT_LT(at, 50.0f + 2 * kDt);

    ScriptedRun dropped;
    dropped.mode = 5;
    const float dropAt = dropped.until(
        60,
        [](float t) {
            AnalysisFrame frame = powerful();
            frame.section.section = SectionState::BuildUp;
            // The drop at 12 s cuts despite the build-up, because more than six seconds have
            // passed since time zero.
            frame.drop = std::abs(t - 12.0f) < kDt / 2;
            return frame;
        },
        30);
    EXPECT_NEAR(dropAt, 12.0f, kDt);
}

TEST(Director, TimeLimitIsAtLeastFifteenSeconds) {
    auto beat = [](float) {
        AnalysisFrame frame = steadyMedium();
        frame.beat = true;
        return frame;
    };
    ScriptedRun run;
    // A limit of 10 s is raised to 15 s, while 25 s is kept as given. The change fires on the
    // first beat after the limit.
    const float at = run.until(40, beat, 10);
    EXPECT_GT(at, 15.0f);
    EXPECT_LT(at, 15.0f + 2 * kDt);
    ScriptedRun longer;
    EXPECT_NEAR(longer.until(40, beat, 25), 25.0f, 2 * kDt);
}

TEST(Director, PendingChangeWaitsForABeatAtMostTwoSecondsAndSilenceCancelsIt) {
    auto noBeat = [](float) { return steadyMedium(); };
    ScriptedRun run;
    // With a 20 s limit and no beats, a change is decided just after 20 s but is held while it
    // waits for a beat, so nothing has fired by 20.5 s.
    EXPECT_LT(run.until(20.5f, noBeat, 20), 0);
    EXPECT_TRUE(run.director.changePending());
    const float at = run.until(30, noBeat, 20);
    // The same run continues. Without any beat, the pending change fires once its 2 s wait ends,
    // near 22 s.
    EXPECT_NEAR(at, 22.0f, 2 * kDt) << "decided just after 20 s, fired 2 s later without a beat";

    // A beat lands the pending change at once.
    ScriptedRun beatRun;
    beatRun.until(20.5f, noBeat, 20);
    EXPECT_NEAR(beatRun.until(
                    30,
                    [](float t) {
                        AnalysisFrame frame = steadyMedium();
                        // The first beat after 21 s lands the pending change in that frame.
                        frame.beat = t > 21.0f;
                        return frame;
                    },
                    20),
                21.0f, 2 * kDt);

    // Silence cancels it; the next decision starts its own 2 s wait.
    ScriptedRun silenced;
    // The run reaches 21 s with a change pending.
    silenced.until(21.0f, noBeat, 20);
    ASSERT_TRUE(silenced.director.changePending());
    const float resumed = silenced.until(
        40,
        [](float t) {
            AnalysisFrame frame = steadyMedium();
            // Silence until 21.5 s drops the pending change. When the music resumes, a new
            // decision starts its own 2 s wait and fires near 23.5 s.
            frame.silent = t < 21.5f;
            return frame;
        },
        20);
    EXPECT_FALSE(silenced.director.changePending());
    EXPECT_NEAR(resumed, 23.5f, 2 * kDt);
}

TEST(Director, CalmPicksAvoidTheLastFourModesAndAreReproducible) {
    // Two directors built the same way must make identical picks, so the sequence of choices is
    // reproducible.
    Director director(kAllModes), twin(kAllModes);
    int current = 6;
    for (int i = 0; i < 24; ++i) {
        // The history holds the four most recent modes. After a pick, slot 0 is the mode just
        // left.
        const std::array<int, 4> before = director.history();
        const int chosen = director.pick(ModeMood::Calm, current);
        EXPECT_EQ(chosen, twin.pick(ModeMood::Calm, current)) << "the random start is fixed";
        EXPECT_EQ(findMode(chosen).mood, ModeMood::Calm);
        EXPECT_NE(chosen, current);
        EXPECT_EQ(std::count(before.begin(), before.end(), chosen), 0) << "pick " << i;
        EXPECT_EQ(director.history()[0], current);
        current = chosen;
    }
}

TEST(Director, PicksOnlyEligibleModesAndFallsBackToNeighbouringMoods) {
    // With the default filter, only modes this build draws are eligible.
    Director builtOnly;  // default: the modes this build draws
    for (int i = 0; i < 10; ++i) {
        const int chosen = builtOnly.pick(ModeMood::Calm, 1);
        EXPECT_TRUE(isModeBuilt(chosen));
        EXPECT_NE(findMode(chosen).mood, ModeMood::Powerful) << "calm falls back to medium, never to powerful";
    }
    Director none([](int) { return false; });
    // When no mode is eligible, pick returns the current mode unchanged.
    EXPECT_EQ(none.pick(ModeMood::Medium, 7), 7);
}

TEST(Director, GenreKeywords) {
    // Matching ignores case: "SMOOTH JAZZ" gives -1. A genre without a known keyword, or an empty
    // one, gives 0.
    const std::pair<const char*, int> cases[] = {
        {"Hard Techno", 1}, {"Acoustic Metal", 1}, {"SMOOTH JAZZ", -1}, {"Easy Listening", -1}, {"Pop", 0}, {"", 0},
        {"Klassik", -1}};
    for (const auto& [genre, energy] : cases) EXPECT_EQ(genreEnergy(genre), energy) << genre;
}

TEST(AutoModeChange, SequentialWaitsForABeatButNotInSilence) {
    AutoModeChange state;
    state.eligible = kAllModes;
    Settings settings;
    settings.auto_cycle = true;
    settings.director = false;
    settings.cycle_seconds = 10;
    settings.mode = 44;  // last in menu order: wraps to 0
    AnalysisFrame music = steadyMedium();
    float t = 0;
    // Even past cycle_seconds, no change comes while there is no beat in the music.
    while (t < 10.5f) {
        t += kDt;
        EXPECT_FALSE(autoModeChange(state, settings, music, kDt, "")) << t;
    }
    music.beat = true;
    // The first beat after 10 s brings the change, wrapping from the last mode in menu order to 0.
    EXPECT_TRUE(autoModeChange(state, settings, music, kDt, ""));
    EXPECT_EQ(settings.mode, 0);

    // In silence the change does not wait for a beat; without any beat it comes 4 s late.
    AnalysisFrame silence;
    // 601 frames are just over 10 s. In silence, the change comes on time without a beat, to
    // nextMode(0).
    for (int i = 0; i < 601; ++i) autoModeChange(state, settings, silence, kDt, "");
    EXPECT_EQ(settings.mode, nextMode(0));
    int changes = 0;
    music.beat = false;
    // Over 14.5 s of music with no beats, exactly one change happens: 10 s plus the 4 s allowed
    // for a beat.
    for (float s = 0; s < 14.5f; s += kDt) changes += autoModeChange(state, settings, music, kDt, "");
    EXPECT_EQ(changes, 1);

    // Switched off: the state resets.
    settings.auto_cycle = false;
    EXPECT_FALSE(autoModeChange(state, settings, music, kDt, ""));
    // Switching auto_cycle off returns false and clears the accumulated time.
    EXPECT_EQ(state.sequentialSeconds, 0);
}

TEST(AutoModeChange, SequentialStepsOverModesThisBuildCannotDraw) {
    AutoModeChange state;  // default filter: built modes
    Settings settings;
    settings.auto_cycle = true;
    settings.director = false;
    // Without cycle_on_beat, the change fires on time, so 601 frames are enough.
    settings.cycle_on_beat = false;
    settings.cycle_seconds = 10;
    settings.mode = 39;
    AnalysisFrame music = steadyMedium();
    for (int i = 0; i < 601; ++i) autoModeChange(state, settings, music, kDt, "");
    EXPECT_TRUE(isModeBuilt(settings.mode));
    EXPECT_NE(settings.mode, 39);
    // The mode chosen for a track change is a valid, built mode index.
    EXPECT_EQ(modeForTrackChange(state, settings) >= 0, true);
    EXPECT_TRUE(isModeBuilt(modeForTrackChange(state, settings)));
}

}  // namespace
