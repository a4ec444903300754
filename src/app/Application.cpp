// The shared state, start-up, main loop and shutdown. See Application.h for the story.
#include "Application.h"

#include "Platform.h"
#include "PlatformWindow.h"
// The GL header comes first: it provides the declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

#include <cstring>
#include <iostream>

#include "fontCourier20.h"

// Definition order is construction order within this unit: the matrices, then bmFont, then
// sphere, which reads `subdivision` and `grid` (constant-initialised, so already set).
Matrix4 matrixModelView, matrixProjection, matrixModelViewProjection, matrixNormal;
BitmapFontData bmFont;
int subdivision = startSubdivision;
cubesphere::Grid grid = startGrid;
Cubesphere sphere(sphereRadius, subdivision, false, grid);

GLFWwindow* window = nullptr;
int windowWidth = startWindowWidth, windowHeight = startWindowHeight;
int fbWidth = startWindowWidth, fbHeight = startWindowHeight;
bool mouseLeftDown = false, mouseRightDown = false;
double mouseX = 0, mouseY = 0;
float cameraAngleX = 0, cameraAngleY = 0;
float cameraDistance = startCameraDistance;
int drawMode = startDrawMode;
int cubemapMode = startCubemapMode;
bool areaColouring = startAreaColouring;

char fpsText[fpsTextSize] = "";  // startFpsText from initSharedMem on
int fpsFrameCount = 0;
Timer fpsTimer;

unsigned int progId1 = 0, progId2 = 0, progId3 = 0, progId4 = 0;
bool programLinked[programCount] = {};
int uniform1[uniformCount1] = {}, uniform2[uniformCount2] = {}, uniform3[uniformCount3] = {},
    uniform4[uniformCount4] = {};
int attribVertexPosition = 0, attribVertexNormal = 1, attribVertexTexCoord = 2,
    attribVertexArea = 3;
unsigned int vaoId = 0, vboId = 0, iboId = 0, areaVboId = 0;
unsigned int texId1 = 0, texId2 = 0;

void initSharedMem() {
    resetSharedState();
    sphere.printSelf();
    std::cout << std::endl;
}

void resetSharedState() {
    windowWidth = startWindowWidth;
    windowHeight = startWindowHeight;
    fbWidth = startWindowWidth;
    fbHeight = startWindowHeight;
    mouseLeftDown = mouseRightDown = false;
    mouseX = mouseY = 0;
    cameraAngleX = cameraAngleY = 0;
    cameraDistance = startCameraDistance;
    drawMode = startDrawMode;
    cubemapMode = startCubemapMode;
    areaColouring = startAreaColouring;

    // At start-up the mesh is already the start one and is not built again.
    subdivision = startSubdivision;
    grid = startGrid;
    if (sphere.getSubdivision() != startSubdivision || sphere.getRadius() != sphereRadius ||
        sphere.getSmooth() || sphere.getGrid() != startGrid)
        sphere = Cubesphere(sphereRadius, startSubdivision, false, startGrid);
    matrixModelView = matrixProjection = matrixModelViewProjection = matrixNormal = Matrix4();

    std::strcpy(fpsText, startFpsText);
    fpsFrameCount = 0;
    fpsTimer = Timer();
}

void clearSharedMem() {
    glDeleteBuffers(1, &vboId);
    glDeleteBuffers(1, &iboId);
    glDeleteBuffers(1, &areaVboId);
    vboId = iboId = areaVboId = 0;
    glDeleteVertexArrays(1, &vaoId);
    vaoId = 0;
    glDeleteTextures(1, &texId1);
    glDeleteTextures(1, &texId2);
    texId1 = texId2 = 0;
}

void errorCallback(int, const char* description) {
    std::cout << "[ERROR]: " << description << std::endl;
}

