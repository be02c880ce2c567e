// The written form of "settings.ini" and the round trip: what is written reads back unchanged.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "SettingsExpect.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

namespace {

// The complete file of a fresh record: header, every key in file order, shortest float forms.
const char* const kDefaultFile = R"(# Pulsoria Einstellungen
language=0
fps_mode=0
background_saver=true
render_scale=1
auto_resolution=true
always_on_top=false
borderless=false
show_hud=false
show_splash=true
audio_source=0
band_count=96
sensitivity_db=0
smoothing=0.55
auto_gain=true
stereo=true
listen_mic=false
mic_style=0
mode=1
palette=0
custom_color_1=0.42,0.66,1
custom_color_2=0.65,0.48,1
custom_color_3=1,0.56,0.64
glow=1
particles=true
particle_density=0.6
mirror_bars=true
color_cycle=false
show_titles=true
title_seconds=6
cover_transition=true
cover_colors=true
cover_backdrop=true
online_covers=true
beat_effects=true
bloom=true
bloom_strength=0.9
trails=0.3
volume=0.8
muted=false
radio_favorites_open=true
eq_enabled=false
eq_gains=0,0,0,0,0,0,0,0,0,0
eq_preset=0
normalize=1
normalize_preamp_db=0
measure_loudness=true
transition=0
crossfade_seconds=6
transition_visual=true
lyrics_mode=1
lyrics_online=true
karaoke=false
alarm_enabled=false
alarm_minutes=420
alarm_days=31
alarm_station_url=
alarm_station_name=
alarm_volume=0.6
alarm_ramp_minutes=3
alarm_sunrise=true
remote_enabled=false
remote_party=false
remote_karaoke_only=false
remote_guest_skip=true
remote_guest_volume=true
remote_guest_mode=true
remote_wish_limit=3
remote_internet=false
remote_room=
remote_app_token=
remote_phone_token=
remote_key=
remote_qr_overlay=false
remote_party_card=true
remote_qr_corner=3
remote_qr_size=1
remote_port=8765
remote_token=
light_brightness=0.8
light_wled=false
wled_host=
wled_leds=0
wled_mode=0
wled_effect=8
wled_direction=2
wled_speed=1
wled_trail=0.5
wled_drop_flash=false
light_colors=0
light_color=1,0.45,0.1
wled_shape=0
wled_side_left=0
wled_side_top=0
wled_side_right=0
wled_side_bottom=0
wled_start=0
wled_clockwise=true
wled_reverse=false
wled_ambient_beat=true
wled_fx=-1
wled_fx_auto=true
wled_fx_colors=true
light_hue=false
hue_bridge=
hue_user=
hue_lights=
video_format=0
video_fps=30
auto_cycle=false
cycle_seconds=45
cycle_on_beat=true
director=true
window_x=-1
window_y=-1
window_width=1280
window_height=720
fullscreen=false
update_check=true
update_last_check=0
update_skipped=0
update_seen=0
usage_seconds=0
donation_hint_stage=0
donation_hint_disabled=false
)";

