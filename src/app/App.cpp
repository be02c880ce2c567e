// App: start-up order, the frame loop and shutdown. Window handling lives in AppWindow.cpp.
#include "app/App.h"

#include <glad/gl.h>
#include <GLFW/glfw3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <ctime>

#include "app/FatalError.h"
#include "app/FramePacing.h"
#include "app/ScreenshotName.h"
#include "audio/Sources.h"
#include "net/Http.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PngFile.h"
#include "platform/PreciseSleep.h"
#include "platform/TerminationSignal.h"
#include "platform/UserLanguage.h"
#include "ui/Language.h"

namespace {
constexpr const char* kVersion = "1.6.2";
constexpr float kToastSeconds = 3.0f;
constexpr double kAutosaveInterval = 60.0;
}  // namespace

App::App(LaunchOptions options, InstanceLock* instance)
    : options_(std::move(options)), instance_(instance), clockOrigin_(std::chrono::steady_clock::now()) {}

App::~App() {
    screenshotWriter_.wait();  // the PNG writer finishes before anything else goes
    ui_.reset();
    if (window_) glfwDestroyWindow(window_);
    if (glfwStarted_) glfwTerminate();
    media_.reset();  // stops playback, saves the queue, joins its threads
    audioSource_.reset();
    if (httpStarted_) http::shutdown();  // after every worker that could use it
    if (freshDirCreated_) {
        std::error_code ec;
        std::filesystem::remove_all(featureDataDir_, ec);
    }
}

double App::monotonicSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - clockOrigin_).count();
}

void App::showToast(std::string text) {
    if (ui_) ui_->showToast(text);  // the interface draws toasts on its bottom line
    toast_ = std::move(text);
    toastSeconds_ = kToastSeconds;
}

// =====================================================================================
// Start-up
// =====================================================================================

int App::run() {
    if (!startUp()) {
        logInfo("Pulsoria beendet");
        return 1;
    }
    while (!glfwWindowShouldClose(window_)) runFrame();
    shutDown();
    return exitCode_ != 0 ? exitCode_ : (automationFailed_ ? 1 : 0);
}

