// Application: the demo itself. It owns every long-lived object of the program as a global, opens
// one 1500 x 500 window with an OpenGL 3.3 core context, and draws the one `sphere` three times
// side by side (lit, lit and 2D-textured, lit and cube-mapped) under a text overlay. src/main.cpp
// calls runApplication; the tests link the unit and drive its functions under a hidden window.
//
// The story, top to bottom:
//   - start-up (startUp, Application.cpp): initSharedMem prints the mesh summary, then the
//     window and context, the loader, initGL and initGLSL (ApplicationShaders.cpp), initVBO, the
//     font, the callbacks, loadTexture and loadCubemap (ApplicationTextures.cpp), toPerspective;
//     runApplication then loops over frames and events until the close flag, and calls shutDown;
//   - one frame (frame, ApplicationFrame.cpp): clear, the three views at x = -2.5, 0 and +2.5,
//     then showInfo/showFPS with an orthographic projection, then swap;
//   - between frames, inside glfwPollEvents, the callbacks (ApplicationInput.cpp and
//     framebufferSizeCallback) change only the shared state below, and for SPACE, D and ESC the
//     mesh buffers or GL state; the next frame shows the result;
//   - in the page only, between frames too: recreateGLObjects after a lost context and
//     restartFrameRate after a hidden tab, through the platform layer.
//
// Data model. Everything shared lives in the globals declared here, defined in Application.cpp
// and constructed in the order: matrices (identity), bmFont (no GL call), sphere (radius 1, level
// `subdivision` = 3, flat build), so the mesh exists before any window. Each start value is a
// constant below, written once; resetSharedState puts every value back to it. GL names are 0 for
// "none"; the uniform tables hold, per program, the locations of matrixModelView,
// matrixModelViewProjection, matrixNormal, lightPosition, lightAmbient, lightDiffuse,
// lightSpecular, materialAmbient, materialDiffuse, materialSpecular, materialShininess (0..10),
// then map0 (11, programs 2 and 3) and cubemapMode (12, program 3). Window sizes are screen
// units, framebuffer sizes pixels. Everything runs on the main thread.
#ifndef APPLICATION_H
#define APPLICATION_H

#include <cubesphere/Cubesphere.h>
#include "BitmapFontData.h"
#include "Matrices.h"
#include "Timer.h"

struct GLFWwindow;

// Start values. The window is created at the start size, and the framebuffer sizes start equal
// to it until the first query.
constexpr int startWindowWidth = 1500, startWindowHeight = 500;
constexpr float startCameraDistance = 3.7f;
constexpr int startDrawMode = 0;     // filled
constexpr int startCubemapMode = 1;  // object space
constexpr int startSubdivision = 3;
constexpr float sphereRadius = 1.0f;
constexpr char startFpsText[] = "0.0 FPS";

// Window, camera and input state.
extern GLFWwindow* window;
extern int windowWidth, windowHeight;  // refreshed by toPerspective and toOrtho
extern int fbWidth, fbHeight;
extern bool mouseLeftDown, mouseRightDown;
extern double mouseX, mouseY;
extern float cameraAngleX, cameraAngleY;  // degrees
extern float cameraDistance;
extern int drawMode;     // 0 filled, 1 wireframe, 2 points
extern int cubemapMode;  // 1 object space, 2 reflection, 3 refraction
extern int subdivision;  // 0..6

// The mesh, the text renderer and the matrices of the last draw.
extern Cubesphere sphere;
extern BitmapFontData bmFont;
extern Matrix4 matrixModelView, matrixProjection, matrixModelViewProjection, matrixNormal;

// The overlay's frame rate (showFPS): the text shown, the frames counted since it was written
// and the timer of the interval. The timer is not started before the first frame.
constexpr int fpsTextSize = 32;
extern char fpsText[fpsTextSize];
extern int fpsFrameCount;
extern Timer fpsTimer;

// The entry of each uniform in the location tables; program N uses the first uniformCountN.
enum UniformSlot {
    slotModelView,
    slotModelViewProjection,
    slotNormal,
    slotLightPosition,
    slotLightAmbient,
    slotLightDiffuse,
    slotLightSpecular,
    slotMaterialAmbient,
    slotMaterialDiffuse,
    slotMaterialSpecular,
    slotMaterialShininess,
    slotMap0,
    slotCubemapMode
};
constexpr int uniformCount1 = slotMap0, uniformCount2 = slotCubemapMode,
              uniformCount3 = slotCubemapMode + 1;

