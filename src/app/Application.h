// Application: the demo itself. It owns every long-lived object of the program as a global, opens
// one 1500 x 500 window with an OpenGL 3.3 core context, and draws the one `sphere` three times
// side by side (lit, lit and 2D-textured, lit and cube-mapped) under a text overlay. G steps the
// sphere through every grid of the library and H colours the middle sphere by cell area instead
// of its texture. src/main.cpp calls runApplication; the tests link the unit and drive its
// functions under a hidden window.
//
// The story, top to bottom:
//   - start-up (startUp, Application.cpp): initSharedMem prints the mesh summary, then the
//     window and context, the loader; then the steps of one ordered list: initGL and initGLSL
//     (ApplicationShaders.cpp), initVBO, the font, the callbacks, loadTexture and loadCubemap
//     (ApplicationTextures.cpp), toPerspective. runApplication opens the window, hands the
//     page's callbacks to the platform layer, reports the state to the page's controls
//     (reportState) and gives the list to the loop, which walks it first (on the desktop in one
//     go, in the page one step a task), then loops over frames and events until the
//     close flag, and calls shutDown;
//   - one frame (frame, ApplicationFrame.cpp): clear, the three views at x = -2.5, 0 and +2.5,
//     then showInfo/showFPS with an orthographic projection, then swap;
//   - between frames, inside glfwPollEvents, the callbacks (ApplicationInput.cpp and
//     framebufferSizeCallback) change only the shared state below, and for SPACE, G, D and ESC
//     the mesh buffers or GL state; a key tells the page's controls (reportState); the next
//     frame shows the result;
//   - in the page only, between frames too: releaseGLObjects when the context is lost,
//     recreateGLObjects when it is given back, and
//     restartFrameRate after a hidden tab, through the platform layer.
//
// Data model. Everything shared lives in the globals declared here, defined in Application.cpp
// and constructed in the order: matrices (identity), bmFont (no GL call), sphere (radius 1, level
// `subdivision` = 3, flat build, grid `grid`), so the mesh exists before any window. Each start
// value is a constant below, written once; resetSharedState puts every value back to it. GL names
// are 0 for "none"; the uniform tables hold, per program, the locations of matrixModelView,
// matrixModelViewProjection, matrixNormal, lightPosition, lightAmbient, lightDiffuse,
// lightSpecular, materialAmbient, materialDiffuse, materialSpecular, materialShininess (0..10),
// then map0 (11, programs 2 and 3) and cubemapMode (12, program 3); program 4, the middle sphere
// coloured by cell area, has the lit ones (0..10) as program 1. Window sizes are screen units,
// framebuffer sizes pixels. Everything runs on the main thread.
#ifndef APPLICATION_H
#define APPLICATION_H

#include <cubesphere/Cubesphere.h>

#include <vector>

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
constexpr cubesphere::Grid startGrid =
    cubesphere::Grid::equalAngle;  // named only when not this one
constexpr bool startAreaColouring = false;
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
extern int drawMode;           // 0 filled, 1 wireframe, 2 points
extern int cubemapMode;        // 1 object space, 2 reflection, 3 refraction
extern int subdivision;        // 0..6
extern cubesphere::Grid grid;  // one of allGrids; G steps to the next
extern bool areaColouring;     // the middle sphere by cell area (program 4) instead of its texture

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
              uniformCount3 = slotCubemapMode + 1, uniformCount4 = uniformCount1;
constexpr int programCount = 4;

// GL objects and the uniform-location tables. They follow the objects in the context, which
// the init functions create and clearSharedMem releases; resetSharedState leaves them.
extern unsigned int progId1, progId2, progId3, progId4;
// Whether progId1..4 linked in the last initGLSL; frame skips the view of one that did not.
extern bool programLinked[programCount];
extern int uniform1[uniformCount1], uniform2[uniformCount2], uniform3[uniformCount3],
    uniform4[uniformCount4];
