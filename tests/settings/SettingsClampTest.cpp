// The clamp pass on records changed in memory (values no file could carry), and the autosave decision.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsExpect.h"
#include "settings/Settings.h"

namespace {

// Quiet NaN and infinity are kept as constants so each case can write values that no parsed
// settings file could produce.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Each case starts from two default records, one mutated by `set` and then clamped, the other
// shaped by `expect`; any field that neither lambda touches must come out at its default.
struct ClampCase {
    const char* what;
    std::function<void(Settings&)> set;     // applied to the defaults before the clamp pass
    std::function<void(Settings&)> expect;  // applied to the defaults to give the expected record
};

}  // namespace

// Every case passes only if clamping gives the expected record and a second clamp leaves that
// result unchanged.
TEST(SettingsClamp, NonFiniteAndOutOfRangeValues) {
    const std::vector<ClampCase> cases = {
        {"NaN float falls back to its default", [](Settings& s) { s.volume = kNaN; }, [](Settings&) {}},
        {"infinite float goes to the nearest bound", [](Settings& s) { s.glow = kInf, s.trails = -kInf; },
         [](Settings& s) { s.glow = 2.0f, s.trails = 0.0f; }},
        {"non-finite gains become 0, others are clamped",
         [](Settings& s) { s.eq_gains = {kNaN, kInf, -kInf, 13, -13, 5, 0, 0, 0, 0}; },
         [](Settings& s) { s.eq_gains = {0, 0, 0, 12, -12, 5, 0, 0, 0, 0}; }},
        {"colour components clamp one by one, NaN to the default component",
         [](Settings& s) {
             // The three components fail in three different ways: NaN, below the lower bound and
             // above the upper bound.
             s.custom_color_1 = {kNaN, -1.0f, 7.0f};
         },
         [](Settings& s) {
             // The NaN component takes the expected default of 0.42, -1 clamps to 0 and 7 clamps
             // to 1, so each component is handled on its own.
             s.custom_color_1 = {0.42f, 0.0f, 1.0f};
         }},
        {"running time that is not positive and finite becomes 0",
         [](Settings& s) { s.usage_seconds = std::numeric_limits<double>::infinity(), s.update_last_check = -1; },
         [](Settings&) {}},
        {"show_titles switched off in memory moves into title_seconds",
         [](Settings& s) { s.show_titles = false, s.title_seconds = 10; }, [](Settings& s) { s.title_seconds = 0; }},
        {"integers at the extremes", [](Settings& s) { s.band_count = INT32_MIN, s.cycle_seconds = INT32_MAX; },
         [](Settings& s) { s.band_count = 16, s.cycle_seconds = 600; }},
        {"alarm URL without a web scheme is cleared", [](Settings& s) { s.alarm_station_url = "file:///etc/passwd"; },
         [](Settings&) {}},
    };
    for (const ClampCase& c : cases) {
        // The case description is attached to every failure raised inside this iteration.
        SCOPED_TRACE(c.what);
        Settings actual, expected;
        c.set(actual);
        clampSettings(actual);
        c.expect(expected);
        expectSameSettings(actual, expected);
        // The clamped record is copied so that running the pass again can be compared with its
        // first result.
        Settings again = actual;
        clampSettings(again);
        expectSameSettings(again, actual);  // a second pass changes nothing
    }
}

TEST(SettingsAutosave, SavesOnAnyChangeOrAfterFiveMinutesOfRunningTime) {
    struct Case {
        const char* what;
        std::function<void(Settings&)> change;  // applied to a copy of the snapshot
        bool save;
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](Settings&) {}, false},
        {"running time grew by 300 s", [](Settings& s) { s.usage_seconds += 300.0; }, false},
        {"running time grew by a little more than 300 s", [](Settings& s) { s.usage_seconds += 300.5; }, true},
        {"one field changed", [](Settings& s) { s.volume = 0.5f; }, true},
        {"a string changed", [](Settings& s) { s.remote_token = "neu"; }, true},
        {"one gain changed", [](Settings& s) { s.eq_gains[9] = 1.0f; }, true},
        {"a field changed while the running time grew a little",
         [](Settings& s) { s.mode = 2, s.usage_seconds += 10.0; }, true},
    };
    // Running time starts at 1000 s, so the cases measure growth past the snapshot rather than
    // absolute time.
    Settings snapshot;
    snapshot.usage_seconds = 1000.0;
    // Growth of exactly 300 s gives no save but 300.5 s does, so the time limit is strictly
    // greater than 300 s.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings live = snapshot;
        c.change(live);
        // The live record is passed first and the last saved snapshot second.
        EXPECT_EQ(settingsNeedSave(live, snapshot), c.save);
    }
}
