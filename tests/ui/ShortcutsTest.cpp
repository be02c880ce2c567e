// The shortcut dispatcher and the UI scale as pure functions.
#include <initializer_list>
#include <vector>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "render/ModeRegistry.h"
#include "settings/Settings.h"
#include "ui/Language.h"
#include "ui/Shortcuts.h"

namespace {

// Builds one frame's ShortcutInput in which every listed key counts as both freshly pressed and
// pressed-or-repeated, so all of them go down together; typing, fullscreen, shift and the other
// flags keep their defaults until a test sets them on keys.input.
struct Keys {
    std::vector<int> down;
    ShortcutInput input;
    explicit Keys(std::initializer_list<int> keys) : down(keys) {
        input.pressed = down;
        input.pressedOrRepeated = down;
    }
};

// Takes Keys by value, so each call works on its own copy of the input, and only forwards to
// dispatchShortcuts; windows, settings and requests carry their changes back to the test.
ShortcutOutcome press(Keys keys, UiWindows& windows, Settings& settings, UiRequests& requests) {
    return dispatchShortcuts(keys.input, windows, settings, requests);
}

// The same seven keys are sent twice: with typing set, nothing may change (no toast, no window,
// settings equal to the copy taken before, no fullscreen request, sleep timer still -1); with
// typing cleared, the same keys open the settings window and switch show_hud on, so only the
// typing flag blocked the first pass.
TEST(Shortcuts, TypingInATextFieldTriggersNothing) {
    UiWindows windows;
    Settings settings;
    const Settings before = settings;
    UiRequests requests;
    Keys keys{GLFW_KEY_S, GLFW_KEY_V, GLFW_KEY_H, GLFW_KEY_P, GLFW_KEY_F11, GLFW_KEY_RIGHT, GLFW_KEY_Z};
    keys.input.typing = true;
    EXPECT_TRUE(dispatchShortcuts(keys.input, windows, settings, requests).toast.empty());
    EXPECT_FALSE(windows.settings);
    EXPECT_FALSE(windows.modeMenu);
    EXPECT_EQ(settings, before);
    EXPECT_FALSE(requests.toggleFullscreen);
    EXPECT_EQ(requests.sleepTimerMinutes, -1);

    keys.input.typing = false;
    dispatchShortcuts(keys.input, windows, settings, requests);
    EXPECT_TRUE(windows.settings);
    EXPECT_TRUE(settings.show_hud);
}

TEST(Shortcuts, EscapeClosesTheInnermostWindowFirst) {
    UiWindows windows;
    windows.library = windows.settings = true;
    Settings settings;
    // Each row is the state after one more Escape press: the library closes first, then settings,
    // and only when no window is left does Escape in fullscreen ask for a fullscreen toggle;
    // windows carry over between presses while requests is fresh each time.
    const bool expected[][3] = {{false, true, false}, {false, false, false}, {false, false, true}};
    for (const auto& [library, settingsOpen, fullscreenToggled] : expected) {
        UiRequests requests;
        Keys keys{GLFW_KEY_ESCAPE};
        keys.input.fullscreen = true;
        press(keys, windows, settings, requests);
        EXPECT_EQ(windows.library, library);
        EXPECT_EQ(windows.settings, settingsOpen);
        EXPECT_EQ(requests.toggleFullscreen, fullscreenToggled);
    }
    // The mode menu goes before the settings window.
    windows.modeMenu = windows.settings = true;
    UiRequests requests;
    press(Keys{GLFW_KEY_ESCAPE}, windows, settings, requests);
    EXPECT_FALSE(windows.modeMenu);
    EXPECT_TRUE(windows.settings);
}

TEST(Shortcuts, SleepTimerCycleFromOff) {
    // Fixes the interface language so the German toast texts below compare exactly.
    setEnglishInterface(false);
    UiWindows windows;
    Settings settings;
    double secondsLeft = -1;
    const int expected[] = {15, 30, 60, 90, 0};
    for (int minutes : expected) {
        UiRequests requests;
        Keys keys{GLFW_KEY_Z};
        keys.input.sleepSecondsLeft = secondsLeft;
        const ShortcutOutcome outcome = press(keys, windows, settings, requests);
        EXPECT_EQ(requests.sleepTimerMinutes, minutes);
        EXPECT_EQ(outcome.toast,
                  minutes ? "Schlaf-Timer: " + std::to_string(minutes) + " Minuten" : "Schlaf-Timer aus");
        // Feeding back a little less than the full time makes the next press see, for example, 895
        // s left after choosing 15; by the expectations the cycle steps one past the smallest step
        // that covers the time left, so 895 s (under 15 minutes) gives 30 while 901 s below gives
        // 60.
        secondsLeft = minutes ? minutes * 60.0 - 5 : -1;  // a few seconds pass between presses
    }
    EXPECT_EQ(nextSleepTimerMinutes(15 * 60 + 1), 60) << "more than 15 minutes left";
}

// P steps the palette by one; from 6 it wraps back to 0 instead of going to 7.
TEST(Shortcuts, PaletteWrapsFromTheCustomColours) {
    UiWindows windows;
    Settings settings;
    settings.palette = 5;
    UiRequests requests;
    press(Keys{GLFW_KEY_P}, windows, settings, requests);
    EXPECT_EQ(settings.palette, 6);
    press(Keys{GLFW_KEY_P}, windows, settings, requests);
    EXPECT_EQ(settings.palette, 0);
}

// Space and Left step through the menu order with wrap-around (44 → 0 → 44), Down moves by
// category and wraps, and a digit picks the n-th mode of the category, ignored past its end; 4
// giving id 39 shows that menu order is not id order.
TEST(Shortcuts, ModeKeysFollowTheMenuOrderAndCategories) {
    UiWindows windows;
    Settings settings;
    UiRequests requests;
    settings.mode = 44;  // last in menu order
    press(Keys{GLFW_KEY_SPACE}, windows, settings, requests);
    EXPECT_EQ(settings.mode, 0);
    press(Keys{GLFW_KEY_LEFT}, windows, settings, requests);
    EXPECT_EQ(settings.mode, 44);
    press(Keys{GLFW_KEY_DOWN}, windows, settings, requests);
    EXPECT_EQ(settings.mode, 0) << "down from the last category wraps to the first";
    press(Keys{GLFW_KEY_7}, windows, settings, requests);
    EXPECT_EQ(settings.mode, 0) << "the first category has four modes";
    press(Keys{GLFW_KEY_4}, windows, settings, requests);
    EXPECT_EQ(settings.mode, 39);
    // With the menu open on another category, digits pick from the shown category.
    windows.modeMenu = true;
    windows.menuCategory = 1;
    // With the menu open on category 1, a digit picks from that category rather than from the
    // current mode's.
    press(Keys{GLFW_KEY_2}, windows, settings, requests);
    EXPECT_EQ(settings.mode, modesOfCategory(1)[1].id);
    press(Keys{GLFW_KEY_RIGHT}, windows, settings, requests);
    EXPECT_EQ(windows.menuCategory, -1) << "arrows make the menu follow the current mode";
    // Shift+arrows seek instead of changing the mode.
    const int mode = settings.mode;
    Keys seek{GLFW_KEY_RIGHT};
    seek.input.shift = true;
    seek.input.playerExists = true;
    // Shift+Right with a player present asks for a 10 s seek and leaves the mode as it was.
    press(seek, windows, settings, requests);
    EXPECT_EQ(settings.mode, mode);
    EXPECT_EQ(requests.seekSeconds, 10);
}

TEST(Shortcuts, VolumeLyricsAndLibrary) {
    UiWindows windows;
    windows.musicPanel = windows.modeMenu = true;
    Settings settings;
    settings.volume = 0.98f;
    settings.muted = true;
    UiRequests requests;
    // Volume changes are clamped to 0..1: 0.98 plus one step stops at 1.0 and unmutes, and 0.02
    // minus one step stops at 0.
    press(Keys{GLFW_KEY_KP_ADD}, windows, settings, requests);
    EXPECT_FLOAT_EQ(settings.volume, 1.0f);
    EXPECT_FALSE(settings.muted);
    settings.volume = 0.02f;
    press(Keys{GLFW_KEY_MINUS}, windows, settings, requests);
    EXPECT_FLOAT_EQ(settings.volume, 0.0f);

    settings.lyrics_mode = 2;
    EXPECT_EQ(press(Keys{GLFW_KEY_Y}, windows, settings, requests).toast, "Songtexte aus");
    EXPECT_EQ(settings.lyrics_mode, 0);
    settings.karaoke = true;
    // In karaoke mode Y only answers with a toast; lyrics_mode stays at the 0 the previous press
    // left.
    EXPECT_EQ(press(Keys{GLFW_KEY_Y}, windows, settings, requests).toast, "Im Karaoke-Modus bleiben die Songtexte an");
    EXPECT_EQ(settings.lyrics_mode, 0);

    // Opening the library closes the music panel and the mode menu.
    press(Keys{GLFW_KEY_L}, windows, settings, requests);
    EXPECT_TRUE(windows.library);
    EXPECT_FALSE(windows.musicPanel);
    EXPECT_FALSE(windows.modeMenu);
}

// The scale is clamped to 0.5..4; values inside pass through unchanged.
TEST(UiScale, ClampsToTheSupportedRange) {
    EXPECT_EQ(clampUiScale(5.0f), 4.0f);
    EXPECT_EQ(clampUiScale(0.3f), 0.5f);
    EXPECT_EQ(clampUiScale(1.5f), 1.5f);
}

}  // namespace
