// The planet viewer's state, start-up, frame and input. See PlanetViewer.h for the story.
#include "PlanetViewer.h"

#include "Platform.h"
#include "PlatformWindow.h"
// The GL header comes first: it provides the declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

#include <cubesphere/Lod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "BitmapFontData.h"
#include "Pictures.h"
#include "PlanetOptions.h"
#include "PlanetView.h"
#include "ShaderLog.h"
#include "Timer.h"
#include "TriangleEdges.h"
#include "fontCourier20.h"

namespace cubesphere {

namespace {

constexpr double verticalFovDegrees = 45.0;
constexpr double pixelError = 1.0;
constexpr unsigned int patchQuads = 16;
constexpr int gridPictureSize = 512;
// The sky: a colour no lit ground pixel has (the ground is never darker than a quarter of its
// colour, and no colour of the level palette or the grid picture is this dark blue).
constexpr float skyColour[3] = {0.02f, 0.03f, 0.08f};
// One colour a level, repeating every eight: neighbours one level apart always differ.
constexpr float levelColours[8][3] = {
    {0.90f, 0.30f, 0.25f}, {0.95f, 0.65f, 0.20f}, {0.90f, 0.90f, 0.30f}, {0.40f, 0.80f, 0.30f},
    {0.25f, 0.75f, 0.80f}, {0.35f, 0.50f, 0.95f}, {0.65f, 0.40f, 0.90f}, {0.90f, 0.45f, 0.75f}};
constexpr float lineColour[3] = {0.05f, 0.05f, 0.05f};

// Camera-relative: a vertex is the patch's centre minus the eye (in double on the CPU, then
// float) plus its float offset, so its float value is small wherever the eye is small and the
// picture near the eye keeps its precision at any distance from the planet's centre.
const char* vertexSource = R"(
#version 330 core
uniform mat4 viewProjection;  // the view's rotation and the projection: no translation
uniform vec3 patchFromEye;    // float(patch centre - eye), metres
in vec3 offset;               // vertex - patch centre, metres
in vec3 normal;
in vec2 texCoord;
out vec3 vNormal;
out vec2 vTexCoord;
void main()
{
    vNormal = normal;
    vTexCoord = texCoord;
    gl_Position = viewProjection * vec4(patchFromEye + offset, 1.0);
}
)";

const char* fragmentSource = R"(
#version 330 core
uniform vec3 colour;
uniform vec3 lightDirection;  // unit, towards the light
uniform int mode;             // 0 colour, 1 grid picture, 2 line
uniform sampler2D gridPicture;
in vec3 vNormal;
in vec2 vTexCoord;
out vec4 fragColour;
void main()
{
    if (mode == 2) {
        fragColour = vec4(colour, 1.0);
        return;
    }
    vec3 base = mode == 1 ? texture(gridPicture, vTexCoord).rgb : colour;
    float light = 0.25 + 0.75 * max(dot(normalize(vNormal), lightDirection), 0.0);
    fragColour = vec4(base * light, 1.0);
}
)";

struct Viewer {
    PlanetOptions options;
    PlanetView view;
    bool levelColouring = true;  // false: the grid picture
    bool wireframe = false;
    bool relief = true;
    Grid grid = Grid::equalAngle;
    bool settingsChanged = true;  // the Lod is set up again before the next update
    bool viewJumped = true;       // the next frame settles the selection (settleLod)

    GLFWwindow* window = nullptr;
    int fbWidth = 0, fbHeight = 0;
    bool turning = false, climbing = false;  // the left, the right button held
    bool cursorKnown = false;                // mouseX, mouseY hold a position the events gave
    double mouseX = 0, mouseY = 0;

    Lod lod;
    LodSettings settings;
    PlanetInfo info;
    char infoText[planetInfoTextSize] = "";
    char viewText[planetViewTextSize] = "";
    long frameCount = 0;
    Timer runTimer;
    // Over a --frames run: the slowest frame, the slowest update, the most triangles.
    Timer frameTimer;
    double slowestFrame = 0, slowestLod = 0;
    unsigned long mostTriangles = 0;
    double startAltitude = 0;