// attribVertexArea reads areaVboId: each vertex's cell area over the mean cell area, which only
// program 4 uses.
extern int attribVertexPosition, attribVertexNormal, attribVertexTexCoord, attribVertexArea;
extern unsigned int vaoId, vboId, iboId, areaVboId;
extern unsigned int texId1, texId2;
extern const char *vsSource1, *fsSource1, *vsSource2, *fsSource2, *vsSource3, *fsSource3,
    *vsSource4, *fsSource4;

// Start-up, shutdown and the windowing library's errors (Application.cpp).
int runApplication(int argc, char** argv);  // the body of main; returns the exit status
// Everything before the first frame, in one go. False, with the windowing library shut down
// again, when the window or the loader fails. The benchmarks call it to time the program's
// start-up.
bool startUp(int argc, char** argv);
void shutDown();  // terminates the windowing library and prints "Terminate program"
// The start-up values, then the sphere's summary and an empty line on standard output.
void initSharedMem();
// Every value of the shared state above back to its start value, the mesh to its start build and
// the frame rate to its first frame; no GL call. Tests call it between cases.
void resetSharedState();
void clearSharedMem();
// For a context the browser took away (the page): every GL name of the program deleted (the
// calls do nothing on a lost context, but free the names) and set to 0, the state kept.
void releaseGLObjects();
// Every GL object made again through start-up's own steps, for a context that was lost and given
// back (the page), after releaseGLObjects: the state (level, modes, camera) is kept, so the next
// frame shows what the last one did.
void recreateGLObjects();
void errorCallback(int error, const char* description);

// GL state and programs (ApplicationShaders.cpp).
void initGL();
bool initGLSL();
// initGLSL with other sources, program N from vertexSources[N-1] and fragmentSources[N-1]: the
// same ids, tables, start-up values and logs. Lets a test feed a broken shader.
bool initGLSL(const char* const vertexSources[programCount],
              const char* const fragmentSources[programCount]);

// Buffers, frames and projections (ApplicationFrame.cpp).
// Uploads the sphere's vertices, indices and relative cell areas into the same names each time.
void initVBO();
// One value per vertex: the spherical area of the vertex's cell (triangles 2c and 2c + 1, corners
// projected onto the unit sphere) over the mean of all cells. Meant for the flat build, where no
// two cells share a vertex. Empty for a mesh without vertices.
void computeRelativeCellAreas(const Cubesphere& mesh, std::vector<float>& areas);
void frame();
void toPerspective();
void toOrtho();
// Load matrixProjection for a width x height window. A window with no area (minimised) keeps
// the last usable projection instead of dividing by zero, and the result is false.
bool setPerspective(int width, int height);
bool setOrtho(int width, int height);
void framebufferSizeCallback(GLFWwindow*, int width, int height);  // sizes are queried again
// The information lines, the hint and the frame rate over the picture; in a window taller than
// wide, through Platform::showInfoText where the platform shows them itself.
void showInfo();
void showFPS();     // countFrame, then drawFps
void countFrame();  // one frame more, and the rate's text anew once a second is over
void drawFps();     // the rate's text in the top right corner
// A new interval of the frame rate starts now, for frames that come again after a pause (a
// hidden tab): the last rate stays shown until the interval is over.
void restartFrameRate();
// The overlay's texts, formatted into fixed buffers (no allocation per frame). The information
// lines are five, and a sixth "Grid: <name>" for a grid other than startGrid; the result is how
// many were written.
constexpr int maxInfoLineCount = 6, infoLineSize = 48;
int formatInfoLines(const Cubesphere& mesh, char (&lines)[maxInfoLineCount][infoLineSize]);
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
// Tells the page's controls the level, the drawing mode, the cube-map mode, the grid (with its
// name) and the area colouring (Platform::showState).
void reportState();
// The grid after `current` in allGrids, the first after the last.
cubesphere::Grid nextGrid(cubesphere::Grid current);
void keyCallback(GLFWwindow*, int key, int scancode, int action, int mods);
void mouseButtonCallback(GLFWwindow*, int button, int action, int mods);
void cursorPosCallback(GLFWwindow*, double x, double y);  // screen units, y down

#endif
