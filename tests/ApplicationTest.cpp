// The Application in-process, on a real OpenGL 3.3 core context of a hidden 1500 x 500 window
// (run under an X display; scripts/test.sh provides Xvfb). Each test starts from the start-up
// state: the programs, the mesh buffers at level 3 and the font exist; textures do not.
#include <glad/gl.h>
// glad's header comes first: it provides the GL declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <cubesphere/CellQuality.h>

#include "Application.h"
#include "CoutCapture.h"
#include "fontCourier20.h"

using cubesphere::allGrids;
using cubesphere::CellQuality;
using cubesphere::getGridName;
using cubesphere::Grid;
using cubesphere::measureCellQuality;

namespace {

// The hidden window and its context, made once per process, with the start-up steps that come
// before the textures.
void openContext() {
    // A function-local static keeps its value between calls, so the second and later calls return
    // at once and the tests share one window, one context and one set of programs.
    static bool opened = false;
    if (opened)
        return;
    // Set before the steps that can fail: a start-up without a display is tried once and not again
    // for each test. Later calls then return quietly, and SetUp has to notice the null window
    // itself.
    opened = true;
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no X display? run under xvfb-run";
    // Hints apply to windows created after them, so they have to stand before glfwCreateWindow.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    window = glfwCreateWindow(1500, 500, "ApplicationTest", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // gladLoadGL looks up the entry points of the current context, and the init functions below
    // call them, so the order is context, loader, then GL.
    glfwMakeContextCurrent(window);
    ASSERT_NE(gladLoadGL(glfwGetProcAddress), 0);
    // Holds back what the start-up steps print, such as the mesh summary of initSharedMem(), until
    // the function returns. The texts themselves are checked in ConsoleLines.
    CoutCapture quiet;
    initSharedMem();
    initGL();
    initGLSL();
    initVBO();
    bmFont.loadFont(fontCourier20, bitmapCourier20);
}

// Brings the shared globals and the GL state back to their start values before a test, since the
// window, the context and the programs outlive it. The programs are not rebuilt here: a test that
// links broken sources has to call initGLSL() with the good ones before it ends, or the tests
// after it draw with the broken set.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        openContext();
        // An ASSERT inside openContext() leaves that function only, and a second call does not
        // report the failure again. This check ends the test before the first GL call without a
        // context.
        ASSERT_NE(window, nullptr);
        // Earlier tests of the same process may have changed any of this.
        resetSharedState();
        // Comes after the reset, which puts the sphere back to level 3: the buffers may still hold
        // another level or grid. After the Escape test their names are 0, and this call makes them
        // anew.
        initVBO();
        initGL();
        // A test that pressed D may have left lines or points as the polygon mode, which would
        // also change how later frames are drawn.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // The Escape test leaves the close request set on the shared window, and InputTest expects
        // it to be unset.
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        // The reset leaves matrixProjection as the identity. This reads the window's sizes and
        // sets the viewport and the perspective matrix from them.
        toPerspective();
        // glGetError hands out one recorded error a call, so the loop runs until none is left. An
        // old error would otherwise be counted by the next checkGLErrors() of this test.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

// ----- Fixed GL state -----

TEST_F(ApplicationTest, FixedStateOfTheScene) {
    GLint alignment = 0, depthFunc = 0, cullFace = 0, frontFace = 0;
    // Starts at 1, so the zeros expected below have to come from the query and not from the
    // initial values.
    GLfloat clearColor[4] = {1, 1, 1, 1};
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    EXPECT_EQ(alignment, 4);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(cullFace, GL_BACK);
    EXPECT_EQ(frontFace, GL_CCW);
    for (float component : clearColor)
        EXPECT_EQ(component, 0.0f);
    // Without it the mipmapped cube-map lookups show the cube's edges on the right sphere.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP_SEAMLESS));
}

// ----- Programs -----

TEST_F(ApplicationTest, ProgramsLinkWithNoLogAndStartupUniforms) {
    // The programs are built a second time under the capture: a compile or link log would show up
    // as text, and an empty string means that all shaders went through without one.
    CoutCapture capture;
    EXPECT_TRUE(initGLSL());
    EXPECT_EQ(capture.text(), "");

    // Starts at -1, which is no program name, so that the expected 0 is known to come from GL.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0) << "no program stays current";

    // Copied after initGLSL(), so that the checks look at the programs this call has built and not
    // at earlier ones.
    const unsigned int ids[programCount] = {progId1, progId2, progId3, progId4};
    const int* tables[programCount] = {uniform1, uniform2, uniform3, uniform4};
    const int counts[programCount] = {uniformCount1, uniformCount2, uniformCount3, uniformCount4};
    // The order is that of the slots in the uniform tables: 0 is matrixModelView, 10 the
    // shininess, 11 map0 and 12 cubemapMode. The loop checks the first counts[p] names for a
    // program, so a new uniform has to take the same place here and in the tables.
    const char* names[13] = {"matrixModelView",   "matrixModelViewProjection",
                             "matrixNormal",      "lightPosition",
                             "lightAmbient",      "lightDiffuse",
                             "lightSpecular",     "materialAmbient",
                             "materialDiffuse",   "materialSpecular",
                             "materialShininess", "map0",
                             "cubemapMode"};
    // The start value of one uniform, found by its slot. The slots listed are looked up in all the
    // programs, so each program needs its own copy of the light and material values.
    struct Value {
        int entry;
        float want[4];
    };
    // clang-format off
    const Value values[] = {
        {3, {0, 0, 1, 0}},
        {4, {0.5f, 0.5f, 0.5f, 1}},
        {5, {0.7f, 0.7f, 0.7f, 1}},
        {6, {1, 1, 1, 1}},
        {7, {0.5f, 0.5f, 0.5f, 1}},
        {8, {0.9f, 0.9f, 0.9f, 1}},
        {9, {0.7f, 0.7f, 0.7f, 1}},
        {10, {128, 0, 0, 0}},
    };
    // clang-format on
    for (int p = 0; p < programCount; ++p) {
        SCOPED_TRACE("program " + std::to_string(p + 1));
        GLint linked = GL_FALSE;
        glGetProgramiv(ids[p], GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        for (int i = 0; i < counts[p]; ++i) {
            EXPECT_EQ(tables[p][i], glGetUniformLocation(ids[p], names[i])) << names[i];
            // glGetUniformLocation gives -1 for a name that is not an active uniform. The
            // comparison above would pass with -1 on both sides, so this line is what proves that
            // the uniform exists.
            EXPECT_NE(tables[p][i], -1) << names[i] << " not found";
        }
        for (const Value& value : values) {
            float have[4] = {};
            glGetUniformfv(ids[p], tables[p][value.entry], have);
            // Slot 10, the shininess, is a single float, and the query fills one element of
            // `have`. The other slots compared here are four-component vectors.
            const int size = value.entry == 10 ? 1 : 4;
            for (int k = 0; k < size; ++k)
                EXPECT_FLOAT_EQ(have[k], value.want[k]) << names[value.entry] << "[" << k << "]";
        }
        // The mesh has one vertex array for all the programs, so position and normal need the same
        // locations in each of them: those that RebuildRefillsTheSameBuffers finds enabled in the
        // array.
        EXPECT_EQ(glGetAttribLocation(ids[p], "vertexPosition"), 0);
        EXPECT_EQ(glGetAttribLocation(ids[p], "vertexNormal"), 1);
    }
    EXPECT_EQ(glGetAttribLocation(progId2, "vertexTexCoord"), 2);
    EXPECT_EQ(glGetAttribLocation(progId4, "vertexArea"), 3);
    GLint unit = -1, mode = -1;
    // A sampler uniform holds the number of a texture unit, not a texture name: 0 stands for
    // GL_TEXTURE0.
    glGetUniformiv(progId2, uniform2[11], &unit);
    EXPECT_EQ(unit, 0) << "map0 of program 2";
    glGetUniformiv(progId3, uniform3[11], &unit);
    EXPECT_EQ(unit, 0) << "map0 of program 3";
    glGetUniformiv(progId3, uniform3[12], &mode);
    EXPECT_EQ(mode, 1) << "cubemapMode";
}

// Replaces chosen shaders with text that cannot compile and checks three things for each case:
// which log headers are printed and in which order, which are not printed, and which programs
// still link. One broken program must not keep the others from being built.
TEST_F(ApplicationTest, BrokenSourcesPrintTheirLogHeaders) {
    const char* broken = "\n// broken on purpose\n#version 330\nvoid main() { not glsl }\n";
    // `headersInOrder` have to follow one another in the output, with any driver text between
    // them, while `absent` must not occur anywhere in it. `linked` is separate from the logs: in
    // the second case program 2 is not linked either, yet its link log is listed as absent.
    struct Case {
        const char* name;
        bool brokenVertex[programCount], brokenFragment[programCount];
        std::vector<std::string> headersInOrder, absent;
        bool linked[programCount];
    };
    // clang-format off
    const Case cases[] = {
        {"fragment shader of program 3", {false, false, false, false}, {false, false, true, false}, {"===== Fragment Shader Log #3 =====\n", "===== GLSL Program Log #3 =====\n"}, {"#1", "#2", "Vertex Shader Log #3", "#4"}, {true, true, false, true}},
        {"vertex shader of 1 and fragment shader of 2: only program 1's link log", {true, false, false, false}, {false, true, false, false}, {"===== Vertex Shader Log #1 =====\n", "===== Fragment Shader Log #2 =====\n", "===== GLSL Program Log #1 =====\n"}, {"Program Log #2", "#3", "#4", "Fragment Shader Log #1", "Vertex Shader Log #2"}, {false, false, true, true}},
        {"vertex shader of program 4", {false, false, false, true}, {false, false, false, false}, {"===== Vertex Shader Log #4 =====\n", "===== GLSL Program Log #4 =====\n"}, {"#1", "#2", "#3", "Fragment Shader Log #4"}, {true, true, true, false}},
    };
    // clang-format on
    const char* vertexSources[programCount] = {vsSource1, vsSource2, vsSource3, vsSource4};
    const char* fragmentSources[programCount] = {fsSource1, fsSource2, fsSource3, fsSource4};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two arrays hold pointers to the source texts: the broken text where the case asks
        // for it and the usual source elsewhere. With broken vertex shader 1 and broken fragment
        // shader 2, vs[0] and fs[1] are replaced.
        const char *vs[programCount], *fs[programCount];
        for (int i = 0; i < programCount; ++i) {
            vs[i] = c.brokenVertex[i] ? broken : vertexSources[i];
            fs[i] = c.brokenFragment[i] ? broken : fragmentSources[i];
        }
        CoutCapture capture;
        EXPECT_FALSE(initGLSL(vs, fs));
        const std::string log = capture.text();
        // The search for a header starts behind the one found before it. This checks the order,
        // where a plain search from the start would only check that the headers are there.
        std::size_t at = 0;
        for (const std::string& header : c.headersInOrder) {
            const std::size_t found = log.find(header, at);
            EXPECT_NE(found, std::string::npos)
                << "want \"" << header << "\" after byte " << at << " in:\n"
                << log;
            // After a missing header the position stays where it was, so the headers behind it are
            // still looked for and one gap gives one failure.
            if (found != std::string::npos)
                at = found + header.size();
        }
        for (const std::string& text : c.absent)
            EXPECT_EQ(log.find(text), std::string::npos) << "have \"" << text << "\" in:\n" << log;
        const unsigned int ids[programCount] = {progId1, progId2, progId3, progId4};
        for (int i = 0; i < programCount; ++i) {
            GLint linked = GL_FALSE;
            glGetProgramiv(ids[i], GL_LINK_STATUS, &linked);
            // GL's own answer and the flag in programLinked have to agree with the case, and so
            // with each other.
            EXPECT_EQ(linked == GL_TRUE, c.linked[i]) << "program " << i + 1;
            EXPECT_EQ(programLinked[i], c.linked[i]) << "program " << i + 1;
        }
    }
    // The programs stay in place for the whole process, and SetUp does not rebuild them. Later
    // tests need the good set back.
    EXPECT_TRUE(initGLSL());
}

// Drawing with a program that did not link would leave the previous view's program current and
// draw the right sphere with program 2, overwriting its matrices.
TEST_F(ApplicationTest, FrameSkipsTheViewOfAProgramThatDidNotLink) {
    const char* vs[programCount] = {vsSource1, vsSource2, vsSource3, vsSource4};
    // Program 3 draws the right sphere. The other three get their usual sources and link.
    const char* fs[programCount] = {fsSource1, fsSource2, "#version 330\nbroken", fsSource4};
    {
        CoutCapture quiet;
        ASSERT_FALSE(initGLSL(vs, fs));
    }
    // Errors left by the failed build are dropped here, so that the check after frame() counts
    // those of the frame alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    CoutCapture capture;
    frame();
    EXPECT_EQ(checkGLErrors("test"), 0);
    EXPECT_EQ(capture.text(), "");
    float modelView[16] = {};
    glGetUniformfv(progId2, uniform2[0], modelView);
    // Element 12 is the x part of the translation. The middle sphere stands at x = 0 and the right
    // one at x = 2.5, so 2.5 here would mean that the right view was drawn with program 2 still
    // current.
    EXPECT_FLOAT_EQ(modelView[12], 0) << "program 2 keeps the middle view's matrix";
    EXPECT_TRUE(initGLSL());
}

// ----- Projections and frames -----

void expectMatrix(const Matrix4& have, const float (&want)[16]) {
    // The tolerance is 1e-6 for values up to 1 and grows with larger ones: an expected 2.7474773
    // may be off by about 2.7e-6. Without the lower bound of 1 the expected zeros would have to
    // match exactly.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(have[i], want[i], 1e-6 * std::fmax(1.0, std::fabs(want[i])))
            << "element " << i << ": have " << have[i] << ", want " << want[i];
}

// The first half goes through toPerspective() and toOrtho(), which take the sizes of the real
// window. The second half calls the setters with sizes of its own, as the hidden window does not
// become 0 high.
TEST_F(ApplicationTest, ProjectionsForTheWindowAndWithoutArea) {
    // Sixteen elements column by column. Element 5 is 1 / tan(20 degrees) = 2.7474773, a vertical
    // field of view of 40 degrees, and element 0 is a third of it for the aspect 1500 / 500 = 3.
    // Elements 10 and 14 belong to a near plane of 0.1 and a far plane of 100: -100.1 / 99.9 =
    // -1.002002 and -20 / 99.9 = -0.2002002.
    const float perspective3[16] = {0.9158258f, 0, 0,          0,  0, 2.7474773f, 0,           0,
                                    0,          0, -1.002002f, -1, 0, 0,          -0.2002002f, 0};
    // Maps window units to the range -1 to 1 with the origin in the lower left corner: x = 0 gives
    // -1, and x = 1500 gives 1500 * 2 / 1500 - 1 = 1.
    const float ortho[16] = {2.0f / 1500, 0, 0, 0, 0, 2.0f / 500, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

    toPerspective();
    EXPECT_EQ(windowWidth, 1500);
    EXPECT_EQ(windowHeight, 500);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The viewport counts framebuffer pixels, while the projections use the window's size. The two
    // sizes differ on a display with scaling, so they are kept and compared separately.
    EXPECT_EQ(viewport[2], fbWidth);
    EXPECT_EQ(viewport[3], fbHeight);
    {
        SCOPED_TRACE("toPerspective");
        expectMatrix(matrixProjection, perspective3);
    }
    toOrtho();
    {
        SCOPED_TRACE("toOrtho");
        expectMatrix(matrixProjection, ortho);
    }

    // A minimised window reports zero sizes: the last usable projection stays.
    struct Case {
        // The rows run in order on the same global matrix. The zero sizes come after a good
        // perspective call, so each of them has a usable matrix that it could spoil.
        const char* name;
        bool (*set)(int, int);
        int width, height;
        bool usable;
        const float* want;  // null: unchanged
    };
    // clang-format off
    const Case cases[] = {
        {"perspective 1500 x 500", setPerspective, 1500, 500, true, perspective3},
        {"perspective height 0", setPerspective, 1500, 0, false, nullptr},
        {"perspective width 0", setPerspective, 0, 500, false, nullptr},
        {"ortho 0 x 0", setOrtho, 0, 0, false, nullptr},
        {"ortho 1500 x 500", setOrtho, 1500, 500, true, ortho},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy taken before the call: a row without a matrix of its own is compared with this
        // one. The setter's return value tells the caller whether the matrix was replaced.
        const Matrix4 before = matrixProjection;
        EXPECT_EQ(c.set(c.width, c.height), c.usable);
        float want[16];
        for (int i = 0; i < 16; ++i)
            want[i] = c.want ? c.want[i] : before[i];
        expectMatrix(matrixProjection, want);
    }
    // Aspect 1000 / 500 = 2 halves element 0, to about 1.37. With the value for 3 above, this
    // shows that the width is divided by the height and that nothing is tied to the start window.
    ASSERT_TRUE(setPerspective(1000, 500));
    EXPECT_NEAR(matrixProjection[0], 2.7474773f / 2, 1e-6) << "aspect 2";
}

// A window without area (minimised) draws nothing, and the next frame after the sizes come
// back draws the scene again without waiting for a resize event.
TEST_F(ApplicationTest, FrameWithoutAreaDrawsNothingAndRecovers) {
    CoutCapture quiet;
    initGLSL();
    // The query counts the primitives that GL produces between begin and end, so the test can tell
    // an empty frame from a drawn one without reading pixels.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto primitivesOfOneFrame = [query] {
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        frame();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint primitives = 0;
        // Asking for GL_QUERY_RESULT waits until the GPU has finished counting, so the number is
        // complete when the lambda returns it.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
        return primitives;
    };

    windowHeight = 0;  // what toPerspective reads from a minimised window
    EXPECT_EQ(primitivesOfOneFrame(), 0u) << "a frame without area";
    // The hidden window is still 500 high, so the skipped frame finds the real size when it reads
    // again. That is why the very next frame can draw.
    EXPECT_EQ(windowHeight, 500) << "the frame reads the sizes again";
    // Three spheres of 768 triangles give 2304 at the start level. The overlay's text adds more
    // primitives, so the check is a lower bound.
    EXPECT_GE(primitivesOfOneFrame(), 3 * sphere.getTriangleCount()) << "the next frame";
    glDeleteQueries(1, &query);
}

// Draws one frame and reads the matrices back from the programs, since a uniform keeps its last
// value in its program. The test covers the place of each sphere, the shared turn, the normal
// matrix and the product with the projection.
TEST_F(ApplicationTest, FrameUploadsEachViewsMatrices) {
    cameraAngleY = 90;  // each sphere turns about its own centre: the centres stay
    cubemapMode = 3;
    CoutCapture capture;
    frame();
    EXPECT_EQ(checkGLErrors("test"), 0);
    EXPECT_EQ(capture.text(), "");

    // Ties a program and its uniform table to the place of its sphere. All three stand 3.7 in
    // front of the eye, the start value of cameraDistance, and differ in x only.
    struct View {
        unsigned int program;
        const int* uniforms;
        float centreX;
    };
    // clang-format off
    const View views[] = {
        {progId1, uniform1, -2.5f},
        {progId2, uniform2, 0},
        {progId3, uniform3, 2.5f},
    };
    // clang-format on
    for (const View& view : views) {
        SCOPED_TRACE("view at x = " + std::to_string(view.centreX));
        float modelView[16], mvp[16], normal[16];
        glGetUniformfv(view.program, view.uniforms[0], modelView);
        glGetUniformfv(view.program, view.uniforms[1], mvp);
        glGetUniformfv(view.program, view.uniforms[2], normal);
        EXPECT_NEAR(modelView[12], view.centreX, 1e-5);
        EXPECT_NEAR(modelView[13], 0, 1e-5);
        EXPECT_NEAR(modelView[14], -3.7f, 1e-5);
        // Element 8 is the x part of the third column, the image of the z axis. A turn by 90
        // degrees about y takes (0, 0, 1) to (1, 0, 0), so it reads sin(90 degrees) = 1.
        EXPECT_NEAR(modelView[8], 1, 1e-5) << "the model's z axis turned onto x";
        const float normalTail[4] = {0, 0, 0, 1};
        for (int i = 0; i < 16; ++i) {
            // The normal matrix is the model-view matrix with the last column set to (0, 0, 0, 1),
            // so normals turn and do not move. This suffices as long as the model-view matrix has
            // no scaling, because a pure rotation equals its own inverse transpose.
            const float want = i >= 12 ? normalTail[i - 12] : modelView[i];
            EXPECT_FLOAT_EQ(normal[i], want) << "normal matrix element " << i;
        }
        Matrix4 m;
        for (int i = 0; i < 16; ++i)
            m[i] = modelView[i];
        // The projection is the perspective one again after the overlay.
        const Matrix4 want = matrixProjection * m;
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(mvp[i], want[i], 1e-5) << "model-view-projection element " << i;
    }
    GLint mode = 0;
    glGetUniformiv(progId3, uniform3[12], &mode);
    EXPECT_EQ(mode, 3);
    // Element 11 is -1 in the perspective matrix and 0 in the orthographic one. It tells that the
    // frame has put the perspective back after drawing the overlay.
    EXPECT_FLOAT_EQ(matrixProjection[11], -1) << "perspective restored";
}

// Changes the level and fills the buffers again. The names have to stay the same while the sizes
// and contents follow the mesh, and the vertex array has to keep its attribute layout.
TEST_F(ApplicationTest, RebuildRefillsTheSameBuffers) {
    const unsigned int vao = vaoId, vbo = vboId, ibo = iboId;
    ASSERT_NE(vao, 0u);
    // Level 0 shrinks the buffers, level 5 takes them beyond their first size, and level 3 brings
    // back the start mesh.
    for (int level : {0, 5, 3}) {
        SCOPED_TRACE("level " + std::to_string(level));
        sphere.setSubdivision(level);
        initVBO();
        EXPECT_EQ(vaoId, vao);
        EXPECT_EQ(vboId, vbo);
        EXPECT_EQ(iboId, ibo);

        GLint size = 0, elementBuffer = 0, stride = 0;
        glBindBuffer(GL_ARRAY_BUFFER, vboId);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(unsigned(size), sphere.getInterleavedVertexSize());
        // One vertex is 8 floats, 32 bytes: position, normal and texture coordinates. They give
        // the stride of 32 and the offsets 0, 12 and 24 checked below.
        std::vector<float> record(8);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, 32, record.data());
        EXPECT_EQ(record, std::vector<float>(sphere.getInterleavedVertices(),
                                             sphere.getInterleavedVertices() + 8));
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        // The index buffer binding and the attribute settings belong to the vertex array, so it
        // has to be bound before they are queried.
        glBindVertexArray(vaoId);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementBuffer);
        EXPECT_EQ(unsigned(elementBuffer), ibo) << "the vertex array keeps the index buffer";
        glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        EXPECT_EQ(unsigned(size), sphere.getIndexSize());
        // Byte offsets and float counts of the three attributes: 3 floats take 12 bytes, so the
        // normal starts at 12 and the texture coordinates at 24.
        const GLint offsets[3] = {0, 12, 24}, components[3] = {3, 3, 2};
        for (int a = 0; a < 3; ++a) {
            void* offset = nullptr;
            GLint count = 0, enabled = 0;
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_SIZE, &count);
            glGetVertexAttribiv(a, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            glGetVertexAttribPointerv(a, GL_VERTEX_ATTRIB_ARRAY_POINTER, &offset);
            EXPECT_EQ(stride, 32) << "attribute " << a;
            EXPECT_EQ(count, components[a]) << "attribute " << a;
            EXPECT_EQ(enabled, GL_TRUE) << "attribute " << a;
            EXPECT_EQ(reinterpret_cast<std::intptr_t>(offset), offsets[a]) << "attribute " << a;
        }
        // The relative cell areas: one float per vertex, in a buffer of their own.
        GLint areaBuffer = 0, count = 0, enabled = 0;
        // Unlike the index buffer, each attribute remembers the array buffer it was set up with.
        // Attribute 3 has to point to the area buffer and not to the interleaved one.
        glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &areaBuffer);
        glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_SIZE, &count);
        glGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(unsigned(areaBuffer), areaVboId);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(enabled, GL_TRUE);
        glBindBuffer(GL_ARRAY_BUFFER, areaVboId);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // At level 3 this is 1536 vertices of 4 bytes, 6144 bytes.
        EXPECT_EQ(unsigned(size), sphere.getVertexCount() * sizeof(float));
        glBindVertexArray(0);
    }
}

