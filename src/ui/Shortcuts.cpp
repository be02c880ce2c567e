// The keyboard shortcuts of the interface.
#include "ui/Shortcuts.h"

#include <algorithm>
#include <cstdio>

#include <GLFW/glfw3.h>

#include "render/ModeRegistry.h"
#include "settings/Settings.h"
#include "ui/Language.h"

namespace {

// A linear search over one frame's key list. An empty list gives false, and a key listed twice
// counts once.
bool contains(std::span<const int> keys, int key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Resetting menuCategory to -1 makes an open mode menu show the category of the new mode. The
// digit keys below set settings.mode directly instead, so the menu stays on the category it was
// showing.
void setMode(int mode, UiWindows& windows, Settings& settings) {
    settings.mode = mode;
    windows.menuCategory = -1;  // the menu follows the current mode again
}

}  // namespace

// The next choice is read from the time left, not from the timer that was set. With -1 (off) Z
// gives 15. With 600 s left (10 minutes) it gives 30. At exactly 900 s it still gives 30, because
// the checks use <=. With 5400 s left (90 minutes) every check fails and the result is 0, which is
// off.
int nextSleepTimerMinutes(double secondsLeft) {
    if (secondsLeft < 0) return 15;
    const double minutes = secondsLeft / 60.0;
    if (minutes <= 15) return 30;
    if (minutes <= 30) return 60;
    if (minutes <= 60) return 90;
    return 0;
}

// A NaN is the only value unequal to itself, so the self-comparison catches it. std::clamp would
// pass a NaN through, since every comparison with it is false. Otherwise 0.25 becomes 0.5 and 5
// becomes 4.
float clampUiScale(float contentScale) {
    if (!(contentScale == contentScale)) return 1.0f;  // NaN from a broken monitor report
    return std::clamp(contentScale, 0.5f, 4.0f);
}

// Each key is checked on its own, in this order. When several go down in one frame, every one
// applies, and a later assignment to the same field wins. For example, Period and Comma together
// leave trackStep at -1. S and F1 together toggle the settings window once, because they share one
// condition.
ShortcutOutcome dispatchShortcuts(const ShortcutInput& input, UiWindows& windows, Settings& settings,
                                  UiRequests& requests) {
    ShortcutOutcome outcome;
    // While a text field or widget has the keyboard, nothing changes and the toast stays empty.
    if (input.typing) return outcome;
    auto pressed = [&](int key) { return contains(input.pressed, key); };
    auto repeats = [&](int key) { return contains(input.pressedOrRepeated, key); };

    if (pressed(GLFW_KEY_S) || pressed(GLFW_KEY_F1)) windows.settings = !windows.settings;
    if (pressed(GLFW_KEY_V)) windows.modeMenu = !windows.modeMenu;
    // Escape closes one window per press, the innermost first: library, then mode menu, then
    // settings. Only when none of them is open and the window is fullscreen does Escape ask to
    // leave fullscreen. Because the request is a bool, Escape and F11 in the same frame ask only
    // once.
    if (pressed(GLFW_KEY_ESCAPE)) {
        if (windows.library)
            windows.library = false;
        else if (windows.modeMenu)
            windows.modeMenu = false;
        else if (windows.settings)
            windows.settings = false;
        else if (input.fullscreen)
            requests.toggleFullscreen = true;
    }
    if (pressed(GLFW_KEY_F11)) requests.toggleFullscreen = true;
    if (pressed(GLFW_KEY_F12)) requests.takeScreenshot = true;

    // Modes: plain arrows and Space; Shift+arrows seek in what plays.
    if (!input.shift) {
        if (pressed(GLFW_KEY_RIGHT) || pressed(GLFW_KEY_SPACE)) setMode(nextMode(settings.mode), windows, settings);
        if (pressed(GLFW_KEY_LEFT)) setMode(previousMode(settings.mode), windows, settings);
        if (pressed(GLFW_KEY_DOWN)) setMode(stepCategory(settings.mode, +1), windows, settings);
        if (pressed(GLFW_KEY_UP)) setMode(stepCategory(settings.mode, -1), windows, settings);
    } else if (input.playerExists) {
        // Using repeats lets a held Shift+arrow keep seeking, 10 s per repeat. The amount is added
        // to whatever requests.seekSeconds already holds.
        if (repeats(GLFW_KEY_RIGHT)) requests.seekSeconds += 10;
        if (repeats(GLFW_KEY_LEFT)) requests.seekSeconds -= 10;
    }
    // Digits 1 to 9 on the top row or the keypad pick a mode within a category. The category is
    // the one the open mode menu shows, or else the current mode's own. In a category of 4 modes,
    // key 2 picks modes[1] and key 6 does nothing.
    for (int digit = 1; digit <= 9; ++digit) {
        if (!pressed(GLFW_KEY_0 + digit) && !pressed(GLFW_KEY_KP_0 + digit)) continue;
        const int category =
            windows.modeMenu && windows.menuCategory >= 0 ? windows.menuCategory : findMode(settings.mode).category;
        const std::span<const ModeInfo> modes = modesOfCategory(category);
        if (digit <= int(modes.size())) settings.mode = modes[size_t(digit - 1)].id;
    }

    // The palette cycles through 0..6, and 6 wraps to 0.
    if (pressed(GLFW_KEY_P)) settings.palette = (settings.palette + 1) % 7;
    if (pressed(GLFW_KEY_C)) settings.color_cycle = !settings.color_cycle;
    if (pressed(GLFW_KEY_H)) settings.show_hud = !settings.show_hud;
    if (pressed(GLFW_KEY_T)) settings.always_on_top = !settings.always_on_top;
    if (pressed(GLFW_KEY_R)) requests.resetView = true;

    if (pressed(GLFW_KEY_Z)) {
        const int minutes = nextSleepTimerMinutes(input.sleepSecondsLeft);
        requests.sleepTimerMinutes = minutes;
        if (minutes > 0) {
            char text[96];
            // The translated text serves as the printf format for the minute count. Anything
            // longer than 95 characters is cut off by snprintf.
            std::snprintf(text, sizeof text, std::string(tr("Schlaf-Timer: %d Minuten")).c_str(), minutes);
            outcome.toast = text;
        } else {
            outcome.toast = tr("Schlaf-Timer aus");
        }
    }
    if (pressed(GLFW_KEY_Y)) {
        // In karaoke the lyrics setting is left alone and only the toast explains why.
        if (settings.karaoke) {
            outcome.toast = tr("Im Karaoke-Modus bleiben die Songtexte an");
        } else {
            // Any nonzero lyrics_mode goes to 0, and only 0 goes to 1.
            settings.lyrics_mode = settings.lyrics_mode == 0 ? 1 : 0;
            outcome.toast = tr(settings.lyrics_mode ? "Songtexte an" : "Songtexte aus");
        }
    }

    // K asks for play/pause only when a player exists. Period and Comma are passed on without that
    // check.
    if (pressed(GLFW_KEY_K) && input.playerExists) requests.togglePlayPause = true;
    if (pressed(GLFW_KEY_PERIOD)) requests.trackStep = +1;
    if (pressed(GLFW_KEY_COMMA)) requests.trackStep = -1;
    if (pressed(GLFW_KEY_M)) windows.musicPanel = !windows.musicPanel;
    if (pressed(GLFW_KEY_L)) {
        windows.library = !windows.library;
        // Opening the library closes the music panel and the mode menu. Closing it leaves them as
        // they are.
        if (windows.library) windows.musicPanel = windows.modeMenu = false;
    }
    if (repeats(GLFW_KEY_EQUAL) || repeats(GLFW_KEY_KP_ADD)) {
        // Volume moves in steps of 0.05, kept within 0..1, so 0.98 goes to 1.0. Raising the volume
        // unmutes; lowering it leaves muted as it is.
        settings.volume = std::min(1.0f, settings.volume + 0.05f);
        settings.muted = false;
    }
    if (repeats(GLFW_KEY_MINUS) || repeats(GLFW_KEY_KP_SUBTRACT))
        settings.volume = std::max(0.0f, settings.volume - 0.05f);
    return outcome;
}
