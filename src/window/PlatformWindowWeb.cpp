// The web page's window part of PlatformWindow.h: emscripten's GLFW in JavaScript on the page's
// canvas, the browser's animation frames.
#include "PlatformWindow.h"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

namespace Platform {

namespace {

bool (*loopStep)() = nullptr;
void (*loopFinish)() = nullptr;

void loopIteration() {
    if (loopStep())
        return;
    emscripten_cancel_main_loop();
    loopFinish();
}

}  // namespace

void setWindowHints() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    // The scene clears to alpha 0: with an alpha channel the page would show through the canvas.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
}

bool loadGL() {
    return true;  // emscripten links the WebGL entry points directly
}

void runLoop(bool (*step)(), void (*finish)()) {
    loopStep = step;
    loopFinish = finish;
    // Frame rate 0: the browser's animation frames, its vertical sync. Returns at once; the
    // page keeps the program's state after main has returned.
    emscripten_set_main_loop(loopIteration, 0, false);
}

}  // namespace Platform
