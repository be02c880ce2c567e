// Command-line parsing: every option compared whole and case-sensitively, values consumed from
// the next argument, out-of-range numbers clamped rather than rejected.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>

#include "app/LaunchOptions.h"

std::string_view usageText() {
    return "Pulsoria 1.6.2\n"
           "  --demo               Demo-Signal statt System-Sound\n"
           "  --mode N             Modus 0-11: Neon-Spektrum, Lumo, Welle, Horizont, Tunnel, Galaxie, Nebel,\n"
           "                       Strömung, Feuerwerk, Attraktor, Pulsar, Voxel-Flug\n"
           "  --settings TAB       Einstellungen öffnen "
           "(look|overlays|playback|audio|extras|light|remote|system|info|coffee)\n"
           "  --lang de|en         Sprache erzwingen\n"
           "  --size BxH           Fenstergröße, z. B. 1280x720\n"
           "  --fresh              Standard-Einstellungen, nichts speichern\n"
           "  --frames N           Nach N Frames beenden\n"
           "  --screenshot DATEI   Mit --frames: letztes Bild als PNG speichern\n"
           "  --clean              Screenshot nur der Visualisierung, ohne Oberfläche\n"
           "  --play PFAD          Datei oder Ordner abspielen (mehrfach möglich)\n"
           "  --radio URL          Internetradio abspielen\n"
           "  --library TAB        Musik öffnen (playlist|radio|full = große Bibliothek)\n"
           "  --music-folder DIR   Musikordner zur Bibliothek hinzufügen\n"
           "  --edit-tags DATEI    Tag-Editor für eine Datei öffnen\n"
           "  --album-lookup DIR   Album-Modus für die Dateien eines Ordners öffnen\n"
           "  --menu               Visualisierungs-Menü öffnen\n"
           "  --hud                Messwerte-Panel zeigen\n"
           "  --cover BILD         Cover-Übergang mit einem Bild testen (JPEG/PNG)\n"
           "  --export-video DATEI Titel als Video exportieren (Videos/Pulsoria) und beenden;\n"
           "                       mit --export-format square|portrait|landscape, --export-fps 30|60\n"
           "  --density D          Partikel-Dichte 0..1\n"
           "  --view Y,P,Z         Ansicht vorgeben: Drehung, Neigung (Bogenmaß), Zoom\n"
           "  --splash             Startbildschirm auch mit --frames/--screenshot zeigen\n"
           "  --gl41               Wie mit OpenGL 4.1 laufen (ohne Compute, wie auf dem Mac)\n"
           "  --voice-demo         Simulierte Stimme: zeigt die Stimm-Ebene ohne Mikrofon\n"
           "  --mono               Stereo aus (beide Seiten zeigen das Mono-Signal)\n"
           "  --karaoke            Karaoke-Modus einschalten\n"
           "  --director           Automatischen Wechsel mit Regie einschalten\n"
           "  --benchmark          GPU-Zeit jedes Modus messen (mit --size), Tabelle ausgeben und beenden\n"
           "  --budget MS          Frame-Budget der automatischen Auflösung vorgeben (langsame GPU nachstellen)\n"
           "  --wled HOST          Raumlicht mit diesem WLED, auch mit --fresh (--wled-mode N, --wled-effect N)\n"
           "  --minimized          Minimiert starten (für den Autostart)\n"
           "  --after-update       Neustart nach einem Update (wartet auf die alte Instanz)\n";
}

namespace {

// C `atof` semantics, but a non-finite result counts as "not a number" (nullopt-like false).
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

const std::map<std::string_view, int32_t>& settingsTabs() {
    static const std::map<std::string_view, int32_t> tabs = {
        {"look", 0},  {"overlays", 1}, {"playback", 2}, {"audio", 3},     {"extras", 4}, {"light", 5},
        {"remote", 6}, {"system", 7},  {"behaviour", 7}, {"info", 8},     {"coffee", 9}};
    return tabs;
}

bool isLibraryView(std::string_view value) {
    for (std::string_view view : {"full", "albums", "artists", "genres", "incomplete", "queue", "stations", "radiosearch"})
        if (value == view) return true;
    return false;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, LaunchOptions& o) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Options whose value is required: a missing value fails the parse.
        auto take = [&](const char*& out) {
            if (!value) return false;
            out = value;
            ++i;
            return true;
        };
        // Options whose missing value is ignored.
        auto takeOptional = [&](const char*& out) {
            out = value;
            if (value) ++i;
            return value != nullptr;
        };
        const char* v = nullptr;

