// Reading "settings.ini" text: line syntax, the value syntax of every type and the clamp rules.
// Each case is a file text and the change it makes to the defaults.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsExpect.h"
#include "settings/Settings.h"

using namespace std::string_literals;

namespace {

// One parse case: the file text, and the edit to a default record that gives the record
// parseSettings must return.
struct ParseCase {
    std::string text;
    std::function<void(Settings&)> change;  // applied to the defaults to give the expected record
};

// For texts that must leave every field at its default, such as malformed lines and rejected
// values.
const auto kNoChange = [](Settings&) {};

// Each case starts from a fresh default record, so no case depends on another; SCOPED_TRACE prints
// the text of the failing case.
void runCases(const std::vector<ParseCase>& cases) {
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("file text: " + c.text);
        Settings expected;
        c.change(expected);
        // parseSettings also applies the clamp pass, so the expected records in the range tests
        // hold already-clamped values.
        expectSameSettings(parseSettings(c.text), expected);
    }
}

}  // namespace

// Spaces, tabs and a trailing "\r" are trimmed around both key and value, blank lines are skipped
// and a line starting with "#" after leading spaces is a comment. A duplicate key takes its last
// valid value, and a bad value on a later line leaves the earlier one in place.
TEST(SettingsParse, LineSyntax) {
    runCases({
        {"", kNoChange},
        {"# Pulsoria Einstellungen\n", kNoChange},
        {"render_scale = 0.75", [](Settings& s) { s.render_scale = 0.75f; }},
        {" \trender_scale\t=\t0.75 \t\r\n", [](Settings& s) { s.render_scale = 0.75f; }},
        {"band_count=20\r\nmode=7\r\n", [](Settings& s) { s.band_count = 20, s.mode = 7; }},
        {"mode=3\nmode=7", [](Settings& s) { s.mode = 7; }},  // the later line wins
        {"mode=7\nmode=x", [](Settings& s) { s.mode = 7; }},  // a bad later value changes nothing
        {"# mode=7", kNoChange},
        {"   # mode=7", kNoChange},
        {"mode 7", kNoChange},               // no "="
        {"Mode=7", kNoChange},               // keys are case-sensitive
        {"mode_x=7\nfoo=1\n=5", kNoChange},  // unknown and empty keys
        {"\n\n\nmode=7\n\n", [](Settings& s) { s.mode = 7; }},
        {"hue_lights=1=2", [](Settings& s) { s.hue_lights = "1=2"; }},         // the first "=" separates
        {"mode=7\0\nband_count=20"s, [](Settings& s) { s.band_count = 20; }},  // NUL is a byte, not an end
    });
}

// Only "0", "1", "true" and "false" are read, case-sensitive, after trimming; anything else, empty
// included, leaves the default.
TEST(SettingsParse, BoolValues) {
    runCases({
        {"stereo=yes", kNoChange},
        {"stereo=0", [](Settings& s) { s.stereo = false; }},
        {"stereo=false", [](Settings& s) { s.stereo = false; }},
        {"muted=1", [](Settings& s) { s.muted = true; }},
        {"muted=true", [](Settings& s) { s.muted = true; }},
        {"muted=TRUE", kNoChange},
        {"muted=", kNoChange},
        {"muted= true ", [](Settings& s) { s.muted = true; }},
    });
}

// Decimal digits with an optional leading "-" are accepted, leading zeros included; "+", an
// exponent, a fraction or trailing text reject the whole value. -2147483648 is written as
// -2147483647 - 1 because 2147483648 does not fit in an int.
TEST(SettingsParse, IntValues) {
    runCases({
        {"band_count=20", [](Settings& s) { s.band_count = 20; }},
        {"band_count= 020", [](Settings& s) { s.band_count = 20; }},
        {"band_count=+20", kNoChange},
        {"band_count=20 x", kNoChange},
        {"band_count=2e1", kNoChange},
        {"band_count=20.0", kNoChange},
        {"band_count=", kNoChange},
        {"band_count=-", kNoChange},
        {"band_count=99999999999", kNoChange},  // beyond 32 bits: not a value
        {"wled_fx=-77", [](Settings& s) { s.wled_fx = -77; }},
        {"window_x=-2147483648", [](Settings& s) { s.window_x = -2147483647 - 1; }},
    });
}

// Only "." is a decimal point, and there is no suffix or "+". For float fields inf, nan and values
// beyond the float range are rejected, while double fields such as usage_seconds take 1e99 but
// still refuse nan.
TEST(SettingsParse, FloatValues) {
    runCases({
        {"volume=0.5", [](Settings& s) { s.volume = 0.5f; }},
        {"volume=.25", [](Settings& s) { s.volume = 0.25f; }},
        {"volume=1e-1", [](Settings& s) { s.volume = 0.1f; }},
        {"volume=0,5", kNoChange},  // never a locale's decimal comma
        {"volume=0.5f", kNoChange},
        {"volume=+0.5", kNoChange},
        {"volume=inf", kNoChange},
        {"volume=nan", kNoChange},
        {"volume=1e99", kNoChange},  // beyond the float range
        {"volume=", kNoChange},
        {"usage_seconds=123456.789", [](Settings& s) { s.usage_seconds = 123456.789; }},
        {"usage_seconds=1e99", [](Settings& s) { s.usage_seconds = 1e99; }},
        {"update_last_check=1760000000.5", [](Settings& s) { s.update_last_check = 1760000000.5; }},
        {"update_last_check=nan", kNoChange},
    });
}

