// The desktop's GL part of Platform.h: OpenGL 3.3 core through glad.
#include "Platform.h"

namespace Platform {

void shaderSource(GLuint shader, const char* source) {
    // The null length array makes GL read up to the terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
}

void clearDepth(double depth) {
    glClearDepth(depth);
}

void releaseGLObjects() {}  // the desktop's GL part makes no objects of its own

void enableSeamlessCubeMaps() {
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

void setPolygonMode(PolygonMode mode) {
    // Indexed by the enumerator's value, so the order must stay that of PolygonMode: line is 1 and
    // picks GL_LINE.
    const GLenum modes[] = {GL_FILL, GL_LINE, GL_POINT};
    glPolygonMode(GL_FRONT_AND_BACK, modes[int(mode)]);
}

void uploadTriangleIndices(const std::uint32_t* indices, std::size_t count) {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count * sizeof(std::uint32_t)), indices,
                 GL_STATIC_DRAW);
}

void drawTriangles(std::size_t count) {
    // The null pointer means byte offset 0 in the bound element buffer; count is indices, so two
    // triangles take 6.
    glDrawElements(GL_TRIANGLES, GLsizei(count), GL_UNSIGNED_INT, nullptr);
}

void drawTriangleStrip(int count) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
}

void texImageOneChannel(GLenum bindTarget, GLenum imageTarget, GLint internalFormat, int width,
                        int height, const unsigned char* pixels, const GLint swizzle[4]) {
    // The swizzle belongs to the whole texture, hence bindTarget; for a cube map, imageTarget
    // names a single face.
    glTexParameteriv(bindTarget, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glTexImage2D(imageTarget, 0, internalFormat, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 pixels);
}

}  // namespace Platform