        if (arg == "--help" || arg == "-h") return false;
        if (arg == "--demo") o.demo = true;
        else if (arg == "--fresh") o.fresh = true;
        else if (arg == "--menu") o.menu = true;
        else if (arg == "--hud") o.hud = true;
        else if (arg == "--splash") o.splash = true;
        else if (arg == "--gl41") o.gl41 = true;
        else if (arg == "--mono") o.mono = true;
        else if (arg == "--voice-demo") o.voiceDemo = true;
        else if (arg == "--director") o.director = true;
        else if (arg == "--karaoke") o.karaoke = true;
        else if (arg == "--clean") o.clean = true;
        else if (arg == "--benchmark") o.benchmark = true;
        else if (arg == "--minimized") o.minimized = true;
        else if (arg == "--after-update") o.afterUpdate = true;
        else if (arg == "--mode") {
            if (!take(v)) return false;
            const int32_t n = clampedAtol(v);
            if (n >= 0) o.mode = std::min(n, 51);
        } else if (arg == "--frames") {
            if (!take(v)) return false;
            o.frames = clampedAtol(v);
        } else if (arg == "--screenshot") {
            if (!take(v)) return false;
            o.screenshotPath = v;
        } else if (arg == "--size") {
            if (!take(v)) return false;
            int w = 0, h = 0;
            if (std::sscanf(v, "%dx%d", &w, &h) != 2) return false;
            if (w >= 1) o.width = w;
            if (h >= 1) o.height = h;
        } else if (arg == "--lang") {
            if (!take(v)) return false;
            if (std::strcmp(v, "de") == 0) o.language = 1;
            else if (std::strcmp(v, "en") == 0) o.language = 2;
            else return false;
            o.languageForced = true;
        } else if (arg == "--play") {
            if (!take(v)) return false;
            o.playPaths.emplace_back(v);
        } else if (arg == "--radio") {
            if (!take(v)) return false;
            o.radioUrl = v;
        } else if (arg == "--library") {
            if (!take(v)) return false;
            const std::string_view tab = v;
            if (tab == "playlist" || tab == "radio") {
                o.openLibrary = true;
                o.libraryRadioTab = tab == "radio";
            } else if (isLibraryView(tab)) {
                o.libraryView = tab;
            } else {
                return false;
            }
        } else if (arg == "--density") {
            if (!take(v)) return false;
            float d = 0;
            if (finiteAtof(v, d) && d >= 0) o.density = std::min(d, 1.0f);
        } else if (arg == "--view") {
            if (!take(v)) return false;
            float y = 0, p = 0, z = 0;
            if (std::sscanf(v, "%f,%f,%f", &y, &p, &z) != 3) return false;
            // Non-finite numbers are ignored like unparsable ones, without failing the run.
            if (std::isfinite(y) && std::isfinite(p) && std::isfinite(z)) {
                o.viewYaw = y;
                o.viewPitch = p;
                o.viewZoom = z;
                o.viewGiven = true;
            }
        } else if (arg == "--music-folder") {
            if (!take(v)) return false;
            o.musicFolders.emplace_back(v);
        } else if (arg == "--edit-tags") {
            if (!take(v)) return false;
            o.editTagsPath = v;
        } else if (arg == "--export-fps") {
            if (!take(v)) return false;
            o.exportFps = clampedAtol(v) < 45 ? 30 : 60;
        } else if (arg == "--cover") {
            if (!take(v)) return false;
            o.coverPath = v;
        } else if (arg == "--album-lookup") {
            if (!take(v)) return false;
            o.albumLookupPath = v;
        } else if (arg == "--budget") {
            float ms = 0;
            if (takeOptional(v) && finiteAtof(v, ms)) o.budgetMs = ms;
        } else if (arg == "--wled") {
            if (takeOptional(v)) o.wledHost = v;
        } else if (arg == "--wled-mode") {
            if (takeOptional(v)) {
                const int32_t n = clampedAtol(v);
                if (n >= 0) o.wledMode = std::min(n, 2);
            }
        } else if (arg == "--wled-effect") {
            if (takeOptional(v)) {
                const int32_t n = clampedAtol(v);
                if (n >= 0) o.wledEffect = std::min(n, 8);
            }
        } else if (arg == "--settings") {
            if (!take(v)) return false;
            auto it = settingsTabs().find(v);
            if (it == settingsTabs().end()) return false;
            o.settingsTab = it->second;
            o.openSettings = true;
        } else if (arg == "--export-video") {
            if (!take(v)) return false;
            o.exportVideoPath = v;
        } else if (arg == "--export-format") {
            if (!take(v)) return false;
            const std::string_view name = v;
            o.exportFormat = name == "portrait" ? 1 : name == "landscape" ? 2 : 0;
        } else {
            return false;  // unknown option or a bare path
        }
    }
    return true;
}
