// App: the frame loop on the UI/render thread, from input and analysis through the interface
// and its requests to rendering, autosave and pacing.
#include "app/App.h"

#include <algorithm>
#include <cstdio>
#include <utility>

// OpenGL comes from glad (through the renderer); GLFW must not pull in the system GL header.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/FramePacing.h"
#include "app/OpenedPaths.h"
#include "platform/InstanceLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PreciseSleep.h"
#include "platform/TerminationSignal.h"
#include "remote/RemoteControl.h"
#include "ui/Language.h"

namespace {
constexpr double kAutosaveInterval = 60.0;
}  // namespace

double App::monotonicSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - clockOrigin_).count();
}

void App::showToast(std::string text) {
    if (ui_) ui_->showToast(text);  // the interface draws toasts on its bottom line
}

void App::runFrame() {
    if (terminationRequested()) glfwSetWindowShouldClose(window_, GLFW_TRUE);
    if (instance_ && instance_->activationRequested()) {
        // Files handed over by a later start join the queue as if dropped on the window.
        for (std::string& path : instance_->takeHandedPaths()) droppedPaths_.push_back(std::move(path));
        bringToFront();
    }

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

    if (contentScaleChanged_) {
        contentScaleChanged_ = false;
        float scaleX = 1, scaleY = 1;
        glfwGetWindowContentScale(window_, &scaleX, &scaleY);
        ui_->setScale(std::clamp(scaleX, 0.5f, 4.0f));
    }

    trackInputActivity(frameStart);
    updateResolutionBudget();

    updateAudioSource();
    analyzeAudio(t, float(dt));
    if (autoModeChange(autoModeChange_, settings_, analysis_.frame(), float(dt), ""))
        logInfo("Automatischer Wechsel zu Modus {} ({}){}", settings_.mode, findMode(settings_.mode).name,
                analysis_.frame().beat                                                ? " auf dem Schlag"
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
    context.microphoneState = microphone_.source() ? microphone_.source()->state.load() : -1;
    if (microphone_.source()) context.microphoneName = microphone_.source()->name();
    context.director = &autoModeChange_.director;
    context.light = light_.get();
    context.remote = remote_.get();
    context.gpuMs = renderer_->lastGpuMs();
    context.viewChanged = viewIsModified(view_);
    context.showSplash = options_.splash || (settings_.show_splash && !options_.isAutomationRun());
    context.portable = isPortable();
    context.dataFolder = settingsPath_.parent_path();
    context.renderScale = settings_.render_scale;
    context.videoExport = videoExportProgress();
    context.updater = updater_.get();
    updateAutomaticCheck(t);
    context.media = media_.get();
    if (const RemoteControl* remote = remote_.get())  // one pointer: kept inside the std::function
        context.wishedBy = [remote](const std::filesystem::path& track) { return remote->wishedBy(track); };
    const UiRequests requests = ui_->draw(context);
    newCover_ = requests.newCover;
    settingsWindowOpen_ = ui_->windows().settings;
    if (requests.installUpdate) restartIntoUpdate();
    handleRequests(requests);

    int fbWidth = 0, fbHeight = 0;
    glfwGetFramebufferSize(window_, &fbWidth, &fbHeight);
    if (options_.benchmark && !runBenchmarkStep()) {  // past the last mode: print and close
        finishBenchmark(fbWidth, fbHeight);
        return;
    }
    updateViewFromMouse(float(dt));
    renderScene(fbWidth, fbHeight, t, float(dt));
    updateRoomLight(fbWidth, fbHeight);

    if (requests.takeScreenshot) takeScreenshot(fbWidth, fbHeight);

    captureCleanFrame(fbWidth, fbHeight);  // before the interface is drawn over the picture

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

void App::updateTimers(double /*t*/, bool /*userActive*/) {
    media_->update(settings_);
    updateRemote();
    // The sleep timer, alarm and output volume join here with their features.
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
    if (requests.seekSeconds != 0 && media_->player().kind() == SourceKind::Radio) {
        // Shift+arrows move the radio's time machine: back 10 s while more than 1 s can be rewound,
        // forward 10 s while more than 12 s behind live, else to live.
        if (requests.seekSeconds < 0)
            media_->radioStepBack(10, 1);
        else
            media_->radioStepForward(10, 12);
    } else if (requests.seekSeconds != 0 && media_->player().duration() > 0)
        media_->seek(std::clamp(media_->player().position() + requests.seekSeconds, 0.0, media_->player().duration()));
    applyWindowFlags();
    handleDroppedPaths();
    handleExportRequests(requests);
    handleStationListRequest(requests);
    if (std::string notice = media_->takeStationNotice(); !notice.empty()) showToast(std::string(tr(notice)));
}

// The file dialog fills in the path of a station list to import or export.
void App::handleStationListRequest(const UiRequests& requests) {
    if (requests.stationListPath.empty()) return;
    const std::filesystem::path path = requests.stationListPath;
    if (requests.fileDialog == FileDialogKind::ImportStations) {
        const MediaController::ImportResult result = media_->importStationFile(path, requests.stationImportGroup);
        if (!result.error.empty()) {
            showToast(std::string(tr(result.error)));
        } else {
            char text[96];
            std::snprintf(text, sizeof text, std::string(tr("%d Sender importiert")).c_str(), int(result.added));
            showToast(text);
        }
    } else if (requests.fileDialog == FileDialogKind::ExportStations) {
        const bool saved = media_->exportStationFile(path).empty();
        showToast(std::string(tr(saved ? "Senderliste gespeichert" : "Speichern fehlgeschlagen")));
    }
}

void App::handleDroppedPaths() {
    if (droppedPaths_.empty()) return;
    std::vector<std::filesystem::path> paths(droppedPaths_.begin(), droppedPaths_.end());
    droppedPaths_.clear();
    bool station = false;
    const size_t added = openPaths(paths, station);
    if (added > 0)
        showToast(std::to_string(added) + " " + std::string(tr("Titel hinzugefügt")));
    else if (!station)
        showToast(std::string(tr("Keine unterstützten Audiodateien gefunden (MP3, FLAC, WAV)")));
}

size_t App::openPaths(const std::vector<std::filesystem::path>& paths, bool& station) {
    const OpenedPaths opened = sortOpenedPaths(paths);
    if (opened.unplayable > 0)
        logInfo("{} von {} Pfaden nicht abspielbar, übersprungen", opened.unplayable, paths.size());
    const size_t added = media_->addPaths(opened.queue);
    // A station list (no local titles) plays its first station.
    station = added == 0 && !opened.streams.empty();
    if (station) media_->playRadio(opened.streams.front(), opened.streams.front());
    return added;
}

void App::renderScene(int fbWidth, int fbHeight, double t, float dt) {
    // While an export runs, its time slice takes the place of the live picture.
    if (videoExport_) {
        stepVideoExport(fbWidth, fbHeight);
        return;
    }
    FrameInput input;
    input.analysis = &analysis_.frame();
    input.left = analysis_.left();
    input.right = analysis_.right();
    input.voice = hasVoice_ ? &frameVoice_ : nullptr;
    input.view = view_;
    input.settings = &settings_;
    input.time = t;
    input.dt = dt;
    input.coverTexture = ui_->coverTexture();
    input.coverAspect = ui_->coverAspect();
    input.coverPalette = ui_->coverPalette();
    input.newCover = std::exchange(newCover_, false);
    renderer_->setFrameBudgetMs(resolutionBudgetMs_);
    renderer_->renderFrame(input, fbWidth, fbHeight);
}

void App::updateRoomLight(int fbWidth, int fbHeight) {
    // A fresh run leaves the room light alone unless --wled asks for it.
    const bool configured = !options_.fresh || !options_.wledHost.empty();
    if (configured) {
        light_->configure(settings_);
        if (const std::optional<int> count = light_->takeLearntLedCount()) settings_.wled_leds = *count;
    }
    // The picture's edge is read back only while the ambilight runs and no export renders in
    // place of the live picture.
    AmbilightReadback& edges = renderer_->ambilight();
    if (light_->ambilightActive() && !videoExport_)
        edges.capture(fbWidth, fbHeight);
    else
        edges.release();

    const PlayerTrack& track = media_->player().track();
    lightTrack_.assign(track.artist);  // reuses its capacity: no allocation per frame
    lightTrack_ += '\x1f';
    lightTrack_ += track.title;
    lightTrack_ += '\x1f';
    lightTrack_ += track.path.native();
    light::LightFrameInput input;
    input.analysis = &analysis_.frame();
    input.palette = renderer_->palette().colors;
    input.coverPalette = nullptr;  // the cover's colours join with the now-playing display
    input.edges = {edges.imageWidth(), edges.imageHeight(), edges.image()};
    input.track = lightTrack_;
    // The light's clock is read right before it sends, so its send intervals are real time
    // between sends even when one frame renders longer than the next.
    const double now = monotonicSeconds();
    input.dt = lastLightUpdate_ < 0 ? 0.0f : float(now - lastLightUpdate_);
    lastLightUpdate_ = now;
    light_->update(input);
    // The device effect chosen for this track shows on the settings page.
    if (configured && light_->deviceEffect() >= 0) settings_.wled_fx = light_->deviceEffect();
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
    in.reset =
        resetViewRequested_ || (overPicture && glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS);
    resetViewRequested_ = false;
    in.uiScale = ui_->scale();
    wheelSteps_ = 0;
    updateView(view_, in, dt);
}

void App::autosave(double now) {
    if (!persistData_ || now - lastAutosave_ < kAutosaveInterval) return;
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