bool App::startUp() {
    installTerminationHandler();

    // 1. Data folder and log.
    const std::filesystem::path data = dataDir();
    openLogFile(data / "pulsoria.log");
    logInfo("Pulsoria {} startet{}", kVersion, isPortable() ? " (portabel)" : "");

    // 2-3. Settings, then the command line over them; the snapshot is what was loaded.
    settingsPath_ = data / "settings.ini";
    if (!options_.fresh) settings_ = loadSettings(settingsPath_);
    applyCommandLineToSettings();
    savedSettings_ = settings_;

    // 4. Interface language.
    const bool english = settings_.language == 2 || (settings_.language == 0 && !userPrefersGerman());
    setEnglishInterface(english);

    // The network library starts before any worker could use it.
    if (const std::string error = http::initialize(); !error.empty()) logWarn("Netzwerk: {}", error);
    httpStarted_ = true;

    // 5-6. GLFW, window and context.
    if (!glfwInit()) {
        showFatalError("GLFW konnte nicht initialisiert werden.");
        return false;
    }
    glfwStarted_ = true;
    if (!createWindow()) {
        showFatalError(tr("Pulsoria braucht eine Grafikkarte mit OpenGL 4.1. Bitte den Grafiktreiber aktualisieren."));
        return false;
    }

    // 7. Renderer.
    renderer_ = std::make_unique<Renderer>();
    if (const std::string error = renderer_->init(computeShaders_); !error.empty()) {
        showFatalError(tr("Die Shader konnten nicht erstellt werden. Details stehen in pulsoria.log."));
        return false;
    }

    // 8. Interface.
    float scaleX = 1, scaleY = 1;
    glfwGetWindowContentScale(window_, &scaleX, &scaleY);
    ui_ = std::make_unique<Ui>();
    if (!ui_->init(window_, scaleX)) {
        ui_.reset();
        showFatalError("ImGui konnte nicht initialisiert werden.");
        return false;
    }

    // 9. --settings TAB
    settingsWindowOpen_ = options_.openSettings;
    if (options_.openSettings) ui_->openSettings(options_.settingsTab);

    // 13. After an update.
    if (options_.afterUpdate) {
        std::string text(tr("Pulsoria wurde auf Version %s aktualisiert."));
        if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, kVersion);
        showToast(std::move(text));
    }

    // 14. Feature data folder: a throw-away folder unique to this process with --fresh, so two
    //     capture runs at once never wipe each other's data.
    if (options_.fresh) {
        std::string pattern = (std::filesystem::temp_directory_path() / "Pulsoria-fresh-XXXXXX").string();
        if (::mkdtemp(pattern.data())) {
            featureDataDir_ = pattern;
            freshDirCreated_ = true;
        } else {
            featureDataDir_ = data;  // nothing is saved in a fresh run anyway
            logWarn("Temporärer Datenordner nicht anlegbar");
        }
    } else {
        featureDataDir_ = data;
    }

    // 15. Player, queue and library on the feature data folder.
    media_ = std::make_unique<MediaController>(featureDataDir_);

    // 16. Remaining options.
    applyStartOptions();

    // 17. The audio source chosen by `audio_source`.
    updateAudioSource();

    // 18. Show the window.
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    if (settings_.fullscreen && !options_.fresh) toggleFullscreen();
    if (options_.minimized) glfwIconifyWindow(window_);

    // 19-20. Timing.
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
        if (media_->addPaths(paths) == 0) logWarn("--play: keine abspielbaren Dateien gefunden");
    }
    if (!options_.radioUrl.empty()) media_->playRadio(options_.radioUrl, options_.radioUrl);
    // The view given on the command line belongs to the mode that is current at start.
    viewMode_ = settings_.mode;
    if (options_.viewGiven) applyViewOption(view_, options_.viewYaw, options_.viewPitch, options_.viewZoom);
    if (options_.benchmark)
        for (const ModeInfo& mode : modeTable())
            if (isModeBuilt(mode.id)) benchmarkTimings_.push_back({mode.id, mode.name, {}});
    // Playback, library, radio, the tag editor and the camera view join here as their features
    // arrive.
}

// =====================================================================================
// The frame
// =====================================================================================

