// The settings store: every persistent user preference in one plain record, `Settings`, kept in the
// text file "settings.ini" in the data folder. Pure text conversion (parse, format, clamp, autosave
// decision) is separate from the two file functions so it can be tested without a disk.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

using SettingsColor = std::array<float, 3>;    // red, green, blue, each 0..1
using EqualizerGains = std::array<float, 10>;  // dB per band, low to high

// Field names are the keys of "settings.ini"; the declaration order is the file order. Ranges are
// what `clampSettings` enforces. Only the UI/render thread touches the live record; other threads
// get copies of the values they need.
struct Settings {
    int language = 0;              // 0..2: 0 follow the system, 1 German, 2 English
    int fps_mode = 0;              // 0..3: 0 VSync, 1 30 FPS, 2 60 FPS, 3 120 FPS
    bool background_saver = true;  // 30 FPS without focus, 15 FPS in silence
    float render_scale = 1.0f;     // 0.5..1: internal render resolution factor
    bool auto_resolution = true;   // render scale follows the frame budget
    bool always_on_top = false;    // window floats above others
    bool borderless = false;       // window without decorations
    bool show_hud = false;         // measurement panel (frames per second and tempo)
    bool show_splash = true;       // start screen
    int audio_source = 0;          // 0..1: 0 system sound, 1 demo signal
    int band_count = 96;           // 16..256 spectrum bands
    float sensitivity_db = 0.0f;   // -12..12 dB input gain
    float smoothing = 0.55f;       // 0..1 spectrum smoothing
    bool auto_gain = true;         // automatic level
    bool stereo = true;            // separate left/right analysis
    bool listen_mic = false;       // microphone voice layer on
    int mic_style = 0;             // 0..1 voice-layer style
    int mode = 1;                  // 0..51 current visualisation mode
    int palette = 0;               // 0..63 colour palette
    SettingsColor custom_color_1 = {0.42f, 0.66f, 1.0f};
    SettingsColor custom_color_2 = {0.65f, 0.48f, 1.0f};
    SettingsColor custom_color_3 = {1.0f, 0.56f, 0.64f};
    float glow = 1.0f;                 // 0..2 glow amount
    bool particles = true;             // star flight in the background
    float particle_density = 0.6f;     // 0..1
    bool mirror_bars = true;           // mirrored bars
    bool color_cycle = false;          // palette cycles over time
    bool show_titles = true;           // legacy switch; false is turned into title_seconds = 0 on clamp
    int title_seconds = 6;             // 0..30 seconds the title card is shown, 0 = never
    bool cover_transition = true;      // the cover dissolves into particles on a new track
    bool cover_colors = true;          // palette from the cover
    bool cover_backdrop = true;        // blurred dark cover behind the picture
    bool online_covers = true;         // look up covers of radio titles online
    bool beat_effects = true;          // beat-driven effects
    bool bloom = true;                 // bloom on
    float bloom_strength = 0.9f;       // 0..2
    float trails = 0.3f;               // 0..1 motion trails
    float volume = 0.8f;               // 0..1 player volume
    bool muted = false;                // player muted
    bool radio_favorites_open = true;  // radio favourites list expanded
    bool eq_enabled = false;           // equaliser on
    EqualizerGains eq_gains = {};      // each -12..12 dB; a non-finite entry becomes 0
    int eq_preset = 0;                 // -1..9, -1 = custom
    int normalize = 1;                 // 0..2 loudness matching: 0 off, 1 per track, 2 per album
    float normalize_preamp_db = 0.0f;  // -6..6 dB
    bool measure_loudness = true;      // measure missing loudness values in the background
    int transition = 0;                // 0..2: 0 gapless, 1 crossfade, 2 Auto-DJ
    float crossfade_seconds = 6.0f;    // 1..15 s
    bool transition_visual = true;     // change the visualisation with the track transition
    int lyrics_mode = 1;               // 0..2: 0 off, 1 always, 2 only in full screen
    bool lyrics_online = true;         // look lyrics up online
    bool karaoke = false;              // karaoke mode
    bool alarm_enabled = false;        // alarm clock on
    int alarm_minutes = 420;           // 0..1439 minutes after midnight
    int alarm_days = 31;               // weekday bit mask, low 7 bits
    std::string alarm_station_url;     // cleared unless it starts with "http://" or "https://"
    std::string alarm_station_name;
    float alarm_volume = 0.6f;         // 0.05..1
    int alarm_ramp_minutes = 3;        // 0..30 fade-in minutes
    bool alarm_sunrise = true;         // picture brightens with the alarm
    bool remote_enabled = false;       // phone remote on
    bool remote_party = false;         // guests may wish songs
    bool remote_karaoke_only = false;  // guests may only wish karaoke songs
    bool remote_guest_skip = true;
    bool remote_guest_volume = true;
    bool remote_guest_mode = true;
    int remote_wish_limit = 3;       // 0..99 wishes per guest
    bool remote_internet = false;    // reachable through the relay
    std::string remote_room;         // relay room identifier
    std::string remote_app_token;    // credential: relay token of this program
    std::string remote_phone_token;  // credential: relay token of the phone
    std::string remote_key;          // credential: end-to-end key of the relay link (base64url)
    bool remote_qr_overlay = false;  // QR code shown permanently over the picture
    bool remote_party_card = true;   // party card with the next titles and the guests' names
    int remote_qr_corner = 3;        // 0..3: top left, top right, bottom left, bottom right
    int remote_qr_size = 1;          // 0..2: small, medium, large
    int remote_port = 8765;          // 1024..65000 LAN HTTP port
    std::string remote_token;        // credential: LAN access key "k"; cleared when over 64 characters
    float light_brightness = 0.8f;   // 0.05..1 room light brightness
    bool light_wled = false;         // WLED output on
    std::string wled_host;
    int wled_leds = 0;                                // 0..4096, 0 = ask the device
    int wled_mode = 0;                                // 0..2: 0 effects computed here, 1 ambilight, 2 device effects
    int wled_effect = 8;                              // 0..8 light effect, 8 = automatic
    int wled_direction = 2;                           // 0..3: start, end, middle, both ends
    float wled_speed = 1.0f;                          // 0.25..3 effect tempo
    float wled_trail = 0.5f;                          // 0..1 effect afterglow
    bool wled_drop_flash = false;                     // single white flash on a drop
    int light_colors = 0;                             // 0..2: like the picture, from the cover, fixed colour
    SettingsColor light_color = {1.0f, 0.45f, 0.1f};  // fixed light colour
    int wled_shape = 0;                               // 0..2 ambilight layout: top line, bottom line, frame
    int wled_side_left = 0;                           // 0..2000 LEDs per side
    int wled_side_top = 0;
    int wled_side_right = 0;
    int wled_side_bottom = 0;
    int wled_start = 0;  // 0..3 corner of the first LED
    bool wled_clockwise = true;
    bool wled_reverse = false;
    bool wled_ambient_beat = true;   // ambilight brighter on the beat
    int wled_fx = -1;                // device-side effect, -1 none
    bool wled_fx_auto = true;        // a different device effect for every track
    bool wled_fx_colors = true;      // device effects in the picture's colours
    bool light_hue = false;          // Hue output on
    std::string hue_bridge;          // bridge address
    std::string hue_user;            // credential: bridge user
    std::string hue_lights;          // selected lights
    int video_format = 0;            // 0..2: square, portrait, landscape
    int video_fps = 30;              // 30 or 60 (below 45 → 30, else 60)
    bool auto_cycle = false;         // automatic mode change
    int cycle_seconds = 45;          // 5..600 seconds per mode
    bool cycle_on_beat = true;       // change only on a beat
    bool director = true;            // change modes with the director
    int window_x = -1;               // window left edge; negative = let the system place it
    int window_y = -1;               // window top edge
    int window_width = 1280;         // 320..16384
    int window_height = 720;         // 200..16384
    bool fullscreen = false;         // borderless full screen at start
    bool update_check = true;        // look for updates daily
    double update_last_check = 0.0;  // seconds since 1970 of the last check; not > 0 → 0
    int update_skipped = 0;          // version the user chose to skip; below 1 → 0
    int update_seen = 0;             // highest version an update check offered (same form); older offers are replays
    double usage_seconds = 0.0;      // accumulated running time; not > 0 → 0
    int donation_hint_stage = 0;     // 0..2 which donation hint was shown
    bool donation_hint_disabled = false;