    GLuint program = 0;
    GLint viewProjectionAt = -1, patchFromEyeAt = -1, colourAt = -1, lightAt = -1, modeAt = -1,
          pictureAt = -1;
    GLuint gridTexture = 0;
    GLuint indexBuffer = 0;
    unsigned int lineFirst[patchVariantCount] = {}, lineCount[patchVariantCount] = {};
    std::vector<GLuint> slotBuffers, slotArrays;  // one a Lod slot, 0 until first used
    BitmapFontData font;
};

Viewer viewer;

constexpr GLuint offsetAttribute = 0, normalAttribute = 1, texCoordAttribute = 2;

GLuint compile(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    Platform::shaderSource(shader, source);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::cout << "[ERROR] planet shader: " << log << std::endl;
    }
    return shader;
}

bool makeProgram() {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    Viewer& v = viewer;
    v.program = glCreateProgram();
    glAttachShader(v.program, vs);
    glAttachShader(v.program, fs);
    glBindAttribLocation(v.program, offsetAttribute, "offset");
    glBindAttribLocation(v.program, normalAttribute, "normal");
    glBindAttribLocation(v.program, texCoordAttribute, "texCoord");
    glLinkProgram(v.program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(v.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        std::cout << "[ERROR] the planet's program did not link" << std::endl;
        return false;
    }
    v.viewProjectionAt = glGetUniformLocation(v.program, "viewProjection");
    v.patchFromEyeAt = glGetUniformLocation(v.program, "patchFromEye");
    v.colourAt = glGetUniformLocation(v.program, "colour");
    v.lightAt = glGetUniformLocation(v.program, "lightDirection");
    v.modeAt = glGetUniformLocation(v.program, "mode");
    v.pictureAt = glGetUniformLocation(v.program, "gridPicture");
    return true;
}

void makeGridTexture() {
    const std::vector<unsigned char> pixels = Pictures::makeGrid(gridPictureSize);
    glGenTextures(1, &viewer.gridTexture);
    glBindTexture(GL_TEXTURE_2D, viewer.gridTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, gridPictureSize, gridPictureSize, 0, GL_RGB,
                 GL_UNSIGNED_BYTE, pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The 16 triangle variants, then the lines of each, in one element buffer that every slot's
// vertex array binds: the lines serve the wireframe on the desktop and in the page alike.
void makeIndexBuffer() {
    Viewer& v = viewer;
    const PatchIndices& patchIndices = v.lod.getIndices();
    std::vector<std::uint32_t> all(patchIndices.indices.begin(), patchIndices.indices.end());
    for (unsigned int variant = 0; variant < patchVariantCount; ++variant) {
        v.lineFirst[variant] = unsigned(all.size());
        appendTriangleEdges(patchIndices.indices.data() + patchIndices.first[variant],
                            patchIndices.count[variant], all);
        v.lineCount[variant] = unsigned(all.size()) - v.lineFirst[variant];
    }
    if (v.indexBuffer == 0)
        glGenBuffers(1, &v.indexBuffer);
    // Bound outside any vertex array here; each slot's array binds it again.
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, v.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(std::uint32_t)),
                 all.data(), GL_STATIC_DRAW);
}

// A Lod with the viewer's grid and relief; its slots' buffers are refilled as it builds them.
bool setUpLod() {
    Viewer& v = viewer;
    v.settings.shape.radius = planetRadius;
    v.settings.shape.grid = v.grid;
    v.settings.shape.quads = patchQuads;
    v.settings.shape.relief.enabled = v.relief;
    v.settings.culling = true;
    // Flying, one new split an update, and up to four patches built ahead for the leaves just
    // outside the view: a descent or a turn builds its patches over frames instead of in one
    // long one. A fresh Lod or a jump settles in one frame (settleLod).
    v.settings.maxNewSplits = 1;
    v.settings.aheadBuilds = 4;
    std::string error;
    if (!v.lod.setup(v.settings, error)) {
        std::cout << "[ERROR] " << error << std::endl;
        return false;
    }
    v.settingsChanged = false;
    v.viewJumped = true;
    makeIndexBuffer();
    return true;
}

void uploadSlot(unsigned int slot) {
    Viewer& v = viewer;
    if (slot >= v.slotBuffers.size()) {
        v.slotBuffers.resize(slot + 1, 0);
        v.slotArrays.resize(slot + 1, 0);
    }
    const Patch& patch = v.lod.getPatch(slot);
    const std::size_t vertices = patch.offsets.size() / 3;
    const GLsizeiptr positionBytes = GLsizeiptr(vertices * 3 * sizeof(float));
    const GLsizeiptr texCoordBytes = GLsizeiptr(vertices * 2 * sizeof(float));
    if (v.slotArrays[slot] == 0) {
        glGenVertexArrays(1, &v.slotArrays[slot]);
        glGenBuffers(1, &v.slotBuffers[slot]);
    }
    glBindVertexArray(v.slotArrays[slot]);
    glBindBuffer(GL_ARRAY_BUFFER, v.slotBuffers[slot]);
    glBufferData(GL_ARRAY_BUFFER, 2 * positionBytes + texCoordBytes, nullptr, GL_DYNAMIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, positionBytes, patch.offsets.data());
    glBufferSubData(GL_ARRAY_BUFFER, positionBytes, positionBytes, patch.normals.data());
    glBufferSubData(GL_ARRAY_BUFFER, 2 * positionBytes, texCoordBytes, patch.texCoords.data());
    glEnableVertexAttribArray(offsetAttribute);
    glVertexAttribPointer(offsetAttribute, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(normalAttribute);
    glVertexAttribPointer(normalAttribute, 3, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<void*>(positionBytes));
    glEnableVertexAttribArray(texCoordAttribute);
    glVertexAttribPointer(texCoordAttribute, 2, GL_FLOAT, GL_FALSE, 0,
                          reinterpret_cast<void*>(2 * positionBytes));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, v.indexBuffer);
    glBindVertexArray(0);
}

// Column-major, as GL takes it: rows right, up and -forward (the view's rotation), then a
// perspective projection.
void makeViewProjection(const PlanetCamera& camera, double nearPlane, double farPlane,
                        float matrix[16]) {
    const double aspect = viewer.fbHeight > 0 ? double(viewer.fbWidth) / viewer.fbHeight : 1.0;
    const double f = 1.0 / std::tan(verticalFovDegrees * 3.14159265358979323846 / 360.0);
    const double a = (farPlane + nearPlane) / (nearPlane - farPlane);
    const double b = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    for (int column = 0; column < 3; ++column) {
        matrix[column * 4 + 0] = float(f / aspect * camera.right[column]);
        matrix[column * 4 + 1] = float(f * camera.up[column]);
        matrix[column * 4 + 2] = float(-a * camera.forward[column]);
        matrix[column * 4 + 3] = float(camera.forward[column]);
    }
    matrix[12] = 0;
    matrix[13] = 0;
    matrix[14] = float(b);
    matrix[15] = 0;
}

double groundHeightBelow(const PlanetView& view) {
    if (!viewer.relief)
        return 0;
    double direction[3];
    getPlanetDirection(view.latitude, view.longitude, direction);
    return getReliefHeight(viewer.settings.shape.relief,
                           UnitVector{direction[0], direction[1], direction[2]}) *
           planetRadius;
}

void drawPatches(const PlanetCamera& camera, bool lines) {
    Viewer& v = viewer;
    const PatchIndices& patchIndices = v.lod.getIndices();
    glUniform1i(v.modeAt, lines ? 2 : v.levelColouring ? 0 : 1);
    if (lines)
        glUniform3fv(v.colourAt, 1, lineColour);
    for (const DrawnPatch& drawn : v.lod.getDrawn()) {
        const Patch& patch = v.lod.getPatch(drawn.slot);
        float fromEye[3];
        getFromEye(patch.centre, camera.eye, fromEye);
        glUniform3fv(v.patchFromEyeAt, 1, fromEye);
        if (!lines)
            glUniform3fv(v.colourAt, 1, levelColours[patch.cell.level % 8]);
        glBindVertexArray(v.slotArrays[drawn.slot]);
        if (lines)
            glDrawElements(GL_LINES, GLsizei(v.lineCount[drawn.variant]), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(std::size_t(v.lineFirst[drawn.variant]) * 4));
        else
            glDrawElements(
                GL_TRIANGLES, GLsizei(patchIndices.count[drawn.variant]), GL_UNSIGNED_INT,
                reinterpret_cast<void*>(std::size_t(patchIndices.first[drawn.variant]) * 4));
    }
    glBindVertexArray(0);
}

// After a start or a jump the view is not where the tree was grown: the budgeted updates would
// show coarse ground, even ground above the eye, for many frames. The same updates run until
// one has nothing more to split for the view (at most a few hundred, each uploading its patches).
void settleLod(const LodCamera& camera) {
    Viewer& v = viewer;
    for (int update = 0; update < 512; ++update) {
        const LodStats stats = v.lod.getStats();
        if (stats.built == stats.builtAhead)
            return;
        v.lod.update(camera);
        for (unsigned int slot : v.lod.getBuilt())
            uploadSlot(slot);
    }
}

void frame() {
    Viewer& v = viewer;
    Platform::getFramebufferSize(v.window, &v.fbWidth, &v.fbHeight);
    glViewport(0, 0, v.fbWidth, v.fbHeight);
    glClearColor(skyColour[0], skyColour[1], skyColour[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (v.fbWidth <= 0 || v.fbHeight <= 0)
        return;  // minimised: nothing to select for
    if (v.settingsChanged && !setUpLod())
        return;

    const double ground = groundHeightBelow(v.view);
    const PlanetCamera camera = getPlanetCamera(v.view, ground);
    LodCamera lodCamera;
    for (int k = 0; k < 3; ++k) {
        lodCamera.eye[k] = camera.eye[k];
        lodCamera.forward[k] = camera.forward[k];
        lodCamera.up[k] = camera.up[k];
    }
    lodCamera.verticalFov = verticalFovDegrees * 3.14159265358979323846 / 180;
    lodCamera.viewportWidth = v.fbWidth;
    lodCamera.viewportHeight = v.fbHeight;
    lodCamera.pixelError = pixelError;
    Timer lodTimer;
    lodTimer.start();
    v.lod.update(lodCamera);
    lodTimer.stop();
    for (unsigned int slot : v.lod.getBuilt())
        uploadSlot(slot);
    // Not timed: the information line and the figures give the update of a frame in flight.
    if (v.viewJumped) {
        settleLod(lodCamera);
        v.viewJumped = false;
    }

    // Near: a fraction of the height over the ground below; far: the horizon of the highest
    // ground seen over the lowest.
    const double limit = getReliefLimit(v.settings.shape.relief) * planetRadius;
    const double low = planetRadius - limit, high = planetRadius + limit;
    const double distance = planetRadius + ground + v.view.altitude;
    const double nearPlane = std::max(0.05, 0.3 * v.view.altitude);
    const double farPlane = std::sqrt(std::max(0.0, distance * distance - low * low)) +
                            std::sqrt(high * high - low * low) + nearPlane;
    float viewProjection[16];
    makeViewProjection(camera, nearPlane, farPlane, viewProjection);
    // From the viewer's side: above and a little to the right of the eye's ground point.
    float light[3];
    double length = 0;
    double lightDirection[3];
    for (int k = 0; k < 3; ++k) {
        lightDirection[k] = 3 * camera.ground[k] + camera.right[k] + camera.up[k];
        length += lightDirection[k] * lightDirection[k];
    }
    for (int k = 0; k < 3; ++k)
        light[k] = float(lightDirection[k] / std::sqrt(length));

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(v.program);
    glUniformMatrix4fv(v.viewProjectionAt, 1, GL_FALSE, viewProjection);
    glUniform3fv(v.lightAt, 1, light);
    glUniform1i(v.pictureAt, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, v.gridTexture);
    if (v.wireframe) {
        // The lines win the depth test against the faces they outline.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
    }
    drawPatches(camera, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    if (v.wireframe)
        drawPatches(camera, true);

    const LodStats stats = v.lod.getStats();
    v.info.altitude = v.view.altitude;
    v.info.patches = stats.drawn;
    v.info.triangles = stats.triangles;
    v.info.finestLevel = stats.finestLevel;
    v.info.lodMilliseconds = lodTimer.getElapsedTimeInMilliSec();
    formatPlanetInfo(v.info, v.infoText);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    v.font.setWindowSize(v.fbWidth, v.fbHeight);
    // A dark shadow one pixel down and right keeps the white line readable over light ground
    // (the grid picture).
    const float textY = float(v.fbHeight - v.font.getBase() - 2);
    v.font.setColor(0, 0, 0, 1);
    v.font.drawText(5, textY - 1, v.infoText);
    v.font.setColor(1, 1, 1, 1);
    v.font.drawText(4, textY, v.infoText);
}

void reportView() {
    formatPlanetView(viewer.view, viewer.viewText);
    Platform::showState("view", 0, viewer.viewText);
}

void reportState() {
    Platform::showState("colouring", viewer.levelColouring ? 1 : 0);
    Platform::showState("wireframe", viewer.wireframe ? 1 : 0);
    Platform::showState("grid", int(viewer.grid), getGridName(viewer.grid));
    Platform::showState("relief", viewer.relief ? 1 : 0);
    reportView();
}

// A --frames run: the frame rate counts from the end of the first frame (which builds every
// patch of the start at once); with --descend the altitude falls by the same factor each frame,
// from the start to 2 m at the last.
bool measureRun() {
    Viewer& v = viewer;
    if (v.frameCount == 1) {
        v.runTimer.start();
        v.frameTimer.start();
        v.startAltitude = v.view.altitude;
        return true;
    }
    const double frameSeconds = v.frameTimer.getElapsedTime();
    v.frameTimer.start();
    v.slowestFrame = std::max(v.slowestFrame, frameSeconds);
    v.slowestLod = std::max(v.slowestLod, v.info.lodMilliseconds);
    v.mostTriangles = std::max(v.mostTriangles, v.info.triangles);
    if (v.frameCount <= v.options.frames) {
        if (v.options.descend)
            v.view.altitude = v.startAltitude * std::pow(minAltitude / v.startAltitude,
                                                         double(v.frameCount) / v.options.frames);
        return true;
    }
    const double seconds = v.runTimer.getElapsedTime();
    std::printf(
        "%ld frames in %.2f s: %.1f frames a second, slowest frame %.1f ms, slowest "
        "level-of-detail update %.2f ms, most triangles %lu (last: %s)\n",
        v.options.frames, seconds, double(v.options.frames) / seconds, v.slowestFrame * 1000,
        v.slowestLod, v.mostTriangles, v.infoText);
    std::fflush(stdout);
    return false;
}

bool loopStep() {
    Viewer& v = viewer;
    if (glfwWindowShouldClose(v.window))
        return false;
    frame();
    glfwSwapBuffers(v.window);
    ++v.frameCount;
    if (v.options.frames > 0 && !measureRun())
        return false;
    glfwPollEvents();
    return true;
}

// The last view, so that a run can be taken up again where it ended (--view).
void shutDown() {
    formatPlanetView(viewer.view, viewer.viewText);
    std::cout << "View: " << viewer.viewText << std::endl;
    glfwTerminate();
    viewer.font.forgetGLObjects();
    viewer.window = nullptr;
    std::cout << "Terminate program" << std::endl;
}

void keyCallback(GLFWwindow*, int key, int, int action, int) {
    if (action == GLFW_PRESS || action == GLFW_REPEAT)
        planetKey(key);
}

// A drag starts where its button went down: the cursor as the motion events before the press
// left it, not as the pointer is when the press is handled, which may be later (a slow frame) and
// farther. Before any motion the platform's cursor is all there is.
void mouseButtonCallback(GLFWwindow* sender, int button, int action, int) {
    if (!viewer.cursorKnown) {
        Platform::getCursorPos(sender, &viewer.mouseX, &viewer.mouseY);
        viewer.cursorKnown = true;
    }
    if (button == GLFW_MOUSE_BUTTON_LEFT)
        viewer.turning = action == GLFW_PRESS;
    if (button == GLFW_MOUSE_BUTTON_RIGHT)
        viewer.climbing = action == GLFW_PRESS;
}

// The left button turns; the right one, like the page's pinch (web/page.js), climbs down as it
// drags down: five screen units a notch, as a pinch spreading by 100 CSS pixels moves it.
void cursorPosCallback(GLFWwindow*, double x, double y) {
    if (viewer.turning)
        planetDrag(x - viewer.mouseX, y - viewer.mouseY);
    else if (viewer.climbing)
        planetClimb((y - viewer.mouseY) / 5);
    viewer.mouseX = x;
    viewer.mouseY = y;
    viewer.cursorKnown = true;
}

void scrollCallback(GLFWwindow*, double, double y) {
    planetClimb(y);
}

bool makeGLObjects() {
    if (!makeProgram())
        return false;
    makeGridTexture();
    viewer.font.loadFont(fontCourier20, bitmapCourier20);
    viewer.settingsChanged = true;  // the Lod's slots are built and uploaded again
    return true;
}

}  // namespace

void planetDrag(double dx, double dy) {
    // A drag across the window's height turns by its field of view: the ground follows the
    // pointer near the screen's centre.
    int width = 0, height = 0;
    Platform::getWindowSize(viewer.window, &width, &height);
    turnView(viewer.view, dx, dy, verticalFovDegrees / (height > 0 ? height : 1));
    reportView();
}

void planetClimb(double notches) {
    changeAltitude(viewer.view, notches);
    reportView();
}

void planetKey(int key) {
    Viewer& v = viewer;
    switch (key) {
        case GLFW_KEY_ESCAPE:
            glfwSetWindowShouldClose(v.window, GLFW_TRUE);
            return;
        case GLFW_KEY_PAGE_DOWN:
        case GLFW_KEY_E:
            changeAltitude(v.view, 1);
            break;
        case GLFW_KEY_PAGE_UP:
        case GLFW_KEY_Q:
            changeAltitude(v.view, -1);
            break;
        case GLFW_KEY_UP:
        case GLFW_KEY_W:
            moveAlongHeading(v.view, 1);
            break;
        case GLFW_KEY_DOWN:
        case GLFW_KEY_S:
            moveAlongHeading(v.view, -1);
            break;
        case GLFW_KEY_LEFT:
        case GLFW_KEY_A:
            turnView(v.view, -5, 0, 1);
            break;
        case GLFW_KEY_RIGHT:
        case GLFW_KEY_D:
            turnView(v.view, 5, 0, 1);
            break;
        case GLFW_KEY_C:
            v.levelColouring = !v.levelColouring;
            break;
        case GLFW_KEY_L:
            v.wireframe = !v.wireframe;
            break;
        case GLFW_KEY_G: {
            bool afterCurrent = false;
            Grid next = allGrids[0];
            for (Grid candidate : allGrids) {
                if (afterCurrent) {
                    next = candidate;
                    break;
                }
                afterCurrent = candidate == v.grid;
            }
            v.grid = next;
            v.settingsChanged = true;
            std::cout << "Grid: " << getGridName(v.grid) << std::endl;
            break;
        }
        case GLFW_KEY_R:
            v.relief = !v.relief;
            v.settingsChanged = true;
            std::cout << "Relief: " << (v.relief ? "on" : "off") << std::endl;
            break;
        default:
            return;
    }
    reportState();
}

const char* planetViewText() {
    formatPlanetView(viewer.view, viewer.viewText);
    return viewer.viewText;
}

bool planetSetView(const char* text) {
    std::string error;
    if (!parsePlanetView(text, viewer.view, error)) {
        std::cout << "[ERROR] " << error << std::endl;
        return false;
    }
    viewer.viewJumped = true;
    reportView();
    return true;
}

// The context is lost: every GL name deleted (calls that do nothing on a lost context, and give
// the names back on a live one) and set to 0; the frames wait for the restore.
void planetReleaseGL() {
    Viewer& v = viewer;
    glDeleteProgram(v.program);
    glDeleteTextures(1, &v.gridTexture);
    glDeleteBuffers(1, &v.indexBuffer);
    glDeleteBuffers(GLsizei(v.slotBuffers.size()), v.slotBuffers.data());
    glDeleteVertexArrays(GLsizei(v.slotArrays.size()), v.slotArrays.data());
    v.program = 0;
    v.gridTexture = 0;
    v.indexBuffer = 0;
    v.slotBuffers.clear();
    v.slotArrays.clear();
    v.font.releaseGLObjects();
    Platform::releaseGLObjects();
}

void planetRestoreGL() {
    makeGLObjects();
}

int runPlanetViewer(int argc, char** argv) {
    Viewer& v = viewer;
    std::string error;
    if (!parsePlanetOptions(argc, argv, v.options, error)) {
        std::cout << "cubesphere-planet: " << error << std::endl;
        return 2;
    }
    if (v.options.help) {
        std::cout << planetUsage;
        return 0;
    }
    v.view = v.options.view;

    glfwInit();  // not checked: a failed init makes glfwCreateWindow fail below
    Platform::setWindowHints();
    v.window =
        glfwCreateWindow(v.options.width, v.options.height, "cubesphere-planet", nullptr, nullptr);
    if (!v.window) {
        std::cout << "[ERROR] Failed to create GLFW window" << std::endl;
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(v.window);
    if (!Platform::loadGL()) {
        std::cout << "[ERROR] Failed to load the OpenGL entry points" << std::endl;
        glfwTerminate();
        return 1;
    }
    int width = 0, height = 0;
    Platform::getFramebufferSize(v.window, &width, &height);
    std::cout << "GLFW window is created: " << v.options.width << "x" << v.options.height
              << " (Framebuffer: " << width << "x" << height << ")" << std::endl;
    std::cout << "OpenGL Version: " << reinterpret_cast<const char*>(glGetString(GL_VERSION))
              << std::endl;
    if (!makeGLObjects()) {
        glfwTerminate();
        return 1;
    }
    formatPlanetView(v.view, v.viewText);
    std::cout << "View: " << v.viewText << std::endl;

    glfwSetKeyCallback(v.window, keyCallback);
    glfwSetMouseButtonCallback(v.window, mouseButtonCallback);
    glfwSetCursorPosCallback(v.window, cursorPosCallback);
    glfwSetScrollCallback(v.window, scrollCallback);
    // --frames measures the drawing, not the display's refresh.
    glfwSwapInterval(v.options.frames > 0 ? 0 : 1);

    Platform::setContextLostCallback(planetReleaseGL);
    Platform::setContextRestoredCallback(planetRestoreGL);
    reportState();
    Platform::runLoop(loopStep, shutDown);
    return 0;
}

}  // namespace cubesphere