void App::runFrame() {
    if (terminationRequested()) glfwSetWindowShouldClose(window_, GLFW_TRUE);
    if (instance_ && instance_->activationRequested()) bringToFront();

    // Minimised: nothing is analysed or rendered; timers keep running at four ticks a second.
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) {
        runMinimizedTick();
        return;
    }

    const double frameStart = monotonicSeconds();
    glfwPollEvents();
    const double t = frameStart - startTime_;
    const double dt = frameStart - previousFrameStart_;
    previousFrameStart_ = frameStart;
    settings_.usage_seconds += dt;
    if (dt > 0.001) smoothedFps_ += 0.05 * (1.0 / dt - smoothedFps_);
    toastSeconds_ = std::max(0.0f, toastSeconds_ - float(dt));

    if (contentScaleChanged_) {
        contentScaleChanged_ = false;
        float scaleX = 1, scaleY = 1;
        glfwGetWindowContentScale(window_, &scaleX, &scaleY);
        ui_->setScale(std::clamp(scaleX, 0.5f, 4.0f));
    }

    trackInputActivity(frameStart);
    updateResolutionBudget();

    updateAudioSource();
    analyzeAudio(float(dt));
    if (autoModeChange(autoModeChange_, settings_, analysis_.frame(), float(dt), ""))
        logInfo("Automatischer Wechsel zu Modus {} ({}){}", settings_.mode, findMode(settings_.mode).name,
                analysis_.frame().beat ? " auf dem Schlag"
                : (analysis_.frame().drop || analysis_.frame().section.impactNow > 0) ? " auf dem Drop"
                                                                                       : " ohne Schlag");
    updateTimers(t, idleSeconds_ < 0.5);
    followPlayer();

    ui_->beginFrame();
    UiContext context;
    context.settings = &settings_;
    context.framesPerSecond = smoothedFps_;
    context.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    context.fullscreen = fullscreen_;
    context.time = t;
    context.idleSeconds = idleSeconds_;
    context.analysis = &analysis_.frame();
    context.sourceState = audioSource_->state.load();
    context.sourceName = audioSource_->name();
    context.sourceStereo = audioSource_->stereo.load();
    context.director = &autoModeChange_.director;
    context.gpuMs = renderer_->lastGpuMs();
    context.viewChanged = viewIsModified(view_);
    context.showSplash = options_.splash || (settings_.show_splash && !options_.isAutomationRun());
    context.portable = isPortable();
    context.dataFolder = settingsPath_.parent_path();
    context.renderScale = settings_.render_scale;
    const UiRequests requests = ui_->draw(context);
    settingsWindowOpen_ = ui_->windows().settings;
    handleRequests(requests);

    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window_, &fbWidth, &fbHeight);
    if (options_.benchmark && !runBenchmarkStep()) {  // past the last mode: print and close
        finishBenchmark(fbWidth, fbHeight);
        return;
    }
    updateViewFromMouse(float(dt));
    renderScene(fbWidth, fbHeight, t, float(dt));

    if (requests.takeScreenshot) takeScreenshot(fbWidth, fbHeight);

    // A clean capture is read before the interface is drawn over the picture.
    const bool lastFrame = options_.frames > 0 && frameCounter_ + 1 >= options_.frames;
    if (lastFrame && options_.clean && !options_.screenshotPath.empty()) {
        cleanCapture_ = readFramebufferRgba(fbWidth, fbHeight);
        cleanCaptureTaken_ = true;
    }

    ui_->render();
    ++frameCounter_;
    finishAutomationFrame(fbWidth, fbHeight);
    glfwSwapBuffers(window_);
    autosave(monotonicSeconds());
    paceFrame(frameStart);
}

void App::runMinimizedTick() {
    glfwWaitEventsTimeout(0.25);
    updateTimers(monotonicSeconds() - startTime_, false);
    // Keep the frame clock from counting the minimised time as one long frame.
    previousFrameStart_ = monotonicSeconds();
}

void App::trackInputActivity(double now) {
    const bool focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    const bool hovered = glfwGetWindowAttrib(window_, GLFW_HOVERED) != 0;
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    bool active = false;
    if ((x != lastCursorX_ || y != lastCursorY_) && (focused || hovered) && lastCursorX_ >= 0) active = true;
    lastCursorX_ = x;
    lastCursorY_ = y;
    if (focused) {
        for (int button = GLFW_MOUSE_BUTTON_1; button <= GLFW_MOUSE_BUTTON_5; ++button)
            if (glfwGetMouseButton(window_, button) == GLFW_PRESS) active = true;
        if (scrollAccumulated_ != 0) active = true;
    }
    scrollAccumulated_ = 0;
    if (active) lastActivity_ = now;
    // A capture run that asked for a window of the interface shows it without any mouse move.
    idleSeconds_ = options_.frames > 0 && options_.asksForInterfaceWindow() ? 0.0 : now - lastActivity_;
}

void App::updateAudioSource() {
    if (audioSource_ && settings_.audio_source == audioSourceSetting_) return;
    audioSource_.reset();  // stops and joins the old producer first
    audioSourceSetting_ = settings_.audio_source;
    audioSource_ = makeAudioSource(audioSourceSetting_);
}

