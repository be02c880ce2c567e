// Command-line parsing and the usage text, both driven by one option table: every option is
// compared whole and case-sensitively, values are taken from the next argument, out-of-range
// numbers are clamped rather than rejected, and bare paths are files to open.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/LaunchOptions.h"

namespace {

// C `atof` semantics, but a non-finite result counts as "not a number".
bool finiteAtof(const char* text, float& out) {
    const double value = std::atof(text);
    if (!std::isfinite(value) || std::fabs(value) > 3.4e38) return false;
    out = float(value);
    return true;
}

int32_t clampedAtol(const char* text) {
    const long value = std::atol(text);
    return int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

constexpr std::pair<std::string_view, int32_t> kSettingsTabs[] = {
    {"look", 0},   {"overlays", 1}, {"playback", 2},  {"audio", 3}, {"extras", 4}, {"light", 5},
    {"remote", 6}, {"system", 7},   {"behaviour", 7}, {"info", 8},  {"coffee", 9}};

constexpr std::string_view kLibraryViews[] = {"full",       "albums", "artists",  "genres",
                                              "incomplete", "queue",  "stations", "radiosearch"};

// ---- what each option with a value does; false fails the parse ----

bool setMode(LaunchOptions& o, const char* v) {
    if (const int32_t n = clampedAtol(v); n >= 0) o.mode = std::min(n, 51);
    return true;
}

bool setSize(LaunchOptions& o, const char* v) {
    int w = 0, h = 0;
    if (std::sscanf(v, "%dx%d", &w, &h) != 2) return false;
    if (w >= 1) o.width = w;
    if (h >= 1) o.height = h;
    return true;
}

bool setLanguage(LaunchOptions& o, const char* v) {
    if (std::strcmp(v, "de") == 0)
        o.language = 1;
    else if (std::strcmp(v, "en") == 0)
        o.language = 2;
    else
        return false;
    o.languageForced = true;
    return true;
}

bool setLibrary(LaunchOptions& o, const char* v) {
    const std::string_view tab = v;
    if (tab == "playlist" || tab == "radio" || tab == "stations" || tab == "station-editor") {
        o.openLibrary = true;
        o.libraryRadioTab = tab != "playlist";
        o.libraryStationView = tab == "stations" ? 1 : tab == "station-editor" ? 2 : 0;
        return true;
    }
    if (std::find(std::begin(kLibraryViews), std::end(kLibraryViews), tab) == std::end(kLibraryViews)) return false;
    o.libraryView = tab;
    return true;
}

bool setDensity(LaunchOptions& o, const char* v) {
    if (float d = 0; finiteAtof(v, d) && d >= 0) o.density = std::min(d, 1.0f);
    return true;
}

bool setView(LaunchOptions& o, const char* v) {
    float y = 0, p = 0, z = 0;
    if (std::sscanf(v, "%f,%f,%f", &y, &p, &z) != 3) return false;
    // Non-finite numbers are ignored like unparsable ones, without failing the run.
    if (std::isfinite(y) && std::isfinite(p) && std::isfinite(z)) {
        o.viewYaw = y;
        o.viewPitch = p;
        o.viewZoom = z;
        o.viewGiven = true;
    }
    return true;
}

bool setSettingsTab(LaunchOptions& o, const char* v) {
    for (const auto& [name, index] : kSettingsTabs) {
        if (name != v) continue;
        o.settingsTab = index;
        o.openSettings = true;
        return true;
    }
    return false;
}

bool setBudget(LaunchOptions& o, const char* v) {
    if (float ms = 0; finiteAtof(v, ms)) o.budgetMs = ms;
    return true;
}

bool setWledMode(LaunchOptions& o, const char* v) {
    if (const int32_t n = clampedAtol(v); n >= 0) o.wledMode = std::min(n, 2);
    return true;
}

bool setWledEffect(LaunchOptions& o, const char* v) {
    if (const int32_t n = clampedAtol(v); n >= 0) o.wledEffect = std::min(n, 8);
    return true;
}

bool setExportFormat(LaunchOptions& o, const char* v) {
    const std::string_view name = v;
    o.exportFormat = name == "portrait" ? 1 : name == "landscape" ? 2 : 0;
    return true;
}

// ---- the table ----

enum class Takes {
    Nothing,        // a flag
    Value,          // the next argument; a missing one fails the parse
    OptionalValue,  // the next argument; a missing one is ignored
};

struct CommandLineOption {
    std::string_view name;                       // compared whole and case-sensitively
    std::string_view valueWord;                  // shown after the name in the usage text
    Takes takes;                                 // whether a value follows the name
    bool (*apply)(LaunchOptions&, const char*);  // value is null for flags; false fails the parse
    std::string_view help;                       // the usage line; empty: not listed on its own
    std::string_view helpMore = {};              // a continuation line of the usage text
};

// clang-format off
#define FLAG(option, field, help) \
    CommandLineOption{option, "", Takes::Nothing, [](LaunchOptions& o, const char*) { o.field = true; return true; }, help}
#define TEXT(option, word, field, help) \
    CommandLineOption{option, word, Takes::Value, [](LaunchOptions& o, const char* v) { o.field = v; return true; }, help}
#define LIST(option, word, field, help) \
    CommandLineOption{option, word, Takes::Value, [](LaunchOptions& o, const char* v) { o.field.emplace_back(v); return true; }, help}

// In the order of the usage text; options described with another one follow at the end.
const CommandLineOption kOptions[] = {
    FLAG("--demo", demo, "Demo-Signal statt System-Sound"),
    {"--mode", "N", Takes::Value, setMode,
     "Modus 0-11: Neon-Spektrum, Lumo, Welle, Horizont, Tunnel, Galaxie, Nebel,",
     "Strömung, Feuerwerk, Attraktor, Pulsar, Voxel-Flug"},
    {"--settings", "TAB", Takes::Value, setSettingsTab,
     "Einstellungen öffnen (look|overlays|playback|audio|extras|light|remote|system|info|coffee)"},
    {"--lang", "de|en", Takes::Value, setLanguage, "Sprache erzwingen"},
    {"--size", "BxH", Takes::Value, setSize, "Fenstergröße, z. B. 1280x720"},
    FLAG("--fresh", fresh, "Standard-Einstellungen, nichts speichern"),
    {"--frames", "N", Takes::Value, [](LaunchOptions& o, const char* v) { o.frames = clampedAtol(v); return true; },
     "Nach N Frames beenden"},
    TEXT("--screenshot", "DATEI", screenshotPath, "Mit --frames: letztes Bild als PNG speichern"),
    FLAG("--clean", clean, "Screenshot nur der Visualisierung, ohne Oberfläche"),
    LIST("--play", "PFAD", playPaths, "Datei oder Ordner abspielen (mehrfach möglich)"),
    TEXT("--radio", "URL", radioUrl, "Internetradio abspielen"),
    {"--library", "TAB", Takes::Value, setLibrary, "Musik öffnen (playlist|radio|full = große Bibliothek)"},
    LIST("--music-folder", "DIR", musicFolders, "Musikordner zur Bibliothek hinzufügen"),
    TEXT("--edit-tags", "DATEI", editTagsPath, "Tag-Editor für eine Datei öffnen"),
    TEXT("--album-lookup", "DIR", albumLookupPath, "Album-Modus für die Dateien eines Ordners öffnen"),
    FLAG("--menu", menu, "Visualisierungs-Menü öffnen"),
    FLAG("--hud", hud, "Messwerte-Panel zeigen"),
    TEXT("--cover", "BILD", coverPath, "Cover-Übergang mit einem Bild testen (JPEG/PNG)"),
    {"--export-video", "DATEI", Takes::Value,
     [](LaunchOptions& o, const char* v) { o.exportVideoPath = v; return true; },
     "Titel als Video exportieren (Videos/Pulsoria) und beenden;",
     "mit --export-format square|portrait|landscape, --export-fps 30|60"},
    {"--density", "D", Takes::Value, setDensity, "Partikel-Dichte 0..1"},
    {"--view", "Y,P,Z", Takes::Value, setView, "Ansicht vorgeben: Drehung, Neigung (Bogenmaß), Zoom"},
    FLAG("--splash", splash, "Startbildschirm auch mit --frames/--screenshot zeigen"),
    FLAG("--gl41", gl41, "Wie mit OpenGL 4.1 laufen (ohne Compute, wie auf dem Mac)"),
    FLAG("--voice-demo", voiceDemo, "Simulierte Stimme: zeigt die Stimm-Ebene ohne Mikrofon"),
    FLAG("--mono", mono, "Stereo aus (beide Seiten zeigen das Mono-Signal)"),
    FLAG("--karaoke", karaoke, "Karaoke-Modus einschalten"),
    FLAG("--director", director, "Automatischen Wechsel mit Regie einschalten"),
    FLAG("--benchmark", benchmark, "GPU-Zeit jedes Modus messen (mit --size), Tabelle ausgeben und beenden"),
    {"--budget", "MS", Takes::OptionalValue, setBudget,
     "Frame-Budget der automatischen Auflösung vorgeben (langsame GPU nachstellen)"},
    {"--wled", "HOST", Takes::OptionalValue, [](LaunchOptions& o, const char* v) { o.wledHost = v; return true; },
     "Raumlicht mit diesem WLED, auch mit --fresh (--wled-mode N, --wled-effect N)"},
    FLAG("--minimized", minimized, "Minimiert starten (für den Autostart)"),
    FLAG("--after-update", afterUpdate, "Neustart nach einem Update (wartet auf die alte Instanz)"),

    {"--export-format", "NAME", Takes::Value, setExportFormat, ""},
    {"--export-fps", "N", Takes::Value,
     [](LaunchOptions& o, const char* v) { o.exportFps = clampedAtol(v) < 45 ? 30 : 60; return true; }, ""},
    {"--wled-mode", "N", Takes::OptionalValue, setWledMode, ""},
    {"--wled-effect", "N", Takes::OptionalValue, setWledEffect, ""},
    {"--version", "", Takes::Nothing, [](LaunchOptions& o, const char*) { o.version = true; return true; }, ""},
    {"--help", "", Takes::Nothing, [](LaunchOptions&, const char*) { return false; }, ""},
    {"-h", "", Takes::Nothing, [](LaunchOptions&, const char*) { return false; }, ""},
};

#undef FLAG
#undef TEXT
#undef LIST
// clang-format on

const CommandLineOption* findOption(std::string_view name) {
    for (const CommandLineOption& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, LaunchOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const CommandLineOption* option = findOption(argv[i]);
        if (!option) {
            // A bare path, as the desktop entry passes the files it opens, is played like --play;
            // anything else that is no option fails.
            if (argv[i][0] == '\0' || argv[i][0] == '-') return false;
            options.openedPaths.emplace_back(argv[i]);
            continue;
        }
        const char* value = nullptr;
        if (option->takes != Takes::Nothing) {
            if (i + 1 < argc)
                value = argv[++i];
            else if (option->takes == Takes::Value)
                return false;
            else
                continue;  // a missing optional value is ignored
        }
        if (!option->apply(options, value)) return false;
    }
    return true;
}

std::string usageText() {
    // Two spaces, the option and its value word in a 21-character column (at least one space
    // after it), the description; continuation lines start at column 23.
    std::string text = "Pulsoria " PULSORIA_VERSION "\n";
    for (const CommandLineOption& option : kOptions) {
        if (option.help.empty()) continue;
        std::string head(option.name);
        if (!option.valueWord.empty()) head.append(" ").append(option.valueWord);
        head.resize(std::max<size_t>(head.size() + 1, 21), ' ');
        text.append("  ").append(head).append(option.help).append("\n");
        if (!option.helpMore.empty()) text.append(23, ' ').append(option.helpMore).append("\n");
    }
    return text;
}
