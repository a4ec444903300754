// The web page's window part of PlatformWindow.h: emscripten's GLFW in JavaScript on the page's
// canvas, the browser's animation frames, and the page's side of them in web/page.js (sizes,
// pointer input, a lost context, a hidden tab, the end of the program and the controls).
#include "PlatformWindow.h"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

extern "C" {

// web/page.js.
void platformPageRunning();  // the loop runs: the page sizes the canvas and takes its input
void platformPageFirstFrame();
void platformPageStopped();  // before `finish`: the canvas keeps the last picture
void platformPageState(const char* name, int value, const char* text);

// Called by web/page.js, between frames.
EMSCRIPTEN_KEEPALIVE void platformContextRestored();
EMSCRIPTEN_KEEPALIVE void platformFramesResumed();
}

namespace Platform {

namespace {

bool (*loopStep)() = nullptr;
void (*loopFinish)() = nullptr;
void (*contextRestored)() = nullptr;
void (*framesResumed)() = nullptr;
bool firstFrameDrawn = false;

void loopIteration() {
    const bool running = loopStep();
    if (!firstFrameDrawn) {
        firstFrameDrawn = true;
        platformPageFirstFrame();
    }
    if (running)
        return;
    emscripten_cancel_main_loop();
    platformPageStopped();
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
    platformPageRunning();
}

void setContextRestoredCallback(void (*restore)()) {
    contextRestored = restore;
}

void setFramesResumedCallback(void (*resume)()) {
    framesResumed = resume;
}

void showState(const char* name, int value, const char* text) {
    platformPageState(name, value, text);
}

}  // namespace Platform

void platformContextRestored() {
    if (Platform::contextRestored)
        Platform::contextRestored();
}

void platformFramesResumed() {
    if (Platform::framesResumed)
        Platform::framesResumed();
}
