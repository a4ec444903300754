// Platform: the few things that differ between the desktop program (OpenGL 3.3 core through
// glad, GLFW's own event loop) and the same program in a web page (WebGL 2 through emscripten,
// GLFW emulated in JavaScript, the page's animation frames). Every other source compiles
// unchanged for both; this layer is the only place that knows which one it is:
//   - the GL header; the loading of its entry points [window];
//   - the window hints (in the page: a context without alpha, so the canvas is opaque) [window];
//   - the first lines of a shader: the sources are written for GLSL 3.30, the page gets
//     "#version 300 es" with default precisions;
//   - the main loop: a plain loop on the desktop, one call per animation frame in the page
//     [window];
//   - what only a page goes through (a lost context, a hidden tab) and its controls [window];
//   - the drawing modes: glPolygonMode on the desktop; WebGL 2 has none, so the page draws
//     every triangle's three edges as lines, or its corners as points, from the same vertices;
//   - texture swizzles, which WebGL 2 lacks: one-channel pictures are widened there instead;
//   - two state calls that OpenGL ES names or has differently (clear depth, seamless cube maps).
//
// Two headers, each declaring only what its own library defines: this one, the GL part
// (PlatformDesktop.cpp or PlatformWeb.cpp, library cubesphere::platform; every function needs the
// context current), and PlatformWindow.h, the window part with GLFW (library cubesphere::window),
// which has the items marked [window], so that the text renderer needs no windowing library. The
// build compiles the desktop's sources or the page's.
#ifndef PLATFORM_H
#define PLATFORM_H

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <glad/gl.h>
#endif

#include <cstddef>
#include <cstdint>

namespace Platform {

// glShaderSource of one source written for GLSL 3.30 ("#version 330" after at most a few
// comment lines). In the page the version line is replaced by "#version 300 es" on the very
// first line, default float and int precisions, and a point size of one pixel.
void shaderSource(GLuint shader, const char* source);

void clearDepth(double depth);
// Deletes the objects the GL part made on its own (the page's strip edges), for a context that
// was lost; the next draw that needs one makes it again.
void releaseGLObjects();
// Lookups near a cube-map face edge filter across the edge (always so in OpenGL ES 3.0).
void enableSeamlessCubeMaps();

// How later triangles are drawn, for every draw of drawTriangles and drawTriangleStrip.
enum class PolygonMode { fill, line, point };
void setPolygonMode(PolygonMode mode);
// Fills the bound element array buffer with `count` triangle indices (static draw). In the
// page the buffer also holds, after them, the indices of every triangle's three edges.
void uploadTriangleIndices(const std::uint32_t* indices, std::size_t count);
// Draws the first `count` indices of the bound element array buffer as triangles.
void drawTriangles(std::size_t count);
// Draws vertices 0 to count - 1 of the bound vertex array as a triangle strip. In the page,
// in line mode, it binds an element buffer of its own into the bound vertex array.
void drawTriangleStrip(int count);

// Uploads level 0 of a one-channel picture (width x height bytes, rows tightly packed, as the
// unpack alignment allows) into `imageTarget` of the texture bound to `bindTarget`, so that a
// sample reads as `swizzle` says: each entry GL_RED (the byte), GL_ZERO or GL_ONE, for red,
// green, blue and alpha. `internalFormat` is GL_RED or GL_R8; the page widens the picture to
// RGBA instead.
void texImageOneChannel(GLenum bindTarget, GLenum imageTarget, GLint internalFormat, int width,
                        int height, const unsigned char* pixels, const GLint swizzle[4]);

}  // namespace Platform

#endif
