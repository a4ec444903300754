// The sphere's GPU buffers, one frame of the three views and the overlay, and the projections.
#include "Platform.h"
#include "PlatformWindow.h"
// The GL header comes first: it provides the declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>

#include "CellQualityReport.h"

#include <cmath>
#include <cstdio>
#include <iostream>

#include "Application.h"

void initVBO() {
    // Created once; every later call refills the same names, so the vertex array object's
    // bindings stay valid and nothing is deleted.
    if (vaoId == 0)
        glGenVertexArrays(1, &vaoId);
    glBindVertexArray(vaoId);

    if (vboId == 0)
        glGenBuffers(1, &vboId);
    glBindBuffer(GL_ARRAY_BUFFER, vboId);
    glBufferData(GL_ARRAY_BUFFER, sphere.getInterleavedVertexSize(),
                 sphere.getInterleavedVertices(), GL_STATIC_DRAW);

    if (iboId == 0)
        glGenBuffers(1, &iboId);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, iboId);
    Platform::uploadTriangleIndices(sphere.getIndices(), sphere.getIndexCount());

    glEnableVertexAttribArray(attribVertexPosition);
    glEnableVertexAttribArray(attribVertexNormal);
    glEnableVertexAttribArray(attribVertexTexCoord);
    const int stride = sphere.getInterleavedStride();
    glVertexAttribPointer(attribVertexPosition, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(0));
    glVertexAttribPointer(attribVertexNormal, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(12));
    glVertexAttribPointer(attribVertexTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(24));

    // Uploaded with every mesh, so that H has nothing to upload.
    std::vector<float> areas;
    computeRelativeCellAreas(sphere, areas);
    if (areaVboId == 0)
        glGenBuffers(1, &areaVboId);
    glBindBuffer(GL_ARRAY_BUFFER, areaVboId);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(areas.size() * sizeof(float)), areas.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(attribVertexArea);
    glVertexAttribPointer(attribVertexArea, 1, GL_FLOAT, GL_FALSE, sizeof(float),
                          reinterpret_cast<void*>(0));

    // The vertex array object first, so that it keeps its index-buffer binding.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// The mean is taken over the cells as built, as the grid pictures of docs/grids.md take it, so
// that the colours here are theirs. Faces 1 to 5 are face 0 turned, vertex for vertex and cell
// for cell (Cubesphere.h), so face 0 is measured and its values copied: a sixth of the work.
void computeRelativeCellAreas(const Cubesphere& mesh, std::vector<float>& areas) {
    areas.assign(mesh.getVertexCount(), 0.0f);
    const float* positions = mesh.getVertices();
    const unsigned int* indices = mesh.getIndices();
    const std::size_t faceCells = mesh.getIndexCount() / 6 / 6;
    const std::size_t faceVertices = areas.size() / 6;
    if (faceCells == 0)
        return;
    double total = 0;
    for (std::size_t c = 0; c < faceCells; ++c) {
        const unsigned int* cell = indices + 6 * c;
        double corners[6][3];
        for (int k = 0; k < 6; ++k) {
            const float* p = positions + 3 * std::size_t(cell[k]);
            const double length =
                std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
            for (int i = 0; i < 3; ++i)
                corners[k][i] = p[i] / length;
        }
        const double area =
            cubesphere::getSphericalTriangleArea(corners[0], corners[1], corners[2]) +
            cubesphere::getSphericalTriangleArea(corners[3], corners[4], corners[5]);
        total += area;
        for (int k = 0; k < 6; ++k)
            areas[cell[k]] = float(area);
    }
    const double mean = total / double(faceCells);
    for (std::size_t v = 0; v < faceVertices; ++v)
        areas[v] = float(areas[v] / mean);
    for (std::size_t v = faceVertices; v < areas.size(); ++v)
        areas[v] = areas[v - faceVertices];
}

