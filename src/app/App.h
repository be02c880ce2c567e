// App owns everything for the life of the process and runs the frame loop on the UI/render
// thread: start-up in a fixed order, one frame after another until the window closes, shutdown.
// Its members are defined by concern: AppLifecycle.cpp (start-up, shutdown, teardown), App.cpp
// (the frame), AppAudio.cpp (what the analysis hears), AppAutomation.cpp (capture and benchmark
// runs, screenshots), AppExport.cpp (the video export), AppUpdate.cpp (the updater),
// AppWindow.cpp (window, full screen, callbacks) and AppRemote.cpp (the phone remote).
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/MusicAnalysis.h"
#include "analysis/VoiceAnalysis.h"
#include "app/BenchmarkTable.h"
#include "app/LaunchOptions.h"
#include "app/ScreenshotWriter.h"
#include "audio/AudioSource.h"
#include "audio/Microphone.h"
#include "export/VideoExport.h"
#include "light/RoomLight.h"
#include "player/MediaController.h"
#include "render/Director.h"
#include "render/Renderer.h"
#include "render/ViewState.h"
#include "settings/Settings.h"
#include "ui/Ui.h"
#include "update/Updater.h"

struct GLFWwindow;
class InstanceLock;
class RemoteControl;
struct RemoteCommand;

class App {
public:
    // `instance` is the single-instance lock this process holds, or null when another instance
    // holds it (a capture run beside an open window): then nothing is written to the data folder.
    // It outlives App.
    App(LaunchOptions options, InstanceLock* instance);
    // Joins the screenshot writer, stops the audio source and the player, then destroys the
    // interface, the renderer and every other GL object while the context is still current,
    // and only then the window.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Exit code: 0 after an orderly end, 1 after a start-up failure or a failed automation goal.
    int run();

private:
    // ---- start-up and shutdown ----
    bool startUp();
    void applyCommandLineToSettings();
    bool createWindow();
    void prepareFeatureDataFolder(const std::filesystem::path& dataFolder);
    void applyStartOptions();
    void shutDown();

    // ---- one frame ----
    void runFrame();
    void runMinimizedTick();
    void trackInputActivity(double now);
    void updateAudioSource();
    void analyzeAudio(double t, float dt);
    void updateTimers(double t, bool userActive);
    void followPlayer();
    // ---- phone remote (AppRemote.cpp) ----
    void createRemote();
    void updateRemote();
    void runRemoteCommand(const RemoteCommand& command);
    void handleRequests(const UiRequests& requests);
    void handleDroppedPaths();
    void handleStationListRequest(const UiRequests& requests);
    // Files, folders and playlists from outside into the queue; a playlist of stations only plays
    // its first station (`station` true). Returns the number of titles added.
    size_t openPaths(const std::vector<std::filesystem::path>& paths, bool& station);

    // ---- updater (AppUpdate.cpp) ----
    void startUpdater();
    void updateAutomaticCheck(double t);
    void restartIntoUpdate();
    // ---- video export (AppExport.cpp) ----
    void handleExportRequests(const UiRequests& requests);
    void exportCurrentTrack();
    bool startVideoExport(const std::filesystem::path& input, int format, int fps);
    void stepVideoExport(int framebufferWidth, int framebufferHeight);
    void endVideoExport();
    void cancelVideoExport();
    void reportExportRun(const std::string& line, bool failed);
    ExportProgress videoExportProgress() const;
    std::filesystem::path videoFolder() const;
    void renderScene(int framebufferWidth, int framebufferHeight, double t, float dt);
    void updateRoomLight(int framebufferWidth, int framebufferHeight);
    void updateViewFromMouse(float dt);
    bool runBenchmarkStep();  // false once every mode was measured
    void finishBenchmark(int framebufferWidth, int framebufferHeight);
    void captureCleanFrame(int framebufferWidth, int framebufferHeight);
    void finishAutomationFrame(int framebufferWidth, int framebufferHeight);
    void autosave(double now);
    void paceFrame(double frameStart);
    int currentFrameRateCap() const;
    void updateResolutionBudget();

    // ---- window ----
    void toggleFullscreen();
    void applyWindowFlags();
    void bringToFront();
    void takeScreenshot(int framebufferWidth, int framebufferHeight);
    void showToast(std::string text);
    double monotonicSeconds() const;