// A record in which every field differs from its default and lies within its range.
Settings everyFieldChanged() {
    // Each assignment below picks a value that differs from the key's line in kDefaultFile and
    // that the clamp pass keeps, which the guard in EveryFieldChangedRoundTrips checks. Several
    // values also test the writer: some need all their digits, one needs an exponent, and the
    // strings hold "=", non-ASCII bytes and URL query characters.
    Settings s;
    s.language = 2;
    s.fps_mode = 3;
    s.background_saver = false;
    s.render_scale = 0.7f;
    s.auto_resolution = false;
    s.always_on_top = true;
    s.borderless = true;
    s.show_hud = true;
    s.show_splash = false;
    s.audio_source = 1;
    s.band_count = 128;
    s.sensitivity_db = -3.5f;
    // The float nearest 0.123456789 has fewer significant digits than the literal, so the writer
    // must print its shortest exact form, 0.12345679, as asserted below.
    s.smoothing = 0.123456789f;
    s.auto_gain = false;
    s.stereo = false;
    s.listen_mic = true;
    s.mic_style = 1;
    // 51 is the top of the mode range: the parse tests clamp mode=99 to 51.
    s.mode = 51;
    s.palette = 63;
    s.custom_color_1 = {0.1f, 0.2f, 0.3f};
    // 0.333333343f is the float nearest one third; it has no short decimal form, so it only reads
    // back equal if the written digits are exact.
    s.custom_color_2 = {0.0f, 1.0f, 0.333333343f};
    // A value this small is written in exponent form, "1e-07", which the reader must accept.
    s.custom_color_3 = {1e-7f, 0.5f, 0.25f};
    s.glow = 2.0f;
    s.particles = false;
    s.particle_density = 0.05f;
    s.mirror_bars = false;
    s.color_cycle = true;
    // 30 is also the top of the title_seconds range, since title_seconds=99 reads back as 30.
    s.title_seconds = 30;  // show_titles is always true after the clamp pass; see the clamp tests
    s.cover_transition = false;
    s.cover_colors = false;
    s.cover_backdrop = false;
    s.online_covers = false;
    s.beat_effects = false;
    s.bloom = false;
    s.bloom_strength = 1.75f;
    s.trails = 0.99f;
    s.volume = 0.015625f;
    s.muted = true;
    s.radio_favorites_open = false;
    s.eq_enabled = true;
    // Both ends of the gain range, ±12, since the parse tests clamp 20 to 12 and -30 to -12.
    s.eq_gains = {-12, -9.5f, -3, 0.1f, 1, 2, 3, 4.25f, 11.9f, 12};
    // -1 is the lowest preset the clamp keeps; -2 becomes -1.
    s.eq_preset = -1;
    s.normalize = 2;
    s.normalize_preamp_db = -6.0f;
    s.measure_loudness = false;
    s.transition = 2;
    s.crossfade_seconds = 14.5f;
    s.transition_visual = false;
    s.lyrics_mode = 2;
    s.lyrics_online = false;
    s.karaoke = true;
    s.alarm_enabled = true;
    s.alarm_minutes = 1439;
    // 127 sets the seven low bits; the parse tests show that higher bits are masked off (130
    // becomes 2) and that 255 or -1 become 127.
    s.alarm_days = 127;
    s.alarm_station_url = "https://radio.example/live?x=1&y=2";
    // An "=" inside the value and a non-ASCII byte sequence must both read back unchanged.
    s.alarm_station_name = "Radio Süd = gut";
    s.alarm_volume = 0.05f;
    s.alarm_ramp_minutes = 30;
    s.alarm_sunrise = false;
    s.remote_enabled = true;
    s.remote_party = true;
    s.remote_karaoke_only = true;
    s.remote_guest_skip = false;
    s.remote_guest_volume = false;
    s.remote_guest_mode = false;
    s.remote_wish_limit = 99;
    s.remote_internet = true;
    s.remote_room = "room-42";
    s.remote_app_token = "app-token-secret";
    s.remote_phone_token = "phone-token-secret";
    s.remote_key = "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80";
    s.remote_qr_overlay = true;
    s.remote_party_card = false;
    s.remote_qr_corner = 0;
    s.remote_qr_size = 2;
    // 65000 is the top of the port range (70000 is clamped to it) and differs from the default
    // 8765.
    s.remote_port = 65000;
    // 64 characters is the longest remote_token the reader accepts; 65 leaves the default.
    s.remote_token = std::string(64, 'k');
    s.light_brightness = 1.0f;
    s.light_wled = true;
    s.wled_host = "wled.local";
    s.wled_leds = 4096;
    s.wled_mode = 2;
    s.wled_effect = 0;
    s.wled_direction = 3;
    s.wled_speed = 0.25f;
    s.wled_trail = 0.0f;
    s.wled_drop_flash = true;
    s.light_colors = 2;
    s.light_color = {0.0f, 0.0f, 0.0f};
    s.wled_shape = 2;
    s.wled_side_left = 1;
    s.wled_side_top = 2000;
    s.wled_side_right = 17;
    s.wled_side_bottom = 33;
    s.wled_start = 3;
    s.wled_clockwise = false;
    s.wled_reverse = true;
    s.wled_ambient_beat = false;
    // The default is -1, so any value of zero or more counts as changed.
    s.wled_fx = 117;
    s.wled_fx_auto = false;
    s.wled_fx_colors = false;
    s.light_hue = true;
    s.hue_bridge = "192.168.1.20";
    s.hue_user = "hue-user-secret";
    s.hue_lights = "1,4,7";
    s.video_format = 2;
    s.video_fps = 60;
    s.auto_cycle = true;
    s.cycle_seconds = 600;
    s.cycle_on_beat = false;
    s.director = false;
    s.window_x = -3000;
    // Window positions have no range, so the largest int must read back unchanged.
    s.window_y = 2147483647;
    // 16384 is the top of the window size range, to which window_height=100000 is clamped.
    s.window_width = 16384;
    s.window_height = 200;
    s.fullscreen = true;
    s.update_check = false;
    // The fraction on a value this large only survives if both the field and its written form keep
    // double precision.
    s.update_last_check = 1765650000.123;
    s.update_skipped = 163;
    s.update_seen = 1008000;
    s.usage_seconds = 0.1 + 0.2;
    s.donation_hint_stage = 2;
    s.donation_hint_disabled = true;
    // Returned as built; the test itself clamps a copy to prove the clamp pass changes nothing.
    return s;
}

}  // namespace

