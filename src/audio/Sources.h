// Starting the producers of AudioSource (system-sound capture, demo signal) and the frame loop's
// choice of what the analysis hears.
#pragma once

#include <memory>
#include <string>

#include "audio/AudioSource.h"

inline constexpr const char* kDemoSourceName = "Demo-Signal";
inline constexpr const char* kDefaultOutputName = "Standard-Ausgabe";  // when the device has no name

// How the system-sound capture connects; the defaults are what the program uses.
struct SystemCaptureOptions {
    std::string server;            // sound server address; empty = the default (PULSE_SERVER, runtime dir)
    double retrySeconds = 0.5;     // wait before reconnecting after a failure or without a device
    bool realtimePriority = true;  // ask for real-time scheduling; carries on without it
};

// Records the default output's monitor; state 1 while it hears, 2 without a device, 3 without a server.
std::unique_ptr<AudioSource> startSystemSource(const SystemCaptureOptions& options = {});

// The demo piece at 48000 Hz in stereo, 480 frames every 10 ms.
std::unique_ptr<AudioSource> startDemoSource();

// The source for the `audio_source` setting: 1 = demo signal, anything else = system sound.
std::unique_ptr<AudioSource> makeAudioSource(int audioSourceSetting);

// What one frame analyses.
enum class AnalysisInput { Capture, PlayerRing };

// The player's own ring stands in when the capture hears nothing of it: only with system sound
// (`audio_source` 0), while the player plays, and when the capture is not running or nearly silent
// (peak below 1e-6) while the player's ring carries sound (peak above 1e-4).
AnalysisInput chooseAnalysisInput(int audioSourceSetting, bool playerPlaying, bool captureRunning, float capturePeak,
                                  float playerPeak);