    // GLFW callbacks (user pointer = App)
    static void onContentScale(GLFWwindow* window, float x, float y);
    static void onDrop(GLFWwindow* window, int count, const char** paths);

    LaunchOptions options_;
    InstanceLock* instance_ = nullptr;

    Settings settings_;       // the live record
    Settings savedSettings_;  // last-saved snapshot
    std::filesystem::path settingsPath_;
    std::filesystem::path featureDataDir_;  // data folder of the features (a throw-away one with --fresh)
    bool freshDirCreated_ = false;
    // Settings, queue and library are written: this run holds the single-instance lock and is
    // not --fresh. A run beside an open instance leaves that instance's files alone.
    bool persistData_ = false;

    GLFWwindow* window_ = nullptr;
    bool glfwStarted_ = false;
    bool httpStarted_ = false;
    bool computeShaders_ = false;
    std::unique_ptr<Renderer> renderer_;  // destroyed while the context is current, before the window
    std::unique_ptr<Ui> ui_;
    ViewState view_;                         // the mouse camera of the current mode
    bool resetViewRequested_ = false;        // R or the reset button, applied with the next view update
    bool newCover_ = false;                  // the interface reported a new cover; handed to the next render
    AutoModeChange autoModeChange_;          // sequential order and the director
    int viewMode_ = -1;                      // mode the view belongs to
    double viewDragX_ = -1, viewDragY_ = 0;  // cursor at the previous frame of a drag

    // audio and analysis
    std::unique_ptr<AudioSource> audioSource_;  // system sound or demo signal
    int audioSourceSetting_ = -1;               // the `audio_source` value audioSource_ was made for
    MusicAnalysis analysis_;                    // mono analyser and the left/right pair
    MicrophoneKeeper microphone_;               // the microphone for `listen_mic`, opened and retried per frame
    VoiceAnalysis voice_;                       // voice analyser and detector; never reset
    FrameVoice frameVoice_;                     // this frame's voice record for the renderer
    bool hasVoice_ = false;                     // a voice record exists this frame
    std::unique_ptr<MediaController> media_;    // player, queue and library
    std::unique_ptr<RemoteControl> remote_;     // phone remote; goes before media_, which it reads
    std::unique_ptr<light::RoomLight> light_;   // WLED strips; its tasks end with it
    std::string lightTrack_;                    // identity of what plays, for the room light
    double lastLightUpdate_ = -1;               // monotonic seconds of the last room-light step
    ScreenshotWriter screenshotWriter_;
    std::unique_ptr<VideoExport> videoExport_;  // the running export, at most one; GL objects inside
    std::unique_ptr<update::Updater> updater_;  // null in automation runs without PULSORIA_UPDATE_URL
    double lastUpdateCheckTick_ = -1e9;         // seconds since start of the last look at the daily check

    std::vector<std::string> droppedPaths_;  // UTF-8, appended by the drop callback
    bool contentScaleChanged_ = false;

    // full screen
    bool fullscreen_ = false;
    int windowedX_ = 0, windowedY_ = 0, windowedWidth_ = 0, windowedHeight_ = 0;
    bool wasMaximized_ = false;
    bool appliedAlwaysOnTop_ = false, appliedBorderless_ = false;

    // timing
    std::chrono::steady_clock::time_point clockOrigin_;
    double startTime_ = 0, previousFrameStart_ = 0, lastActivity_ = 0, lastAutosave_ = 0;
    double smoothedFps_ = 60, refreshRate_ = 60;
    float resolutionBudgetMs_ = 0;  // what the automatic resolution aims for this frame
    double lastCursorX_ = -1, lastCursorY_ = -1;
    double scrollAccumulated_ = 0;  // wheel movement since the last frame (activity)
    double wheelSteps_ = 0;         // vertical wheel steps since the last frame (zoom)
    double idleSeconds_ = 0;
    long long frameCounter_ = 0;
    bool settingsWindowOpen_ = false;

    // --benchmark: the built modes in table order and their sampled GPU times
    std::vector<ModeTiming> benchmarkTimings_;

    // automation
    bool automationFailed_ = false;
    bool cleanCaptureTaken_ = false;
    std::vector<uint8_t> cleanCapture_;
    int exitCode_ = 0;
};
