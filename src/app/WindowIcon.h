// The window's identity on the desktop: the class the desktop entry names, and the icon drawn
// from the same picture as the installed one.
#pragma once

struct GLFWwindow;

// Window hints for the next window: X11 class and instance name, and the Wayland app id where
// this GLFW has one. Call before glfwCreateWindow.
void hintWindowIdentity();

// Sets the window icon from the embedded 48, 128 and 256 px renderings; logs when none decodes.
void applyWindowIcon(GLFWwindow* window);
