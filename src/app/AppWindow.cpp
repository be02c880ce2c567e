// The window and its OpenGL context: creation with the 4.5 → 4.1 fallback, saved position,
// full screen, window flags, and the callbacks that feed the frame loop.
#include <vector>

#include <glad/gl.h>

// glad declares OpenGL; GLFW must not pull in the system's GL header as well.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "app/App.h"
#include "app/WindowIcon.h"
#include "app/WindowPlacement.h"
#include "platform/Log.h"

namespace {

// Resets every hint first, so a failed 4.5 attempt leaves nothing behind for the 4.1 retry. The
// window is created hidden, and a null return (the driver refuses that version) is what makes
// createWindow fall back.
GLFWwindow* tryCreateWindow(int major, int minor, int width, int height, bool decorated, bool floating) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, major);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, minor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, decorated ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_FLOATING, floating ? GLFW_TRUE : GLFW_FALSE);
    hintWindowIdentity();
    return glfwCreateWindow(width, height, "Pulsoria", nullptr, nullptr);
}

// Picks the monitor whose video-mode rectangle holds the window's centre. For example, a 400x300
// window at (1900,100) has its centre at (2100,250), which lies on a 1920-wide monitor placed at x
// 1920. A centre on no monitor gives the primary one.
GLFWmonitor* monitorOfWindow(GLFWwindow* window) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    const int cx = wx + ww / 2, cy = wy + wh / 2;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitors[i], &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
        if (mode && cx >= mx && cy >= my && cx < mx + mode->width && cy < my + mode->height) return monitors[i];
    }
    return glfwGetPrimaryMonitor();
}

}  // namespace

bool App::createWindow() {
    // A command-line size of at least 1 overrides the saved size; 0 or less keeps the setting.
    const int width = options_.width >= 1 ? options_.width : settings_.window_width;
    const int height = options_.height >= 1 ? options_.height : settings_.window_height;
    const bool decorated = !settings_.borderless;
    const bool floating = settings_.always_on_top;
    if (!options_.gl41) window_ = tryCreateWindow(4, 5, width, height, decorated, floating);
    if (!window_) window_ = tryCreateWindow(4, 1, width, height, decorated, floating);
    if (!window_) return false;
    // These record what the window was created with, so applyWindowFlags only touches attributes
    // whose setting has since changed.
    appliedBorderless_ = settings_.borderless;
    appliedAlwaysOnTop_ = settings_.always_on_top;
    applyWindowIcon(window_);

    // Saved position, when it still lies on a monitor.
    if (!options_.fresh && settings_.window_x >= 0) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        std::vector<MonitorArea> areas;
        for (int i = 0; i < count; ++i) {
            MonitorArea a;
            glfwGetMonitorWorkarea(monitors[i], &a.x, &a.y, &a.width, &a.height);
            areas.push_back(a);
        }
        if (monitorForSavedPosition(settings_.window_x, settings_.window_y, areas))
            glfwSetWindowPos(window_, settings_.window_x, settings_.window_y);
    }

    // glad loads its function pointers through the current context, so the context must be made
    // current first.
    glfwMakeContextCurrent(window_);
    const int version = gladLoadGL(glfwGetProcAddress);
    // This packs the version as major*10+minor, so 4.5 gives 45 and 4.1 gives 41. Anything up to
    // 4.0 fails the start.
    const int loaded = GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version);
    if (loaded <= 40) return false;
    // --gl41 runs as on a 4.1 driver even when the context could do more.
    computeShaders_ = !options_.gl41 && GLAD_GL_VERSION_4_3;
    logInfo("OpenGL {} · {}{}", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
            computeShaders_ ? "" : " · ohne Compute-Shader: Partikel per Transform Feedback");
    glfwSwapInterval(1);

    // The static callbacks find this App through the user pointer. They only set flags or collect
    // values for the frame loop to handle.
    glfwSetWindowUserPointer(window_, this);
    glfwSetWindowContentScaleCallback(window_, onContentScale);
    glfwSetDropCallback(window_, onDrop);
    // scrollAccumulated_ sums the movement on both axes regardless of direction, while wheelSteps_
    // keeps the signed vertical steps.
    glfwSetScrollCallback(window_, [](GLFWwindow* window, double dx, double dy) {
        auto* app = static_cast<App*>(glfwGetWindowUserPointer(window));
        app->scrollAccumulated_ += std::abs(dx) + std::abs(dy);
        app->wheelSteps_ += dy;
    });
    return true;
}

void App::onContentScale(GLFWwindow* window, float, float) {
    static_cast<App*>(glfwGetWindowUserPointer(window))->contentScaleChanged_ = true;
}

void App::onDrop(GLFWwindow* window, int count, const char** paths) {
    auto* app = static_cast<App*>(glfwGetWindowUserPointer(window));
    // GLFW's path strings are valid only during the callback, so each one is copied into a
    // std::string.
    for (int i = 0; i < count; ++i) app->droppedPaths_.emplace_back(paths[i]);
}

// Full screen here is a borderless window covering the monitor. A maximized window is restored
// first, so the saved position and size are the windowed ones that are put back later.
void App::toggleFullscreen() {
    if (!fullscreen_) {
        wasMaximized_ = glfwGetWindowAttrib(window_, GLFW_MAXIMIZED) != 0;
        if (wasMaximized_) glfwRestoreWindow(window_);
        glfwGetWindowPos(window_, &windowedX_, &windowedY_);
        glfwGetWindowSize(window_, &windowedWidth_, &windowedHeight_);
        GLFWmonitor* monitor = monitorOfWindow(window_);
        int mx = 0, my = 0;
        glfwGetMonitorPos(monitor, &mx, &my);
        const GLFWvidmode* mode = glfwGetVideoMode(monitor);
        glfwSetWindowAttrib(window_, GLFW_DECORATED, GLFW_FALSE);
        glfwSetWindowPos(window_, mx, my);
        if (mode) glfwSetWindowSize(window_, mode->width, mode->height);
        fullscreen_ = true;
    } else {
        // Decoration comes from the current setting, so a borderless change made while in full
        // screen takes effect on leaving it.
        glfwSetWindowAttrib(window_, GLFW_DECORATED, settings_.borderless ? GLFW_FALSE : GLFW_TRUE);
        glfwSetWindowPos(window_, windowedX_, windowedY_);
        glfwSetWindowSize(window_, windowedWidth_, windowedHeight_);
        if (wasMaximized_) glfwMaximizeWindow(window_);
        fullscreen_ = false;
    }
    settings_.fullscreen = fullscreen_;
    // The swap interval is set again after the switch; benchmark runs go without VSync.
    glfwSwapInterval(options_.benchmark ? 0 : 1);
}

void App::applyWindowFlags() {
    if (settings_.always_on_top != appliedAlwaysOnTop_) {
        glfwSetWindowAttrib(window_, GLFW_FLOATING, settings_.always_on_top ? GLFW_TRUE : GLFW_FALSE);
        appliedAlwaysOnTop_ = settings_.always_on_top;
    }
    // While in full screen the border change waits. appliedBorderless_ stays old, so the first
    // call after leaving full screen applies it.
    if (settings_.borderless != appliedBorderless_ && !fullscreen_) {
        glfwSetWindowAttrib(window_, GLFW_DECORATED, settings_.borderless ? GLFW_FALSE : GLFW_TRUE);
        appliedBorderless_ = settings_.borderless;
    }
}

void App::bringToFront() {
    logInfo("Weiterer Start: Fenster wird nach vorn geholt");
    // An iconified window is restored before it is shown and focused.
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
}
