// The web page's window part of PlatformWindow.h: emscripten's GLFW in JavaScript makes the
// WebGL 2 context on the page's canvas, the browser's animation frames run the loop, and the
// page (web/page.js, web/shell.html) tells the program everything else through the functions
// exported below: the canvas's sizes, the pointer, the keys, a lost and restored context, a
// hidden tab. They reach the program through the callbacks it registered with GLFW, as GLFW's
// own events would; GLFW's listeners on the canvas and the window are kept from the events by
// the page, which decides what is the program's.
#include "PlatformWindow.h"

#include <GLFW/glfw3.h>
#include <emscripten/emscripten.h>

#include <cstring>

extern "C" {

// web/page.js.
void platformPageRunning();  // the loop runs: the page sizes the canvas and takes its input
void platformPageFirstFrame();
void platformPageStopped();  // before `finish`: the canvas keeps the last picture
void platformPageState(const char* name, int value, const char* text);
void platformPageInfo(const char* text);

// Called by the page, between frames. Sizes: the window in CSS pixels, the framebuffer in the
// canvas's device pixels, which the page has set. Positions in CSS pixels from the canvas's top
// left corner. Keys are GLFW's key codes, actions GLFW_PRESS (1) and GLFW_RELEASE (0).
EMSCRIPTEN_KEEPALIVE void platformResize(int width, int height, int framebufferWidth,
                                         int framebufferHeight);
EMSCRIPTEN_KEEPALIVE void platformCursor(double x, double y);
EMSCRIPTEN_KEEPALIVE void platformButton(int button, int action);
EMSCRIPTEN_KEEPALIVE void platformKey(int key, int action);
EMSCRIPTEN_KEEPALIVE void platformContextLost();
EMSCRIPTEN_KEEPALIVE void platformContextRestored();
EMSCRIPTEN_KEEPALIVE void platformFramesResumed();
}

