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

// Every GL object of the program and the GL state it starts from, in the current context, in two
// halves: start-up registers the callbacks between them, and a restore after a lost context runs
// both. The first half: the GL state, the programs, the mesh's buffers and the font.
void createSceneObjects() {
    initGL();
    initGLSL();  // start-up goes on with a failed program: its sphere is simply not drawn
    initVBO();
    bmFont.loadFont(fontCourier20, bitmapCourier20);
}

// The second half: the textures, and the projection of the window's size.
void createTextures() {
    texId1 = loadTexture("grid512.bmp", true);
    texId2 = loadCubemap("cubemap.bmp");
    toPerspective();
}

}  // namespace

// In the web page runLoop returns at once and the page runs the loop (PlatformWindow.h).
int runApplication(int argc, char** argv) {
    if (!startUp(argc, argv))
        return 1;
    Platform::setContextLostCallback(releaseGLObjects);
    Platform::setContextRestoredCallback(recreateGLObjects);
    Platform::setFramesResumedCallback(restartFrameRate);
    reportState();
    Platform::runLoop(loopStep, shutDown);
    return 0;
}

bool startUp(int argc, char** argv) {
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

    createSceneObjects();
    glfwSetFramebufferSizeCallback(window, framebufferSizeCallback);
    glfwSetKeyCallback(window, keyCallback);
    glfwSetMouseButtonCallback(window, mouseButtonCallback);
    glfwSetCursorPosCallback(window, cursorPosCallback);
    // Registered last, so errors of glfwInit, glfwCreateWindow and the steps above are not
    // printed: a failed window shows only its own line.
    glfwSetErrorCallback(errorCallback);
    createTextures();
    glfwSwapInterval(1);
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

// The callbacks and the window stay as they are.
void recreateGLObjects() {
    createSceneObjects();
    createTextures();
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