    // Field by field; exact for floats (clamped values are always finite).
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The autosave is evaluated this often (seconds of wall time) ...
inline constexpr double kSettingsAutosaveSeconds = 60.0;
// ... and saves when anything changed or the running time grew by more than this (seconds).
inline constexpr double kSettingsUsageSaveSeconds = 300.0;
// Larger files are not read (the defaults are used and a warning is logged).
inline constexpr size_t kSettingsFileLimit = size_t(1) << 20;

// Reads "settings.ini" text: starts from the defaults, applies every recognised line (a later line
// wins, bad values are ignored one by one) and runs the clamp pass.
Settings parseSettings(std::string_view text);

// The same from a file; a missing or unreadable file gives the defaults without a message.
Settings loadSettings(const std::filesystem::path& path);

// Pulls every value into its legal range and applies the special rules (URL scheme, token length,
// frame rate, weekday mask, legacy title switch, positive-only times).
void clampSettings(Settings& settings);

// The file text: the header line, then one "key=value" line per field in file order, LF line ends.
std::string formatSettings(const Settings& settings);

// Replaces `path` atomically with owner-only rights (0600). Returns false when the file could not
// be written; the old file is then untouched and the caller keeps its snapshot to retry later.
bool saveSettings(const Settings& settings, const std::filesystem::path& path);

// Whether the autosave should write `live`, given the last saved `snapshot`: any field other than
// the running time differs, or the running time grew by more than kSettingsUsageSaveSeconds.
bool settingsNeedSave(const Settings& live, const Settings& snapshot);