// G once for every grid of the library comes back to the first.
const std::size_t gridCount = sizeof allGrids / sizeof allGrids[0];

// Reads back `count` floats of a buffer object.
std::vector<float> bufferContents(unsigned int buffer, std::size_t count) {
    // The GL_ARRAY_BUFFER binding is not part of a vertex array, so binding a buffer here for
    // reading leaves the mesh's attributes as they were. The binding is 0 afterwards. `count` must
    // not go beyond the buffer's size.
    std::vector<float> contents(count);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count * sizeof(float)), contents.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return contents;
}

// G: each grid of the library once, uploaded with its cell areas, then the start mesh again.
TEST_F(ApplicationTest, GStepsThroughEveryGridAndBack) {
    // The size is given in bytes. The level stays at 3 for all the grids, so one float count
    // serves every readback in this test.
    const std::size_t floats = sphere.getInterleavedVertexSize() / sizeof(float);
    // A copy and not a pointer, because each press makes the sphere build its vertices again.
    const std::vector<float> start(sphere.getInterleavedVertices(),
                                   sphere.getInterleavedVertices() + floats);
    const unsigned int vbo = vboId, areaVbo = areaVboId;
    std::vector<Grid> seen;
    // One press more or fewer than there are grids would end on another grid, so the count has to
    // follow allGrids.
    for (std::size_t press = 0; press < gridCount; ++press) {
        keyCallback(window, GLFW_KEY_G, 0, GLFW_PRESS, 0);
        SCOPED_TRACE(getGridName(grid));
        seen.push_back(grid);
        EXPECT_EQ(sphere.getGrid(), grid);
        EXPECT_EQ(sphere.getSubdivision(), 3);
        EXPECT_EQ(vboId, vbo);
        EXPECT_EQ(areaVboId, areaVbo);

        const std::vector<float> vertices = bufferContents(vboId, floats);
        EXPECT_TRUE(std::equal(vertices.begin(), vertices.end(), sphere.getInterleavedVertices()))
            << "the vertex buffer holds the new grid's mesh";
        // The library measures the same cells from the grid's formula in double precision.
        const std::vector<float> areas = bufferContents(areaVboId, sphere.getVertexCount());
        const auto [smallest, largest] = std::minmax_element(areas.begin(), areas.end());
        // The buffer holds areas relative to the mean. In the ratio of largest to smallest the
        // mean cancels, so it can be compared directly with the library's figure.
        const double wantRatio = measureCellQuality(grid, 3, 1).areaRatio;
        EXPECT_NEAR(*largest / *smallest, wantRatio, 1e-5 * wantRatio);
    }
    EXPECT_EQ(seen.back(), Grid::equalAngle) << "the start grid comes last";
    EXPECT_TRUE(std::is_permutation(seen.begin(), seen.end(), std::begin(allGrids)))
        << "every grid once";
    EXPECT_EQ(bufferContents(vboId, floats), start) << "the start mesh again, bit for bit";
}

