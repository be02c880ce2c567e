// Window class and icon through GLFW.
#include "app/WindowIcon.h"

#include <vector>

// GLFW must not pull in the system's GL header (glad declares OpenGL).
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/Log.h"
#include "render/Assets.h"
#include "render/ImageTexture.h"

void hintWindowIdentity() {
    // The desktop entry's StartupWMClass: the desktop groups the window under its entry and icon.
    glfwWindowHintString(GLFW_X11_CLASS_NAME, PULSORIA_APP_ID);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "pulsoria");
#ifdef GLFW_WAYLAND_APP_ID
    glfwWindowHintString(GLFW_WAYLAND_APP_ID, PULSORIA_APP_ID);
#endif
}

void applyWindowIcon(GLFWwindow* window) {
    std::vector<DecodedImage> pictures;
    for (const char* name : {"icons/pulsoria-48.png", "icons/pulsoria-128.png", "icons/pulsoria-256.png"}) {
        const auto bytes = findAsset(name);
        if (!bytes) continue;
        if (auto picture = decodeImage(*bytes)) pictures.push_back(std::move(*picture));
    }
    if (pictures.empty()) {
        logWarn("Fenster-Symbol fehlt");
        return;
    }
    std::vector<GLFWimage> images;
    for (DecodedImage& picture : pictures) images.push_back({picture.width, picture.height, picture.rgba.data()});
    glfwSetWindowIcon(window, int(images.size()), images.data());
}
