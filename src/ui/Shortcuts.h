// The keyboard shortcuts as a pure function of this frame's keys, the open windows and the settings,
// so their rules (ignored while typing, Escape closes the innermost window first, the Z and P
// cycles) can be tested without a window. Keys are GLFW key codes.
#pragma once

#include <span>
#include <string>

#include "ui/UiRequests.h"

struct Settings;

// Which windows of the interface are open; owned by Ui.
struct UiWindows {
    bool settings = false;
    int settingsPage = 0;  // 0..9
    bool modeMenu = false;
    int menuCategory = -1;  // category shown in the mode menu, −1 = the current mode's
    bool musicPanel = false;
    bool library = false;
};

struct ShortcutInput {
    std::span<const int> pressed;            // keys that went down this frame
    std::span<const int> pressedOrRepeated;  // the same plus key repeats
    bool shift = false;
    bool typing = false;  // a text field has focus or a widget is active
    bool fullscreen = false;
    bool playerExists = false;
    double sleepSecondsLeft = -1;  // negative when the sleep timer is off
};

struct ShortcutOutcome {
    std::string toast;  // empty = none
};

// Applies the shortcuts of one frame; window flags and settings change in place, loop work goes to
// `requests`.
ShortcutOutcome dispatchShortcuts(const ShortcutInput& input, UiWindows& windows, Settings& settings,
                                  UiRequests& requests);

// The next sleep-timer choice for the Z key: off → 15 → 30 → 60 → 90 → off (minutes; 0 = off).
int nextSleepTimerMinutes(double secondsLeft);

// The UI scale kept within 0.5..4.
float clampUiScale(float contentScale);