// GL objects and the uniform-location tables. They follow the objects in the context, which
// the init functions create and clearSharedMem releases; resetSharedState leaves them.
extern unsigned int progId1, progId2, progId3;
extern bool programLinked[3];  // progId1..3 linked in the last initGLSL; frame skips the others
extern int uniform1[uniformCount1], uniform2[uniformCount2], uniform3[uniformCount3];
extern int attribVertexPosition, attribVertexNormal, attribVertexTexCoord;
extern unsigned int vaoId, vboId, iboId;
extern unsigned int texId1, texId2;
extern const char *vsSource1, *fsSource1, *vsSource2, *fsSource2, *vsSource3, *fsSource3;

// Start-up, shutdown and the windowing library's errors (Application.cpp).
int runApplication(int argc, char** argv);  // the body of main; returns the exit status
// Everything before the first frame. False, with the windowing library shut down again, when
// the window or the loader fails. The benchmarks call it to time the program's start-up.
bool startUp(int argc, char** argv);
void shutDown();  // terminates the windowing library and prints "Terminate program"
// The start-up values, then the sphere's summary and an empty line on standard output.
void initSharedMem();
// Every value of the shared state above back to its start value, the mesh to its start build and
// the frame rate to its first frame; no GL call. Tests call it between cases.
void resetSharedState();
void clearSharedMem();
// Every GL object made again through start-up's own steps, for a context that was lost and given
// back (the page): the names of the lost objects are forgotten, not deleted, and the state (level,
// modes, camera) is kept, so the next frame shows what the last one did.
void recreateGLObjects();
void errorCallback(int error, const char* description);

// GL state and programs (ApplicationShaders.cpp).
void initGL();
bool initGLSL();
// initGLSL with other sources, program N from vertexSources[N-1] and fragmentSources[N-1]: the
// same ids, tables, start-up values and logs. Lets a test feed a broken shader.
bool initGLSL(const char* const vertexSources[3], const char* const fragmentSources[3]);

// Buffers, frames and projections (ApplicationFrame.cpp).
void initVBO();
void frame();
void toPerspective();
void toOrtho();
// Load matrixProjection for a width x height window. A window with no area (minimised) keeps
// the last usable projection instead of dividing by zero, and the result is false.
bool setPerspective(int width, int height);
bool setOrtho(int width, int height);
void framebufferSizeCallback(GLFWwindow*, int width, int height);  // sizes are queried again
void showInfo();
void showFPS();
// A new interval of the frame rate starts now, for frames that come again after a pause (a
// hidden tab): the last rate stays shown until the interval is over.
void restartFrameRate();
// The overlay's texts, formatted into fixed buffers (no allocation per frame).
constexpr int infoLineCount = 5, infoLineSize = 48;
void formatInfoLines(const Cubesphere& mesh, char (&lines)[infoLineCount][infoLineSize]);
void formatFps(char (&text)[fpsTextSize], int frameCount, double seconds);
// Prints one "[ERROR] OpenGL error 0x.... in <where>" line per pending GL error and returns how
// many there were. frame calls it when the build defines CUBESPHERE_CHECK_GL (Debug builds).
int checkGLErrors(const char* where);

// Textures (ApplicationTextures.cpp). Both return a new texture name, or 0 on failure.
unsigned int loadTexture(const char* fileName, bool wrap);
// Reads the six faces base0.ext .. base5.ext for the name base.ext (split at the last dot).
unsigned int loadCubemap(const char* fileName);

// Input (ApplicationInput.cpp).
// The GL state of `drawMode`: polygon mode, depth test and face culling.
void applyDrawMode();
// Tells the page's controls the level, the drawing mode and the cube-map mode
// (Platform::showState).
void reportState();
void keyCallback(GLFWwindow*, int key, int scancode, int action, int mods);
void mouseButtonCallback(GLFWwindow*, int button, int action, int mods);
void cursorPosCallback(GLFWwindow*, double x, double y);  // screen units, y down

#endif
