// App start-up in its fixed order, the feature data folder, shutdown, and the teardown order in
// which threads stop before GL objects and GL objects go before their context.
#include <algorithm>

// OpenGL comes from glad (through the renderer); GLFW must not pull in the system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <stdlib.h>

#include "app/App.h"
#include "app/FatalError.h"
#include "net/Http.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TerminationSignal.h"
#include "platform/UserLanguage.h"
#include "remote/RemoteControl.h"
#include "ui/Language.h"

App::App(LaunchOptions options, InstanceLock* instance)
    : options_(std::move(options)), instance_(instance), clockOrigin_(std::chrono::steady_clock::now()) {}

App::~App() {
    screenshotWriter_.wait();  // the PNG writer finishes before anything else goes
    // Producers and players stop first, in reverse order of creation.
    audioSource_.reset();
    microphone_.close();
    remote_.reset();  // joins the server thread, which reads the library through media_
    media_.reset();   // stops playback, saves the queue (when persisting), joins its threads
    light_.reset();   // waits for a running device request, at most its time-out
    // Cancels a check or install (within 0.5 s) and joins its worker.
    updater_.reset();
    // Programs, textures and buffers are deleted while their context is current.
    if (window_) glfwMakeContextCurrent(window_);
    videoExport_.reset();  // closes its encoder and removes an unfinished file
    ui_.reset();
    renderer_.reset();
    if (window_) glfwDestroyWindow(window_);
    if (glfwStarted_) glfwTerminate();
    if (httpStarted_) http::shutdown();  // after every worker that could use it
    if (freshDirCreated_) {
        std::error_code ec;
        std::filesystem::remove_all(featureDataDir_, ec);
    }
}

int App::run() {
    if (!startUp()) {
        logInfo("Pulsoria beendet");
        return 1;
    }
    while (!glfwWindowShouldClose(window_)) runFrame();
    shutDown();
    return exitCode_ != 0 ? exitCode_ : (automationFailed_ ? 1 : 0);
}

// =====================================================================================
// Start-up
// =====================================================================================

bool App::startUp() {
    installTerminationHandler();

    // The data folder and the log. The log file belongs to the instance that owns the folder: a
    // run beside it logs to standard error only, so the open instance's log stays whole.
    const std::filesystem::path data = dataDir();
    if (instance_) openLogFile(data / "pulsoria.log");
    logInfo("Pulsoria {} startet{}", PULSORIA_VERSION, isPortable() ? " (portabel)" : "");
    if (!instance_)
        logInfo("Eine andere Instanz läuft: Einstellungen, Warteschlange und Bibliothek bleiben unverändert");
    persistData_ = instance_ && !options_.fresh;

    // Settings, then the command line over them; the snapshot is what was loaded.
    settingsPath_ = data / "settings.ini";
    if (!options_.fresh) settings_ = loadSettings(settingsPath_);
    applyCommandLineToSettings();
    savedSettings_ = settings_;

    const bool english = settings_.language == 2 || (settings_.language == 0 && !userPrefersGerman());
    setEnglishInterface(english);

    // The network library starts before any worker could use it.
    if (const std::string error = http::initialize(); !error.empty()) logWarn("Netzwerk: {}", error);
    httpStarted_ = true;

    if (!glfwInit()) {
        showFatalError("GLFW konnte nicht initialisiert werden.");
        return false;
    }
    glfwStarted_ = true;
    if (!createWindow()) {
        showFatalError(tr("Pulsoria braucht eine Grafikkarte mit OpenGL 4.1. Bitte den Grafiktreiber aktualisieren."));
        return false;
    }

    renderer_ = std::make_unique<Renderer>();
    if (const std::string error = renderer_->init(computeShaders_); !error.empty()) {
        showFatalError(tr("Die Shader konnten nicht erstellt werden. Details stehen in pulsoria.log."));
        return false;
    }

    float scaleX = 1, scaleY = 1;
    glfwGetWindowContentScale(window_, &scaleX, &scaleY);
    ui_ = std::make_unique<Ui>();
    if (!ui_->init(window_, scaleX)) {
        ui_.reset();
        showFatalError("ImGui konnte nicht initialisiert werden.");
        return false;
    }
    settingsWindowOpen_ = options_.openSettings;
    if (options_.openSettings) ui_->openSettings(options_.settingsTab);
    if (options_.libraryStationView > 0)
        ui_->openStationManager(options_.libraryStationView == 2);
    else if (options_.openLibrary)
        ui_->openMusicPanel(options_.libraryRadioTab);

    startUpdater();
    if (options_.afterUpdate) {
        std::string text(tr("Pulsoria wurde auf Version %s aktualisiert."));
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, PULSORIA_VERSION);
        showToast(std::move(text));
    }

    prepareFeatureDataFolder(data);
    media_ = std::make_unique<MediaController>(featureDataDir_, persistData_);
    createRemote();
    light_ = std::make_unique<light::RoomLight>();
    applyStartOptions();
    updateAudioSource();

    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    if (settings_.fullscreen && !options_.fresh) toggleFullscreen();
    if (options_.minimized) glfwIconifyWindow(window_);

    // The benchmark measures the GPU without waiting for the display.
    if (options_.benchmark) glfwSwapInterval(0);
    startTime_ = monotonicSeconds();
    previousFrameStart_ = startTime_;
    lastActivity_ = startTime_;
    lastAutosave_ = startTime_;
    return true;
}