namespace {

// Uploads the three matrices of one view to the current program. The normal matrix is the
// model-view matrix without its translation: nothing here scales, so the rotation alone turns
// the normals correctly.
void setMatrices(const int* uniforms, const Matrix4& matrixView, const Matrix4& matrixModel) {
    matrixModelView = matrixView * matrixModel;
    matrixModelViewProjection = matrixProjection * matrixModelView;
    matrixNormal = matrixModelView;
    matrixNormal[12] = 0;
    matrixNormal[13] = 0;
    matrixNormal[14] = 0;
    matrixNormal[15] = 1;
    glUniformMatrix4fv(uniforms[slotModelView], 1, GL_FALSE, matrixModelView.get());
    glUniformMatrix4fv(uniforms[slotModelViewProjection], 1, GL_FALSE,
                       matrixModelViewProjection.get());
    glUniformMatrix4fv(uniforms[slotNormal], 1, GL_FALSE, matrixNormal.get());
}

void drawSphere() {
    Platform::drawTriangles(sphere.getIndexCount());
}

}  // namespace

void frame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    // A minimised window has no area and no usable projection: draw nothing. Re-reading the
    // sizes here lets drawing resume on the first frame with an area, resize event or not.
    if (windowWidth <= 0 || windowHeight <= 0) {
        toPerspective();
        glfwSwapBuffers(window);
        return;
    }

    Matrix4 matrixView;
    matrixView.translate(0, 0, -cameraDistance);
    Matrix4 matrixModel;  // Rx(cameraAngleX) x Ry(cameraAngleY): about Y first, then about X
    matrixModel.rotateY(cameraAngleY);
    matrixModel.rotateX(cameraAngleX);
    // Translated after the rotation: each turns in place. Side by side, or from the top down in
    // a window taller than wide (a phone held upright).
    const bool column = windowHeight > windowWidth;
    Matrix4 matrixModelLeft = matrixModel;
    matrixModelLeft.translate(column ? 0 : -2.5f, column ? 2.5f : 0, 0);
    Matrix4 matrixModelRight = matrixModel;
    matrixModelRight.translate(column ? 0 : 2.5f, column ? -2.5f : 0, 0);

    // A program that did not link cannot be made current: glUseProgram would fail and leave the
    // previous view's program current, which would then draw this view with its uniforms.
    glBindVertexArray(vaoId);
    if (programLinked[0]) {
        glUseProgram(progId1);
        setMatrices(uniform1, matrixView, matrixModelLeft);
        drawSphere();
    }
    // Both textures go on the active unit, 0, which is what the samplers were set to.
    if (areaColouring) {
        if (programLinked[3]) {
            glUseProgram(progId4);
            setMatrices(uniform4, matrixView, matrixModel);
            drawSphere();
        }
    } else if (programLinked[1]) {
        glUseProgram(progId2);
        glBindTexture(GL_TEXTURE_2D, texId1);
        setMatrices(uniform2, matrixView, matrixModel);
        drawSphere();
    }
    if (programLinked[2]) {
        glUseProgram(progId3);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texId2);
        setMatrices(uniform3, matrixView, matrixModelRight);
        glUniform1i(uniform3[slotCubemapMode], cubemapMode);
        drawSphere();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glBindVertexArray(0);
    glUseProgram(0);

    showInfo();
    glfwSwapBuffers(window);
#ifdef CUBESPHERE_CHECK_GL
    checkGLErrors("frame");
#endif
}

// The 40 degrees span the window's height, or its width in a window taller than wide, where
// the spheres stand in a column: either way each sphere has the share of the window it has on
// the desktop.
bool setPerspective(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    const double fov = 40, nearPlane = 0.1, farPlane = 100;
    const double aspect = double(float(width) / float(height));
    const double tangent = nearPlane * std::tan(fov / 2 * 3.14159265358979323846 / 180);
    const bool column = height > width;
    const double halfWidth = column ? tangent : tangent * aspect;
    const double halfHeight = column ? tangent / aspect : tangent;
    matrixProjection = Matrix4();
    matrixProjection[0] = float(nearPlane / halfWidth);
    matrixProjection[5] = float(nearPlane / halfHeight);
    matrixProjection[10] = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
    matrixProjection[11] = -1;
    matrixProjection[14] = float(-2 * farPlane * nearPlane / (farPlane - nearPlane));
    matrixProjection[15] = 0;
    return true;
}

bool setOrtho(int width, int height) {
    if (width <= 0 || height <= 0)
        return false;
    matrixProjection = windowOrtho(width, height);
    return true;
}

namespace {

// The sizes as the window has them now, and one viewport over the whole framebuffer.
void fitViewport() {
    Platform::getWindowSize(window, &windowWidth, &windowHeight);
    Platform::getFramebufferSize(window, &fbWidth, &fbHeight);
    glViewport(0, 0, fbWidth, fbHeight);
}

}  // namespace

