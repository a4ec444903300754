/*
 * Sums half the cross product's length over the triangles of a welded mesh built just for the
 * call, so the result is the area of flat facets, which stays below the sphere's own 4 pi r^2.
 */
#include "sphere_area.h"

#include <cubesphere/WeldedCubesphere.h>

#include <cmath>

double weldedSphereArea(float radius, int subdivision) {
    const cubesphere::WeldedCubesphere sphere(radius, subdivision);
    const float* p = sphere.getVertices();
    const unsigned int* index = sphere.getIndices();
    double area = 0;
    for (unsigned int q = 0; q < sphere.getIndexCount(); q += 3) {
        const float* a = p + 3 * index[q];
        const float* b = p + 3 * index[q + 1];
        const float* c = p + 3 * index[q + 2];
        // Coordinates are widened before the subtraction, so edges and products are computed in
        // double.
        const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        const double cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
        area += 0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
    }
    return area;
}