void App::analyzeAudio(float dt) {
    AnalysisSettings config;
    config.bandCount = settings_.band_count;
    config.sensitivityDb = settings_.sensitivity_db;
    config.smoothing = settings_.smoothing;
    config.autoGain = settings_.auto_gain;
    config.stereo = settings_.stereo;
    // The player's own ring stands in when the capture hears nothing of it.
    AudioSource& playerRing = media_->playerRing();
    const AnalysisInput input =
        chooseAnalysisInput(settings_.audio_source, media_->isPlaying(), audioSource_->state.load() == kSourceRunning,
                            peakLevel(*audioSource_), peakLevel(playerRing));
    analysis_.run(input == AnalysisInput::PlayerRing ? playerRing : *audioSource_, config, dt);
}

void App::updateTimers(double /*t*/, bool /*userActive*/) {
    media_->update(settings_);
    // The remote commands, sleep timer, alarm and output volume join here with their features.
}

void App::followPlayer() {
    // A new track by the Auto-DJ changes the picture with it.
    if (media_->takeTrackChanged() && settings_.transition == 2 && settings_.transition_visual)
        settings_.mode = modeForTrackChange(autoModeChange_, settings_);  // restarts the automatic timer
    // Music from the player replaces the demo signal once.
    if (media_->takePlaybackStarted() && settings_.audio_source == 1) {
        settings_.audio_source = 0;
        showToast(std::string(tr("Die Visualisierung folgt jetzt dem System-Sound.")));
    }
}

void App::handleRequests(const UiRequests& requests) {
    if (requests.toggleFullscreen) toggleFullscreen();
    if (requests.resetView) resetViewRequested_ = true;
    // Player keys.
    if (requests.togglePlayPause) media_->playPause();
    if (requests.trackStep > 0) media_->next();
    if (requests.trackStep < 0) media_->previous();
    if (requests.seekSeconds != 0 && media_->player().duration() > 0)
        media_->seek(std::clamp(media_->player().position() + requests.seekSeconds, 0.0, media_->player().duration()));
    applyWindowFlags();
    handleDroppedPaths();
}

void App::handleDroppedPaths() {
    if (droppedPaths_.empty()) return;
    std::vector<std::filesystem::path> paths(droppedPaths_.begin(), droppedPaths_.end());
    droppedPaths_.clear();
    const size_t added = media_->addPaths(paths);
    if (added > 0) showToast(std::to_string(added) + " " + std::string(tr("Titel hinzugefügt")));
    else showToast(std::string(tr("Keine unterstützten Audiodateien gefunden (MP3, FLAC, WAV)")));
}

void App::renderScene(int fbWidth, int fbHeight, double t, float dt) {
    FrameInput input;
    input.analysis = &analysis_.frame();
    input.left = analysis_.left();
    input.right = analysis_.right();
    input.view = view_;
    input.settings = &settings_;
    input.time = t;
    input.dt = dt;
    renderer_->setFrameBudgetMs(resolutionBudgetMs_);
    renderer_->renderFrame(input, fbWidth, fbHeight);
}

void App::updateViewFromMouse(float dt) {
    ViewInput in;
    in.modeChanged = settings_.mode != viewMode_;
    viewMode_ = settings_.mode;
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    const bool overPicture = !ui_->wantsMouse() && glfwGetWindowAttrib(window_, GLFW_HOVERED);
    in.dragging = overPicture && glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
    if (in.dragging && viewDragX_ >= 0) {
        in.dragDx = float(x - viewDragX_);
        in.dragDy = float(y - viewDragY_);
    }
    viewDragX_ = in.dragging ? x : -1;
    viewDragY_ = y;
    in.wheelSteps = overPicture ? float(wheelSteps_) : 0.0f;
    in.reset = resetViewRequested_ || (overPicture && glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS);
    resetViewRequested_ = false;
    in.uiScale = ui_->scale();
    wheelSteps_ = 0;
    updateView(view_, in, dt);
}