void App::applyCommandLineToSettings() {
    if (options_.demo) settings_.audio_source = 1;
    if (options_.mode >= 0) settings_.mode = std::min(options_.mode, 51);
    if (options_.languageForced) settings_.language = options_.language;
    if (!options_.wledHost.empty()) {
        settings_.light_wled = true;
        settings_.wled_host = options_.wledHost;
        settings_.wled_leds = std::max(settings_.wled_leds, 1);
    }
    if (options_.wledMode >= 0) settings_.wled_mode = std::min(options_.wledMode, 2);
    if (options_.wledEffect >= 0) settings_.wled_effect = std::min(options_.wledEffect, 8);
}

// With --fresh the features get a throw-away folder unique to this process, so two capture runs
// at once never wipe each other's data; otherwise the data folder itself.
void App::prepareFeatureDataFolder(const std::filesystem::path& dataFolder) {
    featureDataDir_ = dataFolder;
    if (!options_.fresh) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "Pulsoria-fresh-XXXXXX").string();
    if (::mkdtemp(pattern.data())) {
        featureDataDir_ = pattern;
        freshDirCreated_ = true;
    } else {
        logWarn("Temporärer Datenordner nicht anlegbar");  // nothing is saved in a fresh run anyway
    }
}

void App::applyStartOptions() {
    if (options_.hud) settings_.show_hud = true;
    if (options_.menu) ui_->openModeMenu();
    if (options_.mono) settings_.stereo = false;
    if (options_.karaoke) settings_.karaoke = true;
    if (options_.director) {
        settings_.auto_cycle = true;
        settings_.director = true;
    }
    if (options_.density >= 0) settings_.particle_density = std::min(options_.density, 1.0f);
    for (const std::string& folder : options_.musicFolders) media_->addMusicFolder(folder);
    if (!options_.playPaths.empty()) {
        std::vector<std::filesystem::path> paths(options_.playPaths.begin(), options_.playPaths.end());
        bool station = false;
        if (openPaths(paths, station) == 0 && !station) logWarn("--play: keine abspielbaren Dateien gefunden");
    }
    // Files opened from the desktop are reported like a drop on the window (in the first frame).
    droppedPaths_.insert(droppedPaths_.end(), options_.openedPaths.begin(), options_.openedPaths.end());
    if (!options_.radioUrl.empty()) media_->playRadio(options_.radioUrl, options_.radioUrl);
    // The view given on the command line belongs to the mode that is current at start.
    viewMode_ = settings_.mode;
    if (options_.viewGiven) applyViewOption(view_, options_.viewYaw, options_.viewPitch, options_.viewZoom);
    // With --mode the walk measures that one mode only (for work on a single mode's cost).
    if (options_.benchmark)
        for (const ModeInfo& mode : modeTable())
            if (isModeBuilt(mode.id) && (options_.mode < 0 || options_.mode == mode.id))
                benchmarkTimings_.push_back({mode.id, mode.name, {}});
}

// =====================================================================================
// Shutdown
// =====================================================================================

void App::shutDown() {
    // Quitting mid-export leaves no file behind.
    if (videoExport_) cancelVideoExport();
    if (persistData_) {
        if (fullscreen_) {
            settings_.window_x = windowedX_;
            settings_.window_y = windowedY_;
            settings_.window_width = windowedWidth_;
            settings_.window_height = windowedHeight_;
        } else {
            glfwGetWindowPos(window_, &settings_.window_x, &settings_.window_y);
            glfwGetWindowSize(window_, &settings_.window_width, &settings_.window_height);
        }
        clampSettings(settings_);
        if (saveSettings(settings_, settingsPath_)) savedSettings_ = settings_;
    }
    logInfo("Pulsoria beendet");
}
