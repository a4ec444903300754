// Builds one smooth, one flat and one welded cube sphere and prints their counts, then the
// welded sphere's area from libsphere_area:
//   sphere_counts [radius [subdivision]]      (defaults 1 and 3)
#include <cubesphere/Cubesphere.h>
#include <cubesphere/WeldedCubesphere.h>

#include <cstdio>
#include <cstdlib>

#include "sphere_area.h"

int main(int argc, char** argv) {
    const float radius = argc > 1 ? std::strtof(argv[1], nullptr) : 1.0f;
    const int subdivision = argc > 2 ? std::atoi(argv[2]) : 3;
    for (bool smooth : {true, false}) {
        const Cubesphere sphere(radius, subdivision, smooth);
        std::printf("%s: radius %g, subdivision %d, %u vertices, %u triangles, %u indices\n",
                    smooth ? "smooth" : "flat", sphere.getRadius(), sphere.getSubdivision(),
                    sphere.getVertexCount(), sphere.getTriangleCount(), sphere.getIndexCount());
    }
    const cubesphere::WeldedCubesphere welded(radius, subdivision);
    std::printf("welded: radius %g, subdivision %d, %u vertices, %u triangles, %u indices\n",
                welded.getRadius(), welded.getSubdivision(), welded.getVertexCount(),
                welded.getTriangleCount(), welded.getIndexCount());
    std::printf("welded area %.4f\n", weldedSphereArea(radius, subdivision));
    return 0;
}