// Tells which program drew the middle view by the matrix left in it. The first frame gives program
// 2 an unturned matrix; the second, coloured and turned by 90 degrees, may change program 4 but
// not program 2.
TEST_F(ApplicationTest, AreaColouringDrawsTheMiddleViewWithProgramFour) {
    CoutCapture capture;
    frame();  // textured: program 2 gets the middle view unturned
    areaColouring = true;
    cameraAngleY = 90;
    frame();
    EXPECT_EQ(checkGLErrors("test"), 0);
    EXPECT_EQ(capture.text(), "");
    float textured[16], coloured[16], left[16];
    glGetUniformfv(progId2, uniform2[slotModelView], textured);
    glGetUniformfv(progId4, uniform4[slotModelView], coloured);
    glGetUniformfv(progId1, uniform1[slotModelView], left);
    EXPECT_NEAR(coloured[8], 1, 1e-5) << "program 4 draws this frame's middle view";
    EXPECT_NEAR(coloured[12], 0, 1e-5) << "at the middle";
    // Still the value of the first frame, sin(0) = 0. A 1 here would mean that program 2 also drew
    // the second frame.
    EXPECT_NEAR(textured[8], 0, 1e-5) << "program 2 does not draw it";
    EXPECT_NEAR(left[8], 1, 1e-5) << "the left view is drawn as before";
}

