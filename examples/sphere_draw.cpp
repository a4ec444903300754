// Draws the mesh with the fixed-function client arrays of cubesphere::mesh_gl. The caller's
// windowing code must have made a context current that still offers them (a compatibility
// profile); without any context this program says so and draws nothing.
#include <GL/gl.h>
#include <cubesphere/Cubesphere.h>

#include <cstdio>

int main() {
    const Cubesphere sphere(1.0f, 2, false);
    if (glGetString(GL_VERSION) == nullptr) {
        std::printf("no OpenGL context: %u triangles not drawn\n", sphere.getTriangleCount());
        return 0;
    }
    sphere.draw();
    std::printf("%u triangles drawn\n", sphere.getTriangleCount());
    return 0;
}
