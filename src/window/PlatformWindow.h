// PlatformWindow: the window part of the platform layer (Platform.h has the GL part): what the
// Application does with GLFW that differs between the desktop (GLFW's own event loop, glad) and
// the web page (GLFW emulated in JavaScript, the browser's animation frames). Library
// cubesphere::window, PlatformWindowDesktop.cpp or PlatformWindowWeb.cpp. Needs no context.
#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

namespace Platform {

// The window hints for an OpenGL 3.3 core context, before glfwCreateWindow.
void setWindowHints();
// Loads the GL entry points of the current context; false when they cannot be loaded.
bool loadGL();
// Calls `step` until it returns false, then `finish`. On the desktop this returns after
// `finish`; in the page it returns at once and the browser calls `step` once per animation
// frame, with the input events dispatched between the calls.
void runLoop(bool (*step)(), void (*finish)());

}  // namespace Platform

#endif
