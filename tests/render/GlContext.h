// A hidden GLFW window with an OpenGL context for the gl tests: 4.5 core, or 4.1 core when
// PULSORIA_TEST_GL41 is set (run it together with MESA_GL_VERSION_OVERRIDE=4.1).
#pragma once

// GLFW must not pull in the system GL header; glad provides the functions.
#define GLFW_INCLUDE_NONE

#include <cstdlib>

#include <GLFW/glfw3.h>
#include <glad/gl.h>

class GlContext {
public:
    GlContext() {
        if (!glfwInit()) return;
        const bool gl41 = std::getenv("PULSORIA_TEST_GL41") != nullptr;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, gl41 ? 1 : 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        window_ = glfwCreateWindow(64, 64, "render test", nullptr, nullptr);
        if (!window_) return;
        glfwMakeContextCurrent(window_);
        version_ = gladLoadGL(glfwGetProcAddress);
    }
    ~GlContext() {
        if (window_) glfwDestroyWindow(window_);
        glfwTerminate();
    }
    bool ok() const { return window_ && version_; }
    int major() const { return GLAD_VERSION_MAJOR(version_); }
    int minor() const { return GLAD_VERSION_MINOR(version_); }
    bool computeAvailable() const { return major() > 4 || (major() == 4 && minor() >= 3); }

private:
    GLFWwindow* window_ = nullptr;
    int version_ = 0;
};
