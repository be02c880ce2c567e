// The key table of "settings.ini" in file order: each key names its field once (the macros
// spell the key from the field name) together with the rule the clamp pass applies.
#include "settings/SettingsKeys.h"

#include <algorithm>

namespace {

// clang-format off
#define PLAIN(field)             SettingsKey{#field, &Settings::field}
#define RANGE(field, lo, hi)     SettingsKey{#field, &Settings::field, SettingsRule::Range, lo, hi}
// A rule without bounds: min and max stay 0 and only the named rule runs, for example LowSevenBits
// turning an alarm_days of 200 into 200 & 0x7F = 72.
#define RULE(field, rule)        SettingsKey{#field, &Settings::field, SettingsRule::rule}
// The credential flag changes only whether the value may be logged or shown; the rule stays None,
// so the clamp pass leaves the string exactly as read.
#define SECRET(field)            SettingsKey{#field, &Settings::field, SettingsRule::None, 0, 0, true}
// Used only for remote_token: it is a credential, and a value longer than 64 characters is cleared
// on clamp rather than cut.
#define SECRET_RULE(field, rule) SettingsKey{#field, &Settings::field, SettingsRule::rule, 0, 0, true}

// Every field with an entry here is read, written and clamped. Order is the line order
// formatSettings writes, and #field makes each key text equal its field name. PLAIN entries keep
// any parsed value, so window_x = -1 or wled_fx = -1 survive as they are. Names must stay unique,
// because findSettingsKey returns only the first match.
const SettingsKey kKeys[] = {
    RANGE(language, 0, 2),
    RANGE(fps_mode, 0, 3),
    PLAIN(background_saver),
    RANGE(render_scale, 0.5, 1.0),
    PLAIN(auto_resolution),
    PLAIN(always_on_top),
    PLAIN(borderless),
    PLAIN(show_hud),
    PLAIN(show_splash),
    RANGE(audio_source, 0, 1),
    RANGE(band_count, 16, 256),
    RANGE(sensitivity_db, -12, 12),
    RANGE(smoothing, 0, 1),
    PLAIN(auto_gain),
    PLAIN(stereo),
    PLAIN(listen_mic),
    RANGE(mic_style, 0, 1),
    RANGE(mode, 0, 51),
    RANGE(palette, 0, 63),
    RANGE(custom_color_1, 0, 1),
    RANGE(custom_color_2, 0, 1),
    RANGE(custom_color_3, 0, 1),
    RANGE(glow, 0, 2),
    PLAIN(particles),
    RANGE(particle_density, 0, 1),
    PLAIN(mirror_bars),
    PLAIN(color_cycle),
    PLAIN(show_titles),
    RANGE(title_seconds, 0, 30),
    PLAIN(cover_transition),
    PLAIN(cover_colors),
    PLAIN(cover_backdrop),
    PLAIN(online_covers),
    PLAIN(beat_effects),
    PLAIN(bloom),
    RANGE(bloom_strength, 0, 2),
    RANGE(trails, 0, 1),
    RANGE(volume, 0, 1),
    PLAIN(muted),
    PLAIN(radio_favorites_open),
    PLAIN(eq_enabled),
    RANGE(eq_gains, -12, 12),
    RANGE(eq_preset, -1, 9),
    RANGE(normalize, 0, 2),
    RANGE(normalize_preamp_db, -6, 6),
    PLAIN(measure_loudness),
    RANGE(transition, 0, 2),
    RANGE(crossfade_seconds, 1, 15),
    PLAIN(transition_visual),
    RANGE(lyrics_mode, 0, 2),
    PLAIN(lyrics_online),
    PLAIN(karaoke),
    PLAIN(alarm_enabled),
    RANGE(alarm_minutes, 0, 1439),
    RULE(alarm_days, LowSevenBits),
    RULE(alarm_station_url, WebUrl),
    PLAIN(alarm_station_name),
    RANGE(alarm_volume, 0.05, 1),
    RANGE(alarm_ramp_minutes, 0, 30),
    PLAIN(alarm_sunrise),
    PLAIN(remote_enabled),
    PLAIN(remote_party),
    PLAIN(remote_karaoke_only),
    PLAIN(remote_guest_skip),
    PLAIN(remote_guest_volume),
    PLAIN(remote_guest_mode),
    RANGE(remote_wish_limit, 0, 99),
    PLAIN(remote_internet),
    PLAIN(remote_room),
    SECRET(remote_app_token),
    SECRET(remote_phone_token),
    SECRET(remote_key),
    PLAIN(remote_qr_overlay),
    PLAIN(remote_party_card),
    RANGE(remote_qr_corner, 0, 3),
    RANGE(remote_qr_size, 0, 2),
    RANGE(remote_port, 1024, 65000),
    SECRET_RULE(remote_token, AtMost64Chars),
    RANGE(light_brightness, 0.05, 1),
    PLAIN(light_wled),
    PLAIN(wled_host),
    RANGE(wled_leds, 0, 4096),
    RANGE(wled_mode, 0, 2),
    RANGE(wled_effect, 0, 8),
    RANGE(wled_direction, 0, 3),
    RANGE(wled_speed, 0.25, 3),
    RANGE(wled_trail, 0, 1),
    PLAIN(wled_drop_flash),
    RANGE(light_colors, 0, 2),
    RANGE(light_color, 0, 1),
    RANGE(wled_shape, 0, 2),
    RANGE(wled_side_left, 0, 2000),
    RANGE(wled_side_top, 0, 2000),
    RANGE(wled_side_right, 0, 2000),
    RANGE(wled_side_bottom, 0, 2000),
    RANGE(wled_start, 0, 3),
    PLAIN(wled_clockwise),
    PLAIN(wled_reverse),
    PLAIN(wled_ambient_beat),
    PLAIN(wled_fx),
    PLAIN(wled_fx_auto),
    PLAIN(wled_fx_colors),
    PLAIN(light_hue),
    PLAIN(hue_bridge),
    SECRET(hue_user),
    PLAIN(hue_lights),
    RANGE(video_format, 0, 2),
    RULE(video_fps, FrameRate30or60),
    PLAIN(auto_cycle),
    RANGE(cycle_seconds, 5, 600),
    PLAIN(cycle_on_beat),
    PLAIN(director),
    PLAIN(window_x),
    PLAIN(window_y),
    RANGE(window_width, 320, 16384),
    RANGE(window_height, 200, 16384),
    PLAIN(fullscreen),
    PLAIN(update_check),
    RULE(update_last_check, PositiveOrZero),
    RULE(update_skipped, AtLeastOneOrZero),
    RULE(update_seen, AtLeastOneOrZero),
    RULE(usage_seconds, PositiveOrZero),
    RANGE(donation_hint_stage, 0, 2),
    PLAIN(donation_hint_disabled),
};

#undef PLAIN
#undef RANGE
#undef RULE
#undef SECRET
#undef SECRET_RULE
// clang-format on

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const SettingsKey> settingsKeys() {
    return kKeys;
}

// A linear scan over the whole table, run once for each key line that parseSettings reads.
const SettingsKey* findSettingsKey(std::string_view name) {
    auto found =
        std::find_if(std::begin(kKeys), std::end(kKeys), [&](const SettingsKey& key) { return key.name == name; });
    // The returned pointer points into the static table and never has to be freed.
    return found == std::end(kKeys) ? nullptr : &*found;
}