bool App::runBenchmarkStep() {
    // Each built mode shows for a fixed number of frames; from the 60th on its GPU time is sampled.
    const long long index = frameCounter_ / kBenchmarkFramesPerMode;
    if (index >= (long long)benchmarkTimings_.size()) return false;
    ModeTiming& timing = benchmarkTimings_[size_t(index)];
    const float gpuMs = renderer_->lastGpuMs();
    if (frameCounter_ % kBenchmarkFramesPerMode >= kBenchmarkFirstSampledFrame && gpuMs >= 0 &&
        settings_.mode == timing.mode)
        timing.samplesMs.push_back(gpuMs);
    settings_.mode = timing.mode;
    return true;
}

void App::finishBenchmark(int fbWidth, int fbHeight) {
    const std::string table = formatBenchmarkTable(fbWidth, fbHeight, benchmarkTimings_);
    std::fwrite(table.data(), 1, table.size(), stdout);
    std::fflush(stdout);
    ui_->render();  // close the interface frame that was begun
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void App::finishAutomationFrame(int fbWidth, int fbHeight) {
    if (options_.frames <= 0 || frameCounter_ < options_.frames) return;
    if (!options_.screenshotPath.empty()) {
        std::vector<uint8_t> pixels = cleanCaptureTaken_ ? std::move(cleanCapture_) : readFramebufferRgba(fbWidth, fbHeight);
        const std::string error = writePngFile(options_.screenshotPath, fbWidth, fbHeight, pixels);
        if (!error.empty()) {
            logError("Screenshot fehlgeschlagen");
            logError("{}: {}", options_.screenshotPath.string(), error);
            automationFailed_ = true;
        }
    }
    glfwSetWindowShouldClose(window_, GLFW_TRUE);
}

void App::takeScreenshot(int fbWidth, int fbHeight) {
    screenshotWriter_.wait();
    std::vector<uint8_t> pixels = readFramebufferRgba(fbWidth, fbHeight);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path path = screenshotPathFor(screenshotDir(), local, [](const std::filesystem::path& p) {
        std::error_code ec;
        return std::filesystem::exists(p, ec);
    });
    screenshotWriter_.write(path, fbWidth, fbHeight, std::move(pixels));
    showToast(std::string(tr("Screenshot gespeichert: ")) + path.filename().string());
}

void App::autosave(double now) {
    if (options_.fresh || now - lastAutosave_ < kAutosaveInterval) return;
    lastAutosave_ = now;
    if (!settingsNeedSave(settings_, savedSettings_)) return;
    Settings toSave = settings_;
    clampSettings(toSave);
    if (saveSettings(toSave, settingsPath_)) savedSettings_ = settings_;  // a failed save retries next time
}

int App::currentFrameRateCap() const {
    PacingInput in;
    in.fpsMode = settings_.fps_mode;
    in.backgroundSaver = settings_.background_saver;
    in.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    in.settingsOpen = settingsWindowOpen_;
    in.idleSeconds = idleSeconds_;
    in.silent = analysis_.frame().silent;
    // The benchmark measures the GPU without being held to the display's pace.
    in.displayRate = options_.benchmark ? 0.0 : refreshRate_;
    return frameRateCap(in);
}

void App::paceFrame(double frameStart) {
    sleepPrecise(pacingSleepSeconds(currentFrameRateCap(), monotonicSeconds() - frameStart));
}

void App::updateResolutionBudget() {
    // The monitor may change under the window: re-read its refresh rate every 60 frames.
    if (frameCounter_ % 60 == 0) {
        GLFWmonitor* monitor = glfwGetWindowMonitor(window_);
        if (!monitor) monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
        if (mode && mode->refreshRate >= 1) refreshRate_ = mode->refreshRate;
    }
    resolutionBudgetMs_ = autoResolutionBudgetMs(options_.frames > 0 || options_.benchmark, options_.budgetMs,
                                                 refreshRate_, currentFrameRateCap());
}

// =====================================================================================
// Shutdown
// =====================================================================================

void App::shutDown() {
    if (!options_.fresh) {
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