// ----- Input -----

enum Kind { Key, Button, Move };
// One step of input. Which fields count depends on the kind: `send` reads code and action for keys
// and buttons, and x and y for moves.
struct Event {
    Kind kind;
    int code, action;  // Key: key and action; Button: button and action
    double x, y;       // Move: the new cursor position
};
Event key(int code, int action) {
    return {Key, code, action, 0, 0};
}
Event press(int code) {
    return key(code, GLFW_PRESS);
}
Event button(int which, int action) {
    return {Button, which, action, 0, 0};
}
// The numbers are an offset from the cursor's position and not from the move before it, so two
// moves in a row do not add up: the second replaces the first.
Event move(double dx, double dy) {
    return {Move, 0, 0, dx, dy};
}

// The cursor of a hidden window cannot be moved (glfwSetCursorPos does nothing), so every
// button event reads the same position; moves are given relative to it.
void send(const Event& e) {
    // Calls the application's callbacks directly, as GLFW would. No event queue is involved, so
    // the effect is complete when this function returns.
    double cursorX = 0, cursorY = 0;
    glfwGetCursorPos(window, &cursorX, &cursorY);
    switch (e.kind) {
        case Key:
            keyCallback(window, e.code, 0, e.action, 0);
            break;
        case Button:
            mouseButtonCallback(window, e.code, e.action, 0);
            // The stored mouse position has to equal the cursor's right after a press. The drag
            // that follows is measured from there, and a stale position would make the view jump.
            EXPECT_EQ(mouseX, cursorX) << "a button event re-reads the cursor";
            EXPECT_EQ(mouseY, cursorY) << "a button event re-reads the cursor";
            break;
        case Move:
            cursorPosCallback(window, cursorX + e.x, cursorY + e.y);
            break;
    }
}

// What the input leaves behind; a row names only what differs from the start.
struct Want {
    // The defaults are the start state that resetSharedState() gives, so a change of a start value
    // has to be made here as well.
    int subdivision = 3, drawMode = 0, cubemapMode = 1;
    float angleX = 0, angleY = 0, distance = 3.7f;
    Grid grid = Grid::equalAngle;
    bool areaColouring = false;

