// Frame pacing rules as pure functions: the frame-rate cap with the power saver, the sleep that
// is left of a frame, and the frame budget the automatic resolution aims for.
#pragma once

struct PacingInput {
    int fpsMode = 0;              // setting fps_mode: 0 VSync, 1 30 FPS, 2 60 FPS, 3 120 FPS
    bool backgroundSaver = true;  // setting background_saver
    bool focused = true;          // window has the keyboard focus
    bool settingsOpen = false;    // the settings window is open
    double idleSeconds = 0;       // seconds since the last user activity
    bool silent = false;          // the analysis reports silence
    double displayRate = 0;       // refresh rate of the window's monitor; 0 = do not follow it
};

// Frames per second the loop may run at this frame. With VSync the cap follows the display's
// refresh rate, so drivers and virtual displays that do not wait in the swap still run at the
// display's pace instead of as fast as they can.
int frameRateCap(const PacingInput& in);

// Seconds to sleep so the frame lasts 1/cap; 0 when the frame already took longer.
double pacingSleepSeconds(int cap, double frameElapsedSeconds);

// Milliseconds the automatic resolution may spend per frame: 0 (off) in capture and benchmark
// runs, else one frame at min(refresh rate, cap); a positive --budget replaces it.
float autoResolutionBudgetMs(bool framesOrBenchmarkRun, float commandLineBudgetMs, double refreshRate, int cap);