// A colour needs exactly three numbers and the gains exactly ten; an empty, extra or non-numeric
// part rejects the whole value, while in-list values out of range are clamped.
TEST(SettingsParse, ColorAndListValues) {
    runCases({
        {"custom_color_1=0.5, 0.5 ,2",
         [](Settings& s) {
             // The 2 is above the colour range and is clamped to 1; spaces around each part are
             // trimmed.
             s.custom_color_1 = {0.5f, 0.5f, 1.0f};
         }},
        {"light_color=0.1\r,\t0.2,0.3",
         [](Settings& s) {
             // A "\r" or tab inside the list is trimmed from the part too, not taken as a line
             // break.
             s.light_color = {0.1f, 0.2f, 0.3f};
         }},
        {"custom_color_2=0.5,0.5", kNoChange},
        {"custom_color_2=0.5,0.5,0.5,0.5", kNoChange},
        {"custom_color_2=0.5,,0.5", kNoChange},
        {"custom_color_2=0.5,x,0.5", kNoChange},
        {"custom_color_2=0.5,0.5,0.5,", kNoChange},
        {"eq_gains=1,2,3", kNoChange},
        {"eq_gains=20,1,2,3,4,5,6,7,8,-30", [](Settings& s) { s.eq_gains = {12, 1, 2, 3, 4, 5, 6, 7, 8, -12}; }},
        {"eq_gains= 1 , 2,3,4,5,6,7,8,9,10 ", [](Settings& s) { s.eq_gains = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}; }},
        {"eq_gains=1,2,3,4,5,6,7,8,9,10,11", kNoChange},
        {"eq_gains=1,2,3,4,5,6,7,8,9,nan", kNoChange},
        {"eq_gains=1,2,3,4,5,6,7,8,9,", kNoChange},
    });
}

TEST(SettingsParse, StringValues) {
    // 64 is the longest remote_token the reader keeps; 65 is one past it.
    const std::string token64(64, 'k'), token65(65, 'k');
    runCases({
        {"wled_host=  my host \t", [](Settings& s) { s.wled_host = "my host"; }},
        {"hue_lights=1,2,3", [](Settings& s) { s.hue_lights = "1,2,3"; }},
        {"alarm_station_name=Süd\xC3\xA9 #1", [](Settings& s) { s.alarm_station_name = "Süd\xC3\xA9 #1"; }},
        {"alarm_station_url=ftp://radio.example/stream", kNoChange},
        {"alarm_station_url=HTTPS://radio.example/stream", kNoChange},
        {"alarm_station_url=https://radio.example/stream",
         [](Settings& s) { s.alarm_station_url = "https://radio.example/stream"; }},
        {"alarm_station_url=http://radio.example:8000/",
         [](Settings& s) { s.alarm_station_url = "http://radio.example:8000/"; }},
        {"remote_token=" + token64, [&](Settings& s) { s.remote_token = token64; }},
        {"remote_token=" + token65, kNoChange},
        {"remote_key=" + token65, [&](Settings& s) { s.remote_key = token65; }},  // only remote_token is limited
    });
}

// Out-of-range numbers are clamped. video_fps snaps to 30 below 45 and to 60 from 45 on. Negative
// update_skipped, usage_seconds and update_last_check are ignored. show_titles=false sets
// title_seconds to 0 whichever line comes first, so that rule runs after all lines are read.
TEST(SettingsParse, RangesAndSpecialRules) {
    runCases({
        {"band_count=300", [](Settings& s) { s.band_count = 256; }},
        {"band_count=-5", [](Settings& s) { s.band_count = 16; }},
        {"render_scale=0.1", [](Settings& s) { s.render_scale = 0.5f; }},
        {"sensitivity_db=-40", [](Settings& s) { s.sensitivity_db = -12.0f; }},
        {"alarm_volume=0", [](Settings& s) { s.alarm_volume = 0.05f; }},
        {"crossfade_seconds=0.5", [](Settings& s) { s.crossfade_seconds = 1.0f; }},
        {"eq_preset=-1", [](Settings& s) { s.eq_preset = -1; }},
        {"eq_preset=-2", [](Settings& s) { s.eq_preset = -1; }},
        {"remote_port=80", [](Settings& s) { s.remote_port = 1024; }},
        {"remote_port=70000", [](Settings& s) { s.remote_port = 65000; }},
        {"mode=99", [](Settings& s) { s.mode = 51; }},
        {"window_width=100\nwindow_height=100000", [](Settings& s) { s.window_width = 320, s.window_height = 16384; }},
        {"window_x=-5000", [](Settings& s) { s.window_x = -5000; }},  // no range
        {"alarm_days=255", [](Settings& s) { s.alarm_days = 127; }},
        {"alarm_days=-1", [](Settings& s) { s.alarm_days = 127; }},
        {"alarm_days=130", [](Settings& s) { s.alarm_days = 2; }},
        {"video_fps=44", [](Settings& s) { s.video_fps = 30; }},
        {"video_fps=45", [](Settings& s) { s.video_fps = 60; }},
        {"video_fps=50", [](Settings& s) { s.video_fps = 60; }},
        {"video_fps=-1", [](Settings& s) { s.video_fps = 30; }},
        {"update_skipped=0", kNoChange},
        {"update_skipped=-3", kNoChange},
        {"update_skipped=5", [](Settings& s) { s.update_skipped = 5; }},
        {"usage_seconds=-5", kNoChange},
        {"update_last_check=-1", kNoChange},
        {"show_titles=false\ntitle_seconds=10", [](Settings& s) { s.title_seconds = 0; }},
        {"title_seconds=10\nshow_titles=0", [](Settings& s) { s.title_seconds = 0; }},
        {"show_titles=true\ntitle_seconds=10", [](Settings& s) { s.title_seconds = 10; }},
        {"title_seconds=99", [](Settings& s) { s.title_seconds = 30; }},
    });
}