    // Each setter assigns, then returns the object through the comma operator, so that a table row
    // can chain the calls on a temporary and copy the result.
    Want& level(int value) { return subdivision = value, *this; }
    Want& coloured() { return areaColouring = true, *this; }
    // 0 is filled, 1 wireframe and 2 points. The number also picks the row of modeStates in the
    // test below.
    Want& mode(int value) { return drawMode = value, *this; }
    Want& cubemap(int value) { return cubemapMode = value, *this; }
    // The axes cross over: a left drag by (10, 30) is expected as angles(30, 10). Vertical
    // movement turns about X and horizontal movement about Y, by 1 for each unit of movement.
    Want& angles(float x, float y) { return angleX = x, angleY = y, *this; }
    // A right drag changes the distance by 0.2 for each vertical unit: 10 down gives 3.7 - 2 =
    // 1.7, and 10 up gives 3.7 + 2 = 5.7. Horizontal movement does not count.
    Want& cameraAt(float value) { return distance = value, *this; }
};

// The events are sent in order, and the state is compared once after the last of them.
struct InputCase {
    const char* name;
    std::vector<Event> events;
    Want want;
};

// GoogleTest finds this function by the argument's type and uses it in its messages. Without it
// the row would be shown as raw bytes.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

const int left = GLFW_MOUSE_BUTTON_LEFT, right = GLFW_MOUSE_BUTTON_RIGHT;
// These are set up at run time, in the order of the source text. The table below copies them, so
// they have to stay above it.
const Event space = press(GLFW_KEY_SPACE), keyD = press(GLFW_KEY_D), keyM = press(GLFW_KEY_M),
            keyG = press(GLFW_KEY_G), keyH = press(GLFW_KEY_H);
// Takes the events by value, so the caller's list stays as it is, and appends the same key press
// `times` times.
std::vector<Event> pressesAfter(std::vector<Event> events, Event keyPress, std::size_t times) {
    events.insert(events.end(), times, keyPress);
    return events;
}

// clang-format off
const InputCase inputCases[] = {
    {"no event", {}, Want()},
    {"SPACE", {space}, Want().level(4)},
    {"seven SPACE presses return to 3", std::vector<Event>(7, space), Want()},
    {"repeats and releases do nothing", {{key(GLFW_KEY_SPACE, GLFW_REPEAT), key(GLFW_KEY_SPACE, GLFW_RELEASE), key(GLFW_KEY_D, GLFW_REPEAT), key(GLFW_KEY_M, GLFW_RELEASE), key(GLFW_KEY_G, GLFW_REPEAT), key(GLFW_KEY_H, GLFW_RELEASE)}}, Want()},
    {"other keys do nothing", {press(GLFW_KEY_A), press(GLFW_KEY_ENTER), press(GLFW_KEY_S)}, Want()},
    {"D: wireframe", {keyD}, Want().mode(1)},
    {"D twice: points", {keyD, keyD}, Want().mode(2)},
    {"D three times: filled", {keyD, keyD, keyD}, Want()},
    {"M twice: refraction", {keyM, keyM}, Want().cubemap(3)},
    {"M three times: object space", {keyM, keyM, keyM}, Want()},
    {"G once for every grid: the start grid again", std::vector<Event>(gridCount, keyG), Want()},
    {"SPACE, then G for every grid: the level stays", pressesAfter({space}, keyG, gridCount), Want().level(4)},
    {"H: coloured by area", {keyH}, Want().coloured()},
    {"H twice: textured again", {keyH, keyH}, Want()},
    {"H keeps the mesh and the modes", {keyD, space, keyM, keyH}, Want().mode(1).level(4).cubemap(2).coloured()},
    {"left drag turns", {button(left, GLFW_PRESS), move(10, 30)}, Want().angles(30, 10)},
    {"right drag down moves nearer", {button(right, GLFW_PRESS), move(40, 10)}, Want().cameraAt(1.7f)},
    {"right drag up moves away", {button(right, GLFW_PRESS), move(0, -10)}, Want().cameraAt(5.7f)},
    {"both buttons held rotate only", {button(left, GLFW_PRESS), button(right, GLFW_PRESS), move(20, 50)}, Want().angles(50, 20)},
    // The right drag updates mouseY only; without the re-read the left drag would start from the
    // stale (x, y) pair and turn by -10 about X.
    {"a left press after a right drag does not jump", {button(right, GLFW_PRESS), move(30, 10), button(left, GLFW_PRESS), move(1, 0)}, Want().angles(0, 1).cameraAt(1.7f)},
    {"a released button drags no more", {button(left, GLFW_PRESS), button(left, GLFW_RELEASE), move(50, 50)}, Want()},
    {"the middle button drags nothing", {button(GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS), move(50, 50)}, Want()},
};
// clang-format on

class InputTest : public ApplicationTest, public ::testing::WithParamInterface<InputCase> {};

// Compares three layers after the events: the application's variables, the sphere built from them,
// and what has reached GL. A key that changes a variable but forgets to rebuild or upload fails
// here.
TEST_P(InputTest, KeyAndMouseRules) {
    const InputCase& c = GetParam();
    for (const Event& e : c.events)
        send(e);

    EXPECT_EQ(subdivision, c.want.subdivision);
    EXPECT_EQ(sphere.getSubdivision(), c.want.subdivision);
    EXPECT_EQ(drawMode, c.want.drawMode);
    EXPECT_EQ(cubemapMode, c.want.cubemapMode);
    EXPECT_FLOAT_EQ(cameraAngleX, c.want.angleX);
    EXPECT_FLOAT_EQ(cameraAngleY, c.want.angleY);
    EXPECT_FLOAT_EQ(cameraDistance, c.want.distance);
    EXPECT_EQ(grid, c.want.grid);
    EXPECT_EQ(sphere.getGrid(), c.want.grid);
    EXPECT_EQ(areaColouring, c.want.areaColouring);

    GLint size = 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboId);
    glGetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The index count grows fourfold with each level, 2304 at level 3 and 9216 at level 4, so the
    // buffer's size shows which level was uploaded. It does not tell the grids apart; the G test
    // compares vertices for that.
    EXPECT_EQ(unsigned(size), sphere.getIndexSize()) << "the uploaded mesh is the new one";

    // The GL state that belongs to a drawing mode. Lines and points go without depth test and
    // culling, so the far side of the sphere shows through.
    struct ModeState {
        GLint polygonMode;
        GLboolean depthTest, culling;
    };
    // clang-format off
    const ModeState modeStates[3] = {
        {GL_FILL, GL_TRUE, GL_TRUE},
        {GL_LINE, GL_FALSE, GL_FALSE},
        {GL_POINT, GL_FALSE, GL_FALSE},
    };
    // clang-format on
    GLint polygonMode[2] = {};
    // The query can write two values, for front and back faces, so the array has room for both.
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    const ModeState& mode = modeStates[c.want.drawMode];
    EXPECT_EQ(polygonMode[0], mode.polygonMode);
    EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), mode.depthTest);
    EXPECT_EQ(glIsEnabled(GL_CULL_FACE), mode.culling);
    // None of the rows holds Escape, so no input of the table may ask the window to close.
    EXPECT_EQ(glfwWindowShouldClose(window), GLFW_FALSE);
}

INSTANTIATE_TEST_SUITE_P(Input, InputTest, ::testing::ValuesIn(inputCases));