// Byte-for-byte comparison, header and final newline included, so any new key, reordered key or
// changed default must also change kDefaultFile.
TEST(SettingsFormat, DefaultsGiveTheCompleteFileInKeyOrder) {
    EXPECT_EQ(formatSettings(Settings{}), kDefaultFile);
}

// Both directions: the written defaults parse back, and the literal text above parses to the
// defaults.
TEST(SettingsFormat, DefaultsRoundTrip) {
    expectSameSettings(parseSettings(formatSettings(Settings{})), Settings{});
    expectSameSettings(parseSettings(kDefaultFile), Settings{});
}

TEST(SettingsFormat, EveryFieldChangedRoundTrips) {
    // Built once; every check below compares against this record.
    const Settings changed = everyFieldChanged();
    // Guard of the fixture itself: every key but show_titles (which the clamp pass pins to true)
    // really differs from the default, and the record is already within its ranges.
    const Settings defaults;
    // settingsKeys() is the list that drives formatting, so the loop also covers every key the
    // file writes.
    for (const SettingsKey& key : settingsKeys()) {
        if (key.name == "show_titles") continue;
        // key.field holds one of several pointer-to-member types; the generic lambda receives
        // whichever it is and compares that member in both records.
        bool same = std::visit([&](auto member) { return changed.*member == defaults.*member; }, key.field);
        EXPECT_FALSE(same) << key.name << " keeps its default in the fixture";
    }
    // If the clamp pass changed any value, parseSettings (which clamps) could not return the
    // fixture unchanged, and the round trip below would fail for that reason rather than for the
    // format.
    Settings clamped = changed;
    clampSettings(clamped);
    expectSameSettings(clamped, changed);

    const std::string text = formatSettings(changed);
    // expectSameSettings compares the whole record, so one key written in a form the reader
    // rejects shows up here.
    expectSameSettings(parseSettings(text), changed);
    EXPECT_NE(text.find("\nsmoothing=0.12345679\n"), std::string::npos);  // shortest exact form
    EXPECT_NE(text.find("\nusage_seconds=0.30000000000000004\n"), std::string::npos);
    EXPECT_NE(text.find("\ncustom_color_3=1e-07,0.5,0.25\n"), std::string::npos);
    // String values are written as they are, with no quoting or escaping.
    EXPECT_NE(text.find("\nremote_app_token=app-token-secret\n"), std::string::npos);
}

TEST(SettingsFormat, LineBreaksInsideStringsAreWrittenAsSpaces) {
    Settings s;
    // "\r\n" holds two line-break bytes, and each becomes one space, which gives the double space
    // expected below.
    s.alarm_station_name = "Erste\nZweite\r\nDritte";
    s.hue_lights = "1\r2";
    const std::string text = formatSettings(s);
    // The written line carries the replaced text, with the key's own line ending after it.
    EXPECT_NE(text.find("\nalarm_station_name=Erste Zweite  Dritte\n"), std::string::npos);
    EXPECT_NE(text.find("\nhue_lights=1 2\n"), std::string::npos);
    // Still one line per key, and the next key is not swallowed.
    Settings read = parseSettings(text);
    EXPECT_EQ(read.alarm_station_name, "Erste Zweite  Dritte");
    // The key after the station name keeps its empty default, so no break inside a value reached
    // the next line.
    EXPECT_EQ(read.alarm_station_url, "");
    EXPECT_EQ(read.hue_lights, "1 2");
    // One newline for the header line plus one for each key, so a stray line break would raise the
    // count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(settingsKeys().size() + 1));
}
