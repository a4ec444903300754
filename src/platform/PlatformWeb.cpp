// The web page's GL part of Platform.h: WebGL 2 (OpenGL ES 3.0) through emscripten.
#include "Platform.h"

#include <cstring>
#include <string>
#include <vector>

#include "TriangleEdges.h"

namespace Platform {

namespace {

PolygonMode polygonMode = PolygonMode::fill;

// The lines of a triangle strip, for the strip length they were made for.
GLuint stripEdgeBuffer = 0;
int stripEdgeVertices = 0;
GLsizei stripEdgeCount = 0;

}  // namespace

// WebGL reads the language version from the very first line, so the comment lines above the
// desktop's version line go, and #line keeps the log's line numbers those of the source. The
// vertex shaders' main is wrapped to set the point size, which WebGL leaves undefined otherwise.
void shaderSource(GLuint shader, const char* source) {
    const char* version = std::strstr(source, "#version");
    const char* body = source;
    int bodyLine = 1;
    if (version) {
        const char* end = std::strchr(version, '\n');
        body = end ? end + 1 : version + std::strlen(version);
        for (const char* p = source; p < body; ++p)
            bodyLine += *p == '\n';
    }
    GLint type = 0;
    glGetShaderiv(shader, GL_SHADER_TYPE, &type);
    const bool vertex = type == GL_VERTEX_SHADER;

    std::string text = "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    if (vertex)
        text += "#define main platformMain\n";
    text += "#line " + std::to_string(bodyLine) + "\n";
    text += body;
    if (vertex)
        text += "\n#undef main\nvoid main()\n{\n    platformMain();\n    gl_PointSize = 1.0;\n}\n";
    const char* adapted = text.c_str();
    glShaderSource(shader, 1, &adapted, nullptr);
}

void clearDepth(double depth) {
    glClearDepthf(GLfloat(depth));
}

void releaseGLObjects() {
    glDeleteBuffers(1, &stripEdgeBuffer);
    stripEdgeBuffer = 0;
    stripEdgeVertices = 0;
    stripEdgeCount = 0;
}

void enableSeamlessCubeMaps() {}

void setPolygonMode(PolygonMode mode) {
    polygonMode = mode;
}

// The edge indices go behind the triangle indices in the same buffer, so the vertex array's
// one element buffer serves all three modes.
void uploadTriangleIndices(const std::uint32_t* indices, std::size_t count) {
    std::vector<std::uint32_t> all(indices, indices + count);
    appendTriangleEdges(indices, count, all);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(all.size() * sizeof(std::uint32_t)),
                 all.data(), GL_STATIC_DRAW);
}

void drawTriangles(std::size_t count) {
    switch (polygonMode) {
        case PolygonMode::fill:
            glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, nullptr);
            break;
        case PolygonMode::line:
            glDrawElements(GL_LINES, GLsizei(2 * count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(count * sizeof(std::uint32_t)));
            break;
        case PolygonMode::point:
            glDrawElements(GL_POINTS, GLsizei(count), GL_UNSIGNED_INT, nullptr);
            break;
    }
}

void drawTriangleStrip(int count) {
    switch (polygonMode) {
        case PolygonMode::fill:
            glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
            break;
        case PolygonMode::line:
            if (stripEdgeBuffer == 0)
                glGenBuffers(1, &stripEdgeBuffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stripEdgeBuffer);
            if (stripEdgeVertices != count) {
                std::vector<std::uint32_t> lines;
                appendStripEdges(count, lines);
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             GLsizeiptr(lines.size() * sizeof(std::uint32_t)), lines.data(),
                             GL_STATIC_DRAW);
                stripEdgeVertices = count;
                stripEdgeCount = GLsizei(lines.size());
            }
            glDrawElements(GL_LINES, stripEdgeCount, GL_UNSIGNED_INT, nullptr);
            break;
        case PolygonMode::point:
            glDrawArrays(GL_POINTS, 0, count);
            break;
    }
}

void texImageOneChannel(GLenum, GLenum imageTarget, GLint, int width, int height,
                        const unsigned char* pixels, const GLint swizzle[4]) {
    std::vector<unsigned char> rgba(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        for (int c = 0; c < 4; ++c) {
            const GLint source = swizzle[c];
            rgba[i * 4 + c] = source == GL_RED ? pixels[i] : source == GL_ONE ? 255 : 0;
        }
    }
    glTexImage2D(imageTarget, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
}

}  // namespace Platform