// Escape gives the GL objects back while the context still exists. The globals have to become 0
// and the objects themselves have to be gone.
TEST_F(ApplicationTest, EscapeReleasesBuffersAndTexturesThenRequestsClose) {
    // The start-up state has no textures, so the test makes two. glGenTextures only reserves a
    // name, and the first bind creates the object: without it glIsTexture would be false from the
    // beginning and the checks below would prove nothing.
    glGenTextures(1, &texId1);
    glBindTexture(GL_TEXTURE_2D, texId1);
    glGenTextures(1, &texId2);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texId2);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    // The callback sets the globals to 0, so the old names are kept here to ask GL about them
    // afterwards.
    const unsigned int vao = vaoId, vbo = vboId, ibo = iboId, areaVbo = areaVboId, tex1 = texId1,
                       tex2 = texId2;

    keyCallback(window, GLFW_KEY_ESCAPE, 0, GLFW_PRESS, 0);

    EXPECT_EQ(vaoId, 0u);
    EXPECT_EQ(vboId, 0u);
    EXPECT_EQ(iboId, 0u);
    EXPECT_EQ(areaVboId, 0u);
    EXPECT_FALSE(glIsBuffer(areaVbo));
    EXPECT_EQ(texId1, 0u);
    EXPECT_EQ(texId2, 0u);
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsBuffer(ibo));
    EXPECT_FALSE(glIsTexture(tex1));
    EXPECT_FALSE(glIsTexture(tex2));
    EXPECT_TRUE(glIsProgram(progId1) && glIsProgram(progId2) && glIsProgram(progId3))
        << "the programs stay";
    // The callback asks for the close and does not destroy the window. SetUp of the next test
    // takes the request back and makes new buffers.
    EXPECT_EQ(glfwWindowShouldClose(window), GLFW_TRUE);
}

// ----- Textures -----

