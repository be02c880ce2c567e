// The user interface: drawn with Dear ImGui every frame over the visualisation, on the UI/render
// thread only. Owns the ImGui context and its GLFW and OpenGL back-ends.
#pragma once

#include "ui/UiContext.h"
#include "ui/UiRequests.h"

struct GLFWwindow;

class Ui {
public:
    Ui() = default;
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    // Creates the context and back-ends for `window`; false when ImGui could not start.
    bool init(GLFWwindow* window, float contentScale);
    // Applies a new content scale (clamped to 0.5..4) between frames and rebuilds the fonts.
    void setScale(float contentScale);

    void beginFrame();                          // back-end and core new-frame calls
    UiRequests draw(const UiContext& context);  // builds this frame's windows
    void render();                              // draws the built frame into the bound framebuffer

    bool wantsMouse() const;  // the pointer is over a window of the interface
    float scale() const { return scale_; }

private:
    bool initialized_ = false;
    float scale_ = 1.0f;
};
