// Builds one smooth and one flat cube sphere and prints their counts:
//   sphere_counts [radius [subdivision]]      (defaults 1 and 3)
#include <Cubesphere.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const float radius = argc > 1 ? std::strtof(argv[1], nullptr) : 1.0f;
    const int subdivision = argc > 2 ? std::atoi(argv[2]) : 3;
    for (bool smooth : {true, false}) {
        const Cubesphere sphere(radius, subdivision, smooth);
        std::printf("%s: radius %g, subdivision %d, %u vertices, %u triangles, %u indices\n",
                    smooth ? "smooth" : "flat", sphere.getRadius(), sphere.getSubdivision(),
                    sphere.getVertexCount(), sphere.getTriangleCount(), sphere.getIndexCount());
    }
    return 0;
}
