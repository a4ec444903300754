// The desktop's window part of PlatformWindow.h: GLFW's context hints, glad's loader, a plain loop.
#include "PlatformWindow.h"

#include <glad/gl.h>

// glad's header comes first: it provides the GL declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

namespace Platform {

void setWindowHints() {
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
}

bool loadGL() {
    return gladLoadGL(glfwGetProcAddress) != 0;
}

void runLoop(bool (*step)(), void (*finish)()) {
    while (step()) {
    }
    finish();
}

void runLoop(void (*const startSteps[])(), int startStepCount, bool (*step)(), void (*finish)()) {
    for (int i = 0; i < startStepCount; ++i)
        startSteps[i]();
    runLoop(step, finish);
}

void getWindowSize(GLFWwindow* window, int* width, int* height) {
    glfwGetWindowSize(window, width, height);
}

void getFramebufferSize(GLFWwindow* window, int* width, int* height) {
    glfwGetFramebufferSize(window, width, height);
}

void getCursorPos(GLFWwindow* window, double* x, double* y) {
    glfwGetCursorPos(window, x, y);
}

// A desktop context is not taken away, and its frames are not paused.
void setContextLostCallback(void (*)()) {}
void setContextRestoredCallback(void (*)()) {}
void setFramesResumedCallback(void (*)()) {}

void showState(const char*, int, const char*) {}

bool showInfoText(const char*) {
    return false;
}

}  // namespace Platform