// The aspect ratio is that of the window, not of the framebuffer: the three views share one
// viewport covering the whole window.
void toPerspective() {
    fitViewport();
    setPerspective(windowWidth, windowHeight);
}

void toOrtho() {
    fitViewport();
    setOrtho(windowWidth, windowHeight);
}

void framebufferSizeCallback(GLFWwindow*, int, int) {
    toPerspective();
    std::cout << "Framebuffer resized: " << fbWidth << "x" << fbHeight
              << " (Window: " << windowWidth << "x" << windowHeight << ")" << std::endl;
}

int formatInfoLines(const Cubesphere& mesh, char (&lines)[maxInfoLineCount][infoLineSize]) {
    std::snprintf(lines[0], infoLineSize, "Subdivision: %d", mesh.getSubdivision());
    std::snprintf(lines[1], infoLineSize, "Radius: %.3f", double(mesh.getRadius()));
    std::snprintf(lines[2], infoLineSize, "Triangle Count: %u", mesh.getTriangleCount());
    std::snprintf(lines[3], infoLineSize, "Vertex Count: %u", mesh.getVertexCount());
    std::snprintf(lines[4], infoLineSize, "Index Count: %u", mesh.getIndexCount());
    if (mesh.getGrid() == startGrid)
        return 5;
    std::snprintf(lines[5], infoLineSize, "Grid: %s", cubesphere::getGridName(mesh.getGrid()));
    return 6;
}

void formatFps(char (&text)[fpsTextSize], int frameCount, double seconds) {
    std::snprintf(text, fpsTextSize, "%.1f FPS", frameCount / seconds);
}

void showInfo() {
    char lines[maxInfoLineCount][infoLineSize];
    const int lineCount = formatInfoLines(sphere, lines);
    // A column of spheres leaves no corner free of them: the page shows the lines beside it.
    bool counted = false;
    if (windowHeight > windowWidth) {
        char text[maxInfoLineCount * infoLineSize + fpsTextSize + 1];
        int length = 0;
        for (int i = 0; i < lineCount; ++i)
            length +=
                std::snprintf(text + length, sizeof text - std::size_t(length), "%s\n", lines[i]);
        countFrame();
        counted = true;
        std::snprintf(text + length, sizeof text - std::size_t(length), "%s\n", fpsText);
        if (Platform::showInfoText(text))
            return;
    }

    toOrtho();
    bmFont.setWindowSize(windowWidth, windowHeight);
    int y = windowHeight - bmFont.getBase();
    bmFont.setColor(1, 1, 1, 1);
    for (int i = 0; i < lineCount; ++i) {
        bmFont.drawText(1, float(y), lines[i]);
        y -= bmFont.getLineHeight();
    }
    bmFont.drawText(1, 1, "Press SPACE to change subdivision level");

    if (!counted)
        countFrame();
    drawFps();
    toPerspective();
}

// The text changes once an interval of at least a second is over. The timer is not started
// before the first frame, so the first reading spans the time since the clock's origin: one frame
// over that shows "0.0 FPS" and starts the timer.
void countFrame() {
    ++fpsFrameCount;
    const double elapsed = fpsTimer.getElapsedTime();
    if (elapsed >= 1.0) {
        formatFps(fpsText, fpsFrameCount, elapsed);
        fpsFrameCount = 0;
        fpsTimer.start();
    }
}

void showFPS() {
    countFrame();
    drawFps();
}

void drawFps() {
    const int x = windowWidth - bmFont.getTextWidth(fpsText) - 1;  // ends 1 pixel from the right
    const int y = windowHeight - bmFont.getBase();
    bmFont.setColor(1, 1, 0, 1);
    bmFont.drawText(float(x), float(y), fpsText);
}

// An interval that spanned the pause would show the pause, not the frame rate ("5.5 FPS" for a
// second after a tab hidden for ten).
void restartFrameRate() {
    fpsFrameCount = 0;
    fpsTimer.start();
}

int checkGLErrors(const char* where) {
    // A lost context reports an error on every call; the bound keeps this loop finite.
    int count = 0;
    for (GLenum error = glGetError(); error != GL_NO_ERROR && count < 32; error = glGetError()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", error);
        std::cout << "[ERROR] OpenGL error " << code << " in " << where << std::endl;
        ++count;
    }
    return count;
}