namespace {

// One pass of the main loop: a frame, then the events, until the close flag is set.
bool loopStep() {
    if (glfwWindowShouldClose(window))
        return false;
    frame();
    glfwPollEvents();
    return true;
}

// Start-up up to the window: the mesh's summary, the window and its context, the loader and the
// versions. False, with the windowing library shut down again, when the window or the loader
// fails.
bool openWindow(int argc, char** argv) {
    initSharedMem();

    glfwInit();  // not checked: a failed init makes glfwCreateWindow fail below
    Platform::setWindowHints();

    // A process started with an empty argument vector has no argv[0]; GLFW needs a title.
    const char* title = (argc > 0 && argv[0]) ? argv[0] : "";
    window = glfwCreateWindow(startWindowWidth, startWindowHeight, title, nullptr, nullptr);
    if (!window) {
        std::cout << "[ERROR] Failed to create GLFW window" << std::endl;
        glfwTerminate();
        return false;
    }

    int width, height, framebufferWidth, framebufferHeight;
    Platform::getWindowSize(window, &width, &height);
    Platform::getFramebufferSize(window, &framebufferWidth, &framebufferHeight);
    std::cout << "GLFW window is created: " << width << "x" << height
              << " (Framebuffer: " << framebufferWidth << "x" << framebufferHeight << ")"
              << std::endl;

    glfwMakeContextCurrent(window);
    // Without entry points every GL call below would jump through a null pointer.
    if (!Platform::loadGL()) {
        std::cout << "[ERROR] Failed to load the OpenGL entry points" << std::endl;
        glfwTerminate();
        window = nullptr;
        return false;
    }

    std::cout << "OpenGL Version: " << reinterpret_cast<const char*>(glGetString(GL_VERSION))
              << std::endl;
    std::cout << "GLSL Version: "
              << reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION))
              << std::endl;
    return true;
}

// The rest of start-up, the steps of startUpSteps below: every GL object of the program and the
// GL state it starts from, in the current context, with the callbacks registered between the font
// and the textures. Each is short enough to be a task of its own in the page (the programs, the
// font's atlas and the two textures take 5 to 45 ms each at a phone's speed). A restore after a
// lost context walks the same list (the callbacks are set again, to the same functions).
void initPrograms() {
    initGLSL();  // start-up goes on with a failed program: its sphere is simply not drawn
}

void loadFont() {
    bmFont.loadFont(fontCourier20, bitmapCourier20);
}

void setCallbacks() {
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetCursorPosCallback(window, cursorPosCallback);
    // Registered after the steps above, so errors of glfwInit, glfwCreateWindow and those steps
    // are not printed: a failed window shows only its own line.
    glfwSetErrorCallback(errorCallback);
}

void loadTextures() {
    texId1 = loadTexture("grid512.bmp", true);
}

void loadCubemapTexture() {
    texId2 = loadCubemap("cubemap.bmp");
}

void startProjection() {
    toPerspective();
    glfwSwapInterval(1);
}

// clang-format off
void (*const startUpSteps[])() = {
    initGL,
    initPrograms,
    initVBO,
    loadFont,
    setCallbacks,
    loadTextures,
    loadCubemapTexture,
    startProjection,
};
// clang-format on
constexpr int startUpStepCount = sizeof startUpSteps / sizeof startUpSteps[0];

}  // namespace

// The window is opened at once, so that a page whose context cannot be made hears of it when
// main returns; the rest of start-up runs in the loop, in the page one step a task
// (PlatformWindow.h).
int runApplication(int argc, char** argv) {
    if (!openWindow(argc, argv))
        return 1;
    Platform::setContextLostCallback(releaseGLObjects);
    Platform::setContextRestoredCallback(recreateGLObjects);
    Platform::setFramesResumedCallback(restartFrameRate);
    reportState();
    Platform::runLoop(startUpSteps, startUpStepCount, loopStep, shutDown);
    return 0;
}

bool startUp(int argc, char** argv) {
    if (!openWindow(argc, argv))
        return false;
    for (void (*step)() : startUpSteps)
        step();
    return true;
}

// GL's tables keep a name until it is deleted, dead object or not: a name only forgotten would
// stay there for good, one set more for every loss.
void releaseGLObjects() {
    unsigned int* programs[programCount] = {&progId1, &progId2, &progId3, &progId4};
    for (int i = 0; i < programCount; ++i) {
        glDeleteProgram(*programs[i]);
        *programs[i] = 0;
        programLinked[i] = false;
    }
    clearSharedMem();
    bmFont.releaseGLObjects();
    Platform::releaseGLObjects();
}

// The window stays as it is.
void recreateGLObjects() {
    for (void (*step)() : startUpSteps)
        step();
    applyDrawMode();  // depth test and culling went back to the context's defaults
}

void shutDown() {
    glfwTerminate();
    // The context took the font's GL objects with it; bmFont, destroyed at exit, must not delete
    // them again.
    bmFont.forgetGLObjects();
    window = nullptr;
    std::cout << "Terminate program" << std::endl;
}
