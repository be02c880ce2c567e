// What the frame loop hands the interface each frame. Pointers are owned by App and valid for
// the frame only; members of features built later join this record with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct Settings;
struct AnalysisFrame;
class Director;
class RemoteControl;
class MediaController;
namespace light {
class RoomLight;
}
namespace update {
class Updater;
}

// The running video export as its progress window shows it.
struct ExportProgress {
    bool running = false;
    int64_t framesDone = 0;
    int64_t totalFrames = 0;
    double speed = 0;             // multiples of real time, 0 before the first measurement
    unsigned previewTexture = 0;  // GL texture of the export picture, rows bottom-up
    int width = 0, height = 0;    // of the export picture
};

struct UiContext {
    Settings* settings = nullptr;             // the live settings, edited in place by the interface
    const AnalysisFrame* analysis = nullptr;  // this frame's analysis, null when none ran
    int sourceState = 0;                      // AudioSourceState of the capture object
    std::string sourceName;                   // its display name (read under the source's lock)
    bool sourceStereo = true;                 // the source delivers two channels
    int microphoneState = -1;                 // AudioSourceState of the microphone, -1 while it is closed
    std::string microphoneName;               // its device name while it runs
    const Director* director = nullptr;       // the director's mood, timer and pending change
    light::RoomLight* light = nullptr;        // detection, set-up status and effects of the room light
    const RemoteControl* remote = nullptr;    // the phone remote's address, phones and server state
    double framesPerSecond = 60;              // smoothed frame rate
    float gpuMs = -1;                         // the renderer's last measured GPU time, negative = unknown
    float renderScale = 1;                    // the render resolution the automatic resolution chose
    bool focused = true;
    bool fullscreen = false;
    double time = 0;           // seconds since start
    double idleSeconds = 0;    // seconds since the last user activity
    bool viewChanged = false;  // the mouse view is rotated or zoomed (reset button shows)
    bool playerExists = false;
    double sleepSecondsLeft = -1;  // negative when the sleep timer is off
    bool showSplash = false;       // the start screen runs in this session
    bool portable = false;
    std::filesystem::path dataFolder;
    ExportProgress videoExport;
    update::Updater* updater = nullptr;  // null when this run has none (automation without a test server)
    MediaController* media = nullptr;    // player, lyrics and karaoke checker; null without a player
    // The guest who wished the file at the path (remote control, party mode); empty when none did.
    std::function<std::string(const std::filesystem::path&)> wishedBy;
    float mediaBarReserved = 0;  // pixels the media bar keeps at the bottom; 0 without it
};
