// What the frame loop hands the interface each frame. Pointers are owned by App and valid for
// the frame only; members of features built later join this record with them.
#pragma once

#include <string>

struct Settings;

struct UiContext {
    Settings* settings = nullptr;   // the live settings, edited in place by the interface
    double framesPerSecond = 60;    // smoothed frame rate
    float gpuMs = -1;               // the renderer's last measured GPU time, negative = unknown
    bool focused = true;
    bool fullscreen = false;
    double time = 0;                // seconds since start
    double idleSeconds = 0;         // seconds since the last user activity
    const std::string* toast = nullptr;  // the current toast text, empty when none
    float toastSeconds = 0;              // its remaining display time
};