// A folder of its own as the working directory, so that face names are plain file names.
class TextureTest : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char name[] = "/tmp/cubesphere-app-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        // Remembered before the change of folder, as TearDown needs the way back.
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_EQ(chdir(name), 0);
    }
    // The order matters: the files have plain names and can be removed only while their folder is
    // the working directory, and rmdir takes away only an empty folder. A name written several
    // times is in the list several times; the later removals find nothing and do no harm.
    void TearDown() override {
        for (const std::string& file : files)
            std::remove(file.c_str());
        EXPECT_EQ(chdir(home), 0);
        rmdir(folder.c_str());
    }

    // Writes an uncompressed BMP, rows bottom-up and padded to 4 bytes as the format stores
    // them, from `pixels` given top row first in the file's channel order (blue first).
    void writeBmp(const std::string& name, int width, int height, int bitCount,
                  const std::vector<unsigned char>& pixels) {
        files.push_back(name);
        // The padding fills a row up to the next multiple of 4: 12 bytes need 0, 9 need 3 (-9 & 3
        // = 3), and 5 need 3.
        const int rowBytes = width * bitCount / 8, padding = (-rowBytes) & 3;
        // The pixels start behind the 14-byte file header and the 40-byte info header. With 8 bits
        // a colour table of 256 entries of 4 bytes stands between, so they start at 1078.
        const int offset = bitCount == 8 ? 54 + 1024 : 54;
        const int fileSize = offset + height * (rowBytes + padding);
        // Starts as zeros, so header fields not set below stay 0; for the compression field that
        // means uncompressed. The colour table of an 8-bit file is all zero too, and the test
        // still expects the pixel bytes themselves as the picture.
        std::vector<unsigned char> bytes(std::size_t(offset), 0);
        // Writes a number with the low byte first, as BMP stores it: 1078 = 0x436 in 4 bytes
        // becomes 36 04 00 00.
        auto put = [&](int at, int value, int size) {
            for (int i = 0; i < size; ++i)
                bytes[std::size_t(at + i)] = (value >> (8 * i)) & 0xFF;
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put(2, fileSize, 4);
        put(10, offset, 4);
        put(14, 40, 4);
        put(18, width, 4);
        // A positive height says that the rows are stored from the bottom up, which is why the
        // loop below runs from the last row to the first.
        put(22, height, 4);
        put(26, 1, 2);
        put(28, bitCount, 2);
        for (int row = height - 1; row >= 0; --row) {
            bytes.insert(bytes.end(), pixels.begin() + row * rowBytes,
                         pixels.begin() + (row + 1) * rowBytes);
            bytes.insert(bytes.end(), std::size_t(padding), 0);
        }
        // The stream is a temporary and is closed at the end of this statement, so the file is
        // complete before a test loads it.
        std::ofstream(name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Steps of 37 modulo 256: seed 4 gives 4, 41, 78 and so on. As 37 is odd, 256 bytes in a row
    // are all different, so swapped channels or shifted rows show up in a comparison.
    static std::vector<unsigned char> pattern(int size, int seed) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
        for (int i = 0; i < size; ++i)
            bytes[std::size_t(i)] = (unsigned char)(i * 37 + seed);
        return bytes;
    }

    // The file's blue-first pixels as the texture should hold them: red first.
    static std::vector<unsigned char> redFirst(std::vector<unsigned char> pixels, int channels) {
        // Swaps the first and third byte of each pixel and leaves green and alpha alone.
        // One-channel pixels come back unchanged.
        if (channels >= 3)
            for (std::size_t p = 0; p + 2 < pixels.size(); p += std::size_t(channels))
                std::swap(pixels[p], pixels[p + 2]);
        return pixels;
    }

    // Names a texture would get next; one that was never bound is not a texture.
    static bool anyTextureAmong(unsigned int first, unsigned int count) {
        // Relies on GL handing out freed names again: the callers take a name, free it at once and
        // pass it as `first`. A texture made after that would get one of the next names.
        for (unsigned int name = first; name < first + count; ++name)
            if (glIsTexture(name))
                return true;
        return false;
    }

    std::string folder;
    // Filled by writeBmp and emptied from the disk by TearDown. A file made in another way would
    // stay and keep rmdir from removing the folder.
    std::vector<std::string> files;
    char home[4096] = {};
};

// The format for reading back a texture with as many channels as the file had. A single channel is
// kept in red.
GLenum formatOf(int channels) {
    return channels == 1 ? GL_RED : channels == 3 ? GL_RGB : GL_RGBA;
}

// Writes a picture, loads it and compares the texels, then the texture's parameters. The widths
// are chosen so that rows both with and without padding occur, since a reader that ignores the
// padding shifts each row after the first.
TEST_F(TextureTest, LoadTextureUploadsEachFormat) {
    struct Case {
        const char* name;
        int bitCount, width, height;
        bool wrap;
    };
    // clang-format off
    const Case cases[] = {
        {"24 bits, rows of 12 bytes", 24, 4, 2, true},
        {"24 bits, odd width: rows of 9 bytes", 24, 3, 3, true},
        {"8 bits shows grey", 8, 4, 2, true},
        {"8 bits, odd width: rows of 5 bytes", 8, 5, 2, false},
        {"32 bits", 32, 3, 2, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = c.bitCount / 8;
        const std::vector<unsigned char> pixels = pattern(c.width * c.height * channels, c.width);
        writeBmp("picture.bmp", c.width, c.height, c.bitCount, pixels);

        CoutCapture capture;
        const unsigned int texture = loadTexture("picture.bmp", c.wrap);
        EXPECT_EQ(capture.text(), "");
        ASSERT_NE(texture, 0u);
        glBindTexture(GL_TEXTURE_2D, texture);

        std::vector<unsigned char> have(pixels.size());
        // With the default of 4, GL would pad rows of 9 bytes to 12 and write 33 bytes into the 27
        // of a 3 x 3 picture. The value goes back to 4 right after the read, as the setting
        // belongs to the shared context.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, formatOf(channels), GL_UNSIGNED_BYTE, have.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        EXPECT_EQ(have, redFirst(pixels, channels)) << "level 0, top row first";

        GLint alignment = 0, value = 0, swizzle[4] = {};
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << "unpack alignment restored";
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &value);
        // Level 1 has half the width, rounded down and at least 1: 5 becomes 2 and 3 becomes 1.
        // Without mipmaps the level would have width 0.
        EXPECT_EQ(value, std::max(1, c.width / 2)) << "mipmaps generated";
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
        EXPECT_EQ(value, GL_LINEAR);
        const GLint wrapMode = c.wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
        EXPECT_EQ(value, wrapMode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
        EXPECT_EQ(value, wrapMode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        // A one-channel texture is read as red alone. Copying red to green and blue and fixing
        // alpha at 1 makes it grey and opaque in the shader.
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        const GLint identity[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
        const GLint* want = channels == 1 ? grey : identity;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(swizzle[i], want[i]) << "swizzle " << i;
        // Each case gets a texture of its own, so it is unbound and deleted before the next file
        // is written over this one.
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(checkGLErrors("test"), 0);
    }
}

// Covers a missing file, a depth that is not supported and a wrong signature. All three give 0,
// print nothing and leave no texture behind.
TEST_F(TextureTest, LoadTextureRefusesSilently) {
    writeBmp("sixteen.bmp", 4, 4, 16, pattern(32, 1));
    writeBmp("notbmp.bmp", 4, 4, 24, pattern(48, 1));
    {
        // Opening for both reading and writing keeps the contents, so only the two signature bytes
        // change and the rest stays a good 24-bit file. The block closes the file before it is
        // loaded.
        std::fstream file("notbmp.bmp", std::ios::in | std::ios::out | std::ios::binary);
        file.write("XX", 2);
    }
    for (const char* name : {"missing.bmp", "sixteen.bmp", "notbmp.bmp"}) {
        SCOPED_TRACE(name);
        unsigned int next = 0;
        // Taking a name and giving it back shows which one GL would hand out next, and
        // anyTextureAmong looks from there.
        glGenTextures(1, &next);
        glDeleteTextures(1, &next);
        CoutCapture capture;
        EXPECT_EQ(loadTexture(name, true), 0u);
        EXPECT_EQ(capture.text(), "");
        EXPECT_FALSE(anyTextureAmong(next, 4)) << "no texture created";
    }
}

TEST_F(TextureTest, CubemapReadsSixFacesInOrder) {
    for (int i = 0; i < 6; ++i) {
        // One colour per face, blue first as the file stores it.
        std::vector<unsigned char> face(12, 100);
        for (int p = 0; p < 12; p += 3) {
            face[std::size_t(p)] = (unsigned char)(i);
            face[std::size_t(p) + 2] = 200;
        }
        writeBmp("cubemap" + std::to_string(i) + ".bmp", 2, 2, 24, face);
    }
    CoutCapture capture;
    const unsigned int texture = loadCubemap("cubemap.bmp");  // cubemap.bmp itself is absent
    EXPECT_EQ(capture.text(), "");
    ASSERT_NE(texture, 0u);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, 0) << "unbound after loading";

    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    for (int i = 0; i < 6; ++i) {
        // Two rows of 6 bytes, each padded to the pack alignment's 4.
        unsigned char have[16] = {};
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, GL_RGB, GL_UNSIGNED_BYTE, have);
        EXPECT_EQ(have[0], 200) << "face " << i;
        EXPECT_EQ(have[2], i) << "face " << i << " holds cubemap" << i << ".bmp";
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 1, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, 1) << "mipmaps of face " << i;
    }
    const GLenum parameters[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                 GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    const GLint values[] = {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE,
                            GL_CLAMP_TO_EDGE};
    for (int i = 0; i < 5; ++i) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, parameters[i], &value);
        EXPECT_EQ(value, values[i]) << "parameter 0x" << std::hex << parameters[i];
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    EXPECT_EQ(checkGLErrors("test"), 0);
}

// One way for loadCubemap to fail: the faces to write beforehand, the name to pass and the exact
// text expected on the console.
struct CubemapFailure {
    const char* name;
    // The face number goes in front of the last dot: cubemap.bmp gives cubemap3.bmp. For ./cubemap
    // the last dot is the first character, so the name tried is 0./cubemap.
    const char* fileName;
    std::vector<int> facesPresent;  // cubemap<i>.bmp, 24 bits
    const char* want;
    // Written after the 24-bit faces, so it would replace one of the same number.
    int sixteenBitFace = -1;  // none
};

void PrintTo(const CubemapFailure& c, std::ostream* out) {
    *out << c.name;
}

// clang-format off
const CubemapFailure cubemapFailures[] = {
    {"face 3 missing: faces 4 and 5 are not tried", "cubemap.bmp", {0, 1, 2}, "Failed to open cubemap3.bmp\n"},
    {"face 0 missing", "cubemap.bmp", {}, "Failed to open cubemap0.bmp\n"},
    {"16-bit face", "cubemap.bmp", {0}, "Not supported bitmap format\n", 1},
    {"no extension", "cubemap", {0, 1, 2, 3, 4, 5}, "Incorrect file name (no extension)\n"},
    {"the only dot in the directory part", "./cubemap", {0, 1, 2, 3, 4, 5}, "Failed to open 0./cubemap\n"},
};
// clang-format on

class CubemapFailureTest : public TextureTest,
                           public ::testing::WithParamInterface<CubemapFailure> {};

// Whatever stage the loading fails at, the result has to be the same: 0, one message, no texture
// and nothing bound. In the 16-bit case face 0 is already loaded when face 1 is refused.
TEST_P(CubemapFailureTest, SaysWhyAndLeavesNoTexture) {
    const CubemapFailure& c = GetParam();
    for (int i : c.facesPresent)
        writeBmp("cubemap" + std::to_string(i) + ".bmp", 2, 2, 24, pattern(12, i));
    if (c.sixteenBitFace >= 0)
        writeBmp("cubemap" + std::to_string(c.sixteenBitFace) + ".bmp", 4, 4, 16, pattern(32, 0));
    unsigned int next = 0;
    glGenTextures(1, &next);
    glDeleteTextures(1, &next);

    CoutCapture capture;
    EXPECT_EQ(loadCubemap(c.fileName), 0u);
    EXPECT_EQ(capture.text(), c.want);
    EXPECT_FALSE(anyTextureAmong(next, 4)) << "the partly filled cube map is deleted";
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
    EXPECT_EQ(bound, 0);
}

INSTANTIATE_TEST_SUITE_P(Cubemap, CubemapFailureTest, ::testing::ValuesIn(cubemapFailures));

// ----- Console and overlay texts -----

TEST_F(ApplicationTest, ConsoleLines) {
    // Compares the beginning and the end of the output. Where the two do not cover the whole text,
    // as in the start-up summary, what lies between them is left open.
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing and work on globals. The resize
        // row passes 1 and 2, yet expects the real sizes, because the callback reads them from the
        // window and not from its arguments.
        void (*action)();
        std::string wantStart, wantEnd;
    };
    // clang-format off
    const Case cases[] = {
        {"error callback", [] { errorCallback(65537, "The GLFW library is not initialized"); }, "[ERROR]: The GLFW library is not initialized\n", "[ERROR]: The GLFW library is not initialized\n"},
        {"resize", [] { framebufferSizeCallback(window, 1, 2); }, "Framebuffer resized: " + std::to_string(fbWidth) + "x" + std::to_string(fbHeight) + " (Window: 1500x500)\n", ")\n"},
        {"start-up summary then one empty line", [] { initSharedMem(); }, "===== Cubesphere =====\n", "   Subdivision: 3\n    Smoothness: false\n" "Triangle Count: 768\n   Index Count: 2304\n" "  Vertex Count: 1536\n  Normal Count: 1536\n" "TexCoord Count: 1536\n\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoutCapture capture;
        c.action();
        const std::string have = capture.text();
        EXPECT_EQ(have.substr(0, c.wantStart.size()), c.wantStart) << "have \"" << have << "\"";
        // Guards the subtraction below: with a shorter text the unsigned difference would wrap
        // round, and substr would throw.
        ASSERT_GE(have.size(), c.wantEnd.size());
        EXPECT_EQ(have.substr(have.size() - c.wantEnd.size()), c.wantEnd)
            << "have \"" << have << "\"";
    }
}

// Moves the state away from its start values first, so that a variable forgotten by
// resetSharedState() shows up. A new shared variable needs a line in both halves.
TEST_F(ApplicationTest, ResetRestoresEveryStartValue) {
    mouseLeftDown = mouseRightDown = true;
    mouseX = mouseY = 7;
    cameraAngleX = cameraAngleY = 9;
    cameraDistance = 1;
    drawMode = 2;
    cubemapMode = 3;
    windowWidth = windowHeight = fbWidth = fbHeight = 1;
    subdivision = 6;
    sphere.setSubdivision(6);
    sphere.setRadius(2);
    grid = Grid::equalArea;
    sphere.setGrid(Grid::equalArea);
    areaColouring = true;
    matrixProjection.translate(1, 2, 3);
    showFPS();  // the first frame: the timer starts
    std::strcpy(fpsText, "12.5 FPS");
    fpsFrameCount = 12;

    resetSharedState();
    EXPECT_FALSE(mouseLeftDown || mouseRightDown);
    EXPECT_EQ(mouseX, 0);
    EXPECT_EQ(mouseY, 0);
    EXPECT_EQ(cameraAngleX, 0);
    EXPECT_EQ(cameraAngleY, 0);
    EXPECT_FLOAT_EQ(cameraDistance, 3.7f);
    EXPECT_EQ(drawMode, 0);
    EXPECT_EQ(cubemapMode, 1);
    EXPECT_EQ(windowWidth, 1500);
    EXPECT_EQ(windowHeight, 500);
    EXPECT_EQ(fbWidth, 1500);
    EXPECT_EQ(fbHeight, 500);
    EXPECT_EQ(subdivision, 3);
    EXPECT_EQ(sphere.getSubdivision(), 3);
    EXPECT_EQ(sphere.getRadius(), 1.0f);
    EXPECT_FALSE(sphere.getSmooth());
    EXPECT_EQ(grid, Grid::equalAngle);
    EXPECT_EQ(sphere.getGrid(), Grid::equalAngle);
    EXPECT_FALSE(areaColouring);
    // The translation by (1, 2, 3) had changed elements 12 to 14, and the identity has 0 there.
    EXPECT_EQ(matrixProjection[12], 0) << "identity again";
    EXPECT_STREQ(fpsText, "0.0 FPS");
    EXPECT_EQ(fpsFrameCount, 0);
    // Not started again: the first frame after the reset counts from the clock's origin, so it
    // formats at once.
    EXPECT_GE(fpsTimer.getElapsedTime(), 1.0);
    EXPECT_EQ(attribVertexPosition, 0);
    EXPECT_EQ(attribVertexNormal, 1);
    EXPECT_EQ(attribVertexTexCoord, 2);
    EXPECT_EQ(attribVertexArea, 3);
}

// Needs no window, as the lines are formatted from a mesh alone. The rows show when the extra grid
// line appears: for grids other than the start grid.
TEST(Overlay, InfoLines) {
    // The expected counts follow from the level: 6 faces of 4^level cells, with 2 triangles and 4
    // vertices a cell. Level 3 has 384 cells, so 768 triangles, 1536 vertices and 768 * 3 = 2304
    // indices.
    struct Case {
        float radius;
        int level;
        Grid grid;
        std::vector<std::string> want;
    };
    // clang-format off
    const Case cases[] = {
        {1.0f, 3, Grid::equalAngle, {"Subdivision: 3", "Radius: 1.000", "Triangle Count: 768", "Vertex Count: 1536", "Index Count: 2304"}},
        {1.0f, 0, Grid::equalAngle, {"Subdivision: 0", "Radius: 1.000", "Triangle Count: 12", "Vertex Count: 24", "Index Count: 36"}},
        {2.5f, 6, Grid::equalAngle, {"Subdivision: 6", "Radius: 2.500", "Triangle Count: 49152", "Vertex Count: 98304", "Index Count: 147456"}},
        {1.0f, 3, Grid::equalArea, {"Subdivision: 3", "Radius: 1.000", "Triangle Count: 768", "Vertex Count: 1536", "Index Count: 2304", "Grid: equal-area"}},
        {1.0f, 0, Grid::normalized, {"Subdivision: 0", "Radius: 1.000", "Triangle Count: 12", "Vertex Count: 24", "Index Count: 36", "Grid: normalized"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("level ") + std::to_string(c.level) + ", " + getGridName(c.grid));
        char lines[maxInfoLineCount][infoLineSize];
        const int count = formatInfoLines(Cubesphere(c.radius, c.level, false, c.grid), lines);
        // Fatal, because the loop below uses the same index for both lists and would run past the
        // end of the shorter one.
        ASSERT_EQ(count, int(c.want.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(lines[i], c.want[i]) << "line " << i + 1;
    }
    // Every grid but the start one has its line, and the name fits.
    for (Grid g : allGrids) {
        char lines[maxInfoLineCount][infoLineSize];
        const int count = formatInfoLines(Cubesphere(1, 3, false, g), lines);
        EXPECT_EQ(count, g == Grid::equalAngle ? 5 : 6) << getGridName(g);
        // With five lines the sixth has not been filled in, so it is read only when the count says
        // that it exists.
        if (count == 6) {
            EXPECT_EQ(lines[5], std::string("Grid: ") + getGridName(g));
        }
    }
}

// The cell areas of the flat build, from the mesh's own vertices, against the library's figures
// for the same grid and level, which come from the grid's formula in double precision.
TEST(CellAreas, RelativeToTheMeanOfTheCells) {
    for (Grid g : allGrids) {
        // Level 0 has one cell on each face, so it tests the smallest mesh; levels 1 and 4 have 4
        // and 256 cells a face, where the areas can differ within a face.
        for (int level : {0, 1, 4}) {
            SCOPED_TRACE(std::string(getGridName(g)) + " level " + std::to_string(level));
            const Cubesphere mesh(1.5f, level, false, g);  // the radius is projected away
            std::vector<float> areas;
            computeRelativeCellAreas(mesh, areas);
            ASSERT_EQ(areas.size(), mesh.getVertexCount());
            double sum = 0;
            for (std::size_t v = 0; v < areas.size(); ++v) {
                sum += areas[v];
                // In the flat build a cell has four vertices of its own, one after another, and
                // all carry the cell's area. v / 4 * 4 is the first of them: for v = 7 it is 4.
                EXPECT_EQ(areas[v], areas[v / 4 * 4]) << "vertex " << v << " and its cell";
            }
            // Each cell counts four times in the sum and four times in the number of vertices, so
            // the mean over the vertices is the mean over the cells, which is 1 by definition.
            EXPECT_NEAR(sum / areas.size(), 1.0, 1e-6);
            const CellQuality want = measureCellQuality(g, level, 1);
            const auto [smallest, largest] = std::minmax_element(areas.begin(), areas.end());
            // The library gives absolute areas, so they are divided by its mean before the
            // comparison with the relative ones.
            EXPECT_NEAR(*largest, want.largestArea / want.meanArea, 1e-5);
            EXPECT_NEAR(*smallest, want.smallestArea / want.meanArea, 1e-5);
        }
    }
    // Starts with three values, so the test sees that the function clears old contents and does
    // not just add nothing. Level -1 gives a mesh without cells, where a mean would be a division
    // by zero.
    std::vector<float> areas(3, 1.0f);
    computeRelativeCellAreas(Cubesphere(1, -1, false), areas);
    EXPECT_TRUE(areas.empty()) << "no cells, no values";
}

TEST(Overlay, FrameRateText) {
    // The text is frames divided by seconds with one decimal: 90 / 1.5 = 60.0, and 59 / 1.0168 =
    // 58.03, shown as 58.0.
    struct Case {
        int frames;
        double seconds;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {60, 1.0, "60.0 FPS"},
        // The first call: one frame over the whole time since the clock's origin.
        {1, 1.0e5, "0.0 FPS"},
        {90, 1.5, "60.0 FPS"},
        {59, 1.0168, "58.0 FPS"},
        {1000, 1.0, "1000.0 FPS"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The buffer has a fixed size, and the row with 1000 frames a second is the longest text
        // tried: 10 characters and the terminating zero.
        char text[fpsTextSize];
        formatFps(text, c.frames, c.seconds);
        EXPECT_STREQ(text, c.want) << c.frames << " frames in " << c.seconds << " s";
    }
}

}  // namespace
