// The parsed command line: what this run was asked to do, moved into App at start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct LaunchOptions {
    bool demo = false;                      // --demo: demo signal instead of system sound
    bool fresh = false;                     // --fresh: defaults, nothing loaded or saved, throw-away data folder
    int32_t mode = -1;                      // --mode N, -1 = not given, else 0..51
    int32_t settingsTab = 0;                // --settings TAB: page index 0..9
    bool openSettings = false;              // --settings given
    int32_t language = 0;                   // --lang: 1 German, 2 English, 0 not given
    bool languageForced = false;            // --lang given
    std::filesystem::path screenshotPath;   // --screenshot FILE: with --frames, the last frame as PNG
    int32_t frames = 0;                     // --frames N: quit after N frames (0 = run until closed)
    bool benchmark = false;                 // --benchmark: GPU time of every mode, table, quit
    bool clean = false;                     // --clean: screenshots without the interface
    float budgetMs = 0;                     // --budget MS: frame budget of the automatic resolution
    std::string wledHost;                   // --wled HOST
    int32_t wledMode = -1;                  // --wled-mode N, -1 = not given
    int32_t wledEffect = -1;                // --wled-effect N, -1 = not given
    int32_t width = 0, height = 0;          // --size BxH; a dimension < 1 keeps the stored one
    std::vector<std::string> playPaths;     // --play PATH (repeatable)
    std::vector<std::string> openedPaths;   // bare paths, as a file manager passes them: played like --play
    std::string radioUrl;                   // --radio URL
    bool libraryRadioTab = false;           // --library radio
    int libraryStationView = 0;             // --library stations (1) or station-editor (2)
    bool openLibrary = false;               // --library playlist|radio: the music panel
    std::string libraryView;                // --library full|albums|...: the large library window
    std::vector<std::string> musicFolders;  // --music-folder DIR (repeatable)
    bool minimized = false;                 // --minimized
    bool afterUpdate = false;               // --after-update: wait for the old instance
    bool menu = false;                      // --menu: open the mode menu
    bool hud = false;                       // --hud: measurement panel on
    float density = -1.0f;                  // --density D, negative = not given
    float viewYaw = 0, viewPitch = 0, viewZoom = 0;  // --view Y,P,Z
    bool viewGiven = false;
    std::filesystem::path coverPath;        // --cover IMG
    std::filesystem::path exportVideoPath;  // --export-video FILE
    int32_t exportFormat = 0;               // 0 square, 1 portrait, 2 landscape
    int32_t exportFps = 30;                 // 30 or 60
    std::filesystem::path editTagsPath;     // --edit-tags FILE
    std::filesystem::path albumLookupPath;  // --album-lookup DIR
    bool splash = false, voiceDemo = false, mono = false, karaoke = false, director = false, gl41 = false;
    bool version = false;  // --version: print "Pulsoria <version>" and exit 0

    // Automation runs (frames, screenshot or export) skip the splash, the update check and the
    // saved window position effects.
    bool isAutomationRun() const { return frames > 0 || !screenshotPath.empty() || !exportVideoPath.empty(); }
    // Capture and export runs may run beside an open instance: they neither wait for it nor
    // activate it, and take the instance lock only when it is free.
    bool skipsSingleInstance() const { return frames > 0 || !exportVideoPath.empty(); }
    // A --frames run that asked for a window of the interface shows it without any mouse move.
    bool asksForInterfaceWindow() const {
        return menu || hud || openSettings || openLibrary || !libraryView.empty() || !editTagsPath.empty() ||
               !albumLookupPath.empty();
    }
};

// Fills `options` from argv; false means: print usageText() and exit with code 2.
bool parseCommandLine(int argc, const char* const* argv, LaunchOptions& options);

// The German usage text, exactly as printed (ends with a line feed).
std::string usageText();
