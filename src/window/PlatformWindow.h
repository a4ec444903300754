// PlatformWindow: the window part of the platform layer (Platform.h has the GL part): what the
// Application does with GLFW that differs between the desktop (GLFW's own event loop, glad) and
// the web page (GLFW emulated in JavaScript, the browser's animation frames), and what only a
// page goes through (its GL context lost and given back, frames paused while its tab is hidden)
// with the page's controls, which show the state the program reports. Library
// cubesphere::window, PlatformWindowDesktop.cpp or PlatformWindowWeb.cpp. Needs no context.
#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

struct GLFWwindow;

namespace Platform {

// The window hints for an OpenGL 3.3 core context, before glfwCreateWindow.
void setWindowHints();
// Loads the GL entry points of the current context; false when they cannot be loaded.
bool loadGL();
// Calls `step` until it returns false, then `finish`. On the desktop this returns after
// `finish`; in the page it returns at once and the browser calls `step` once per animation
// frame, with the input events dispatched between the calls.
void runLoop(bool (*step)(), void (*finish)());
// Calls `startSteps[0]` to `startSteps[startStepCount - 1]` in their order, the rest of start-up,
// then runs the loop as above. On the desktop all in one go; in the page one after another, each
// its own short task of the page's thread, so that the page answers while the program starts
// (Lighthouse counts a long task as blocking time), then the frames. The page's sizes and input
// that come during them reach the program once they are done, as a desktop's events wait for its
// first poll; a context lost and given back during them has them start again.
void runLoop(void (*const startSteps[])(), int startStepCount, bool (*step)(), void (*finish)());
// The window's size in screen units, its framebuffer's in pixels and the cursor in screen units
// (y down), as glfwGetWindowSize, glfwGetFramebufferSize and glfwGetCursorPos give them on the
// desktop. In the page the window is the canvas's box in CSS pixels, the framebuffer the
// canvas's device pixels and the cursor the pointer, each as the page last reported it.
void getWindowSize(GLFWwindow* window, int* width, int* height);
void getFramebufferSize(GLFWwindow* window, int* width, int* height);
void getCursorPos(GLFWwindow* window, double* x, double* y);
// What a page goes through and a desktop window does not; on the desktop neither is ever called.
// `restore` runs, between frames, once the browser has given back a GL context it took away:
// every GL object is gone, every value of the program's state is kept. `lost` runs, between
// frames, when the browser takes the context away: the frames stop until the restore, and GL
// calls do nothing, so `lost` can delete the names of the dead objects. `resume` runs when frames
// come again after a pause (a hidden tab), before the next frame.
void setContextLostCallback(void (*lost)());
void setContextRestoredCallback(void (*restore)());
void setFramesResumedCallback(void (*resume)());
// The page's controls show the program's state as it reports it here: `name` is the name of a
// control of the page (web/shell.html), `value` its current value, and `text`, when not null,
// the words the control shows for it, for values whose words only the program knows (a grid's
// name). Nothing on the desktop.
void showState(const char* name, int value, const char* text = nullptr);
// The overlay's text (lines ended by a newline) for a window taller than wide: true when the
// platform shows it itself, beside the picture (the page shows it as page text under a canvas
// that holds only the spheres), false when the program is to draw it (the desktop).
bool showInfoText(const char* text);

}  // namespace Platform

#endif