namespace Platform {

namespace {

void (*const* startSteps)() = nullptr;
int startStepCount = 0, nextStartStep = 0;
bool (*loopStep)() = nullptr;
void (*loopFinish)() = nullptr;
void (*contextLost)() = nullptr;
void (*contextRestored)() = nullptr;
void (*framesResumed)() = nullptr;
bool firstFrameDrawn = false;
bool running = false;

// The sizes and the cursor as the page last reported them; until its first report the canvas is
// the window GLFW made.
struct Reported {
    bool sized = false;
    int windowWidth = 0, windowHeight = 0, framebufferWidth = 0, framebufferHeight = 0;
    double cursorX = 0, cursorY = 0;
};
Reported reported;

// What the page reports while start-up's steps run, for the program once they are done: whether
// the size and the cursor changed (the last of each is in `reported`), and the keys and buttons
// in their order, as many as a person can press in the few tasks start-up takes.
struct Waiting {
    bool resized = false, moved = false;
    struct Press {
        bool key;
        int code, action;
    };
    Press presses[32];
    int pressCount = 0;
};
Waiting waiting;

// The overlay's text as the page shows it, so that it hears only of a change.
char shownInfo[1024] = "";

bool starting() {
    return nextStartStep < startStepCount;
}

void wait(bool key, int code, int action) {
    if (waiting.pressCount < int(sizeof waiting.presses / sizeof waiting.presses[0]))
        waiting.presses[waiting.pressCount++] = {key, code, action};
}

void deliverWaiting() {
    GLFWwindow* window = glfwGetCurrentContext();
    const Waiting events = waiting;
    waiting = Waiting();
    if (!window)
        return;
    if (events.resized) {
        const GLFWframebuffersizefun resized = glfwSetFramebufferSizeCallback(window, nullptr);
        glfwSetFramebufferSizeCallback(window, resized);
        if (resized)
            resized(window, reported.framebufferWidth, reported.framebufferHeight);
    }
    if (events.moved)
        platformCursor(reported.cursorX, reported.cursorY);
    for (int i = 0; i < events.pressCount; ++i) {
        const Waiting::Press& press = events.presses[i];
        if (press.key)
            platformKey(press.code, press.action);
        else
            platformButton(press.code, press.action);
    }
}

void loopIteration() {
    if (starting()) {
        startSteps[nextStartStep++]();
        if (starting())
            return;
        emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
        deliverWaiting();
        // The first frame at once, in the last step's task, rather than a display frame later.
    }
    const bool more = loopStep();
    if (!firstFrameDrawn) {
        firstFrameDrawn = true;
        platformPageFirstFrame();
    }
    if (more)
        return;
    running = false;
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
    running = true;
    // Frame rate 0: the browser's animation frames, its vertical sync. Returns at once; the
    // page keeps the program's state after main has returned.
    emscripten_set_main_loop(loopIteration, 0, false);
    platformPageRunning();
}

void runLoop(void (*const steps[])(), int stepCount, bool (*step)(), void (*finish)()) {
    startSteps = steps;
    startStepCount = stepCount;
    nextStartStep = 0;
    runLoop(step, finish);
    // The steps one after another, each its own task, without waiting for an animation frame
    // (eight frames would be 130 ms more before the first); the frames then on the display's.
    if (starting())
        emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

void getWindowSize(GLFWwindow* window, int* width, int* height) {
    if (!reported.sized) {
        glfwGetWindowSize(window, width, height);
        return;
    }
    *width = reported.windowWidth;
    *height = reported.windowHeight;
}

// emscripten's GLFW has the framebuffer as large as the window; the canvas has the device's
// pixels.
void getFramebufferSize(GLFWwindow* window, int* width, int* height) {
    if (!reported.sized) {
        glfwGetWindowSize(window, width, height);
        return;
    }
    *width = reported.framebufferWidth;
    *height = reported.framebufferHeight;
}

void getCursorPos(GLFWwindow*, double* x, double* y) {
    *x = reported.cursorX;
    *y = reported.cursorY;
}

void setContextLostCallback(void (*lost)()) {
    contextLost = lost;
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

bool showInfoText(const char* text) {
    if (std::strncmp(text, shownInfo, sizeof shownInfo - 1) != 0) {
        std::strncpy(shownInfo, text, sizeof shownInfo - 1);
        platformPageInfo(shownInfo);
    }
    return true;
}

}  // namespace Platform

// The program's callbacks are read back through GLFW's setters, which return the one they
// replace.
void platformResize(int width, int height, int framebufferWidth, int framebufferHeight) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (!Platform::running || !window)
        return;
    int oldWidth, oldHeight, oldFramebufferWidth, oldFramebufferHeight;
    Platform::getWindowSize(window, &oldWidth, &oldHeight);
    Platform::getFramebufferSize(window, &oldFramebufferWidth, &oldFramebufferHeight);
    if (width == oldWidth && height == oldHeight && framebufferWidth == oldFramebufferWidth &&
        framebufferHeight == oldFramebufferHeight)
        return;  // as the desktop's GLFW, no callback for a size that did not change
    Platform::reported = {true,
                          width,
                          height,
                          framebufferWidth,
                          framebufferHeight,
                          Platform::reported.cursorX,
                          Platform::reported.cursorY};
    if (Platform::starting()) {
        Platform::waiting.resized = true;
        return;
    }
    const GLFWframebuffersizefun resized = glfwSetFramebufferSizeCallback(window, nullptr);
    glfwSetFramebufferSizeCallback(window, resized);
    if (resized)
        resized(window, framebufferWidth, framebufferHeight);
}

void platformCursor(double x, double y) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (!Platform::running || !window)
        return;
    Platform::reported.cursorX = x;
    Platform::reported.cursorY = y;
    if (Platform::starting()) {
        Platform::waiting.moved = true;
        return;
    }
    const GLFWcursorposfun moved = glfwSetCursorPosCallback(window, nullptr);
    glfwSetCursorPosCallback(window, moved);
    if (moved)
        moved(window, x, y);
}

void platformButton(int button, int action) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (!Platform::running || !window)
        return;
    if (Platform::starting()) {
        Platform::wait(false, button, action);
        return;
    }
    const GLFWmousebuttonfun pressed = glfwSetMouseButtonCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, pressed);
    if (pressed)
        pressed(window, button, action, 0);
}

void platformKey(int key, int action) {
    GLFWwindow* window = glfwGetCurrentContext();
    if (!Platform::running || !window)
        return;
    if (Platform::starting()) {
        Platform::wait(true, key, action);
        return;
    }
    const GLFWkeyfun typed = glfwSetKeyCallback(window, nullptr);
    glfwSetKeyCallback(window, typed);
    if (typed)
        typed(window, key, 0, action, 0);
}

void platformContextLost() {
    if (!Platform::running)
        return;
    emscripten_pause_main_loop();
    if (Platform::contextLost)
        Platform::contextLost();
}

void platformContextRestored() {
    if (!Platform::running)
        return;
    // Start-up's steps made some of the lost objects: they start again in the new context.
    if (Platform::starting())
        Platform::nextStartStep = 0;
    else if (Platform::contextRestored)
        Platform::contextRestored();
    emscripten_resume_main_loop();
}

void platformFramesResumed() {
    if (Platform::running && Platform::framesResumed)
        Platform::framesResumed();
}
