#include "GridMesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double pi = 3.14159265358979323846;

// The face whose centre is nearest: the largest coordinate and its sign.
int getFace(const UnitVector& d) {
    const double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
    if (ax >= ay && ax >= az) {
        return d.x >= 0 ? 0 : 1;
    }
    if (ay >= az) {
        return d.y >= 0 ? 2 : 3;
    }
    return d.z >= 0 ? 4 : 5;
}

// The equal-angle face coordinate of a +X face point's ratio, put on the nearest of the level's
// grid lines, exactly as Grids' own grids place them.
double snapToGridLine(double ratio, int cells) {
    const double coordinate = -4 / pi * std::atan(ratio);
    const double line = std::clamp(std::round((coordinate + 1) * cells / 2), 0.0, double(cells));
    return (2 * line - cells) / cells;
}

UnitVector normalize(double x, double y, double z) {
    const double length = std::sqrt(x * x + y * y + z * z);
    return length > 0 ? UnitVector{x / length, y / length, z / length} : UnitVector{0, 0, 0};
}

}  // namespace

GridMesh moveToGrid(Grid grid, int subdivision, float radius, const float* positions,
                    unsigned int vertexCount, const unsigned int* indices, unsigned int indexCount,
                    bool cellNormals) {
    GridMesh mesh;
    mesh.positions.resize(3 * std::size_t(vertexCount));
    mesh.normals.resize(3 * std::size_t(vertexCount));
    const int cells = 1 << std::max(subdivision, 0);
    for (std::size_t m = 0; m < vertexCount; ++m) {
        const float* p = positions + 3 * m;
        const UnitVector d = {p[0], p[1], p[2]};
        const int face = getFace(d);
        // On the +X face, t follows -y / x and s follows -z / x.
        const UnitVector onX = fromFace(face, d);
        const double s = snapToGridLine(onX.z / onX.x, cells);
        const double t = snapToGridLine(onX.y / onX.x, cells);
        const UnitVector q = toFace(face, mapFacePoint(grid, s, t));
        // + 0.0f turns the face maps' negative zeros into plain ones.
        mesh.positions[3 * m] = float(q.x * radius) + 0.0f;
        mesh.positions[3 * m + 1] = float(q.y * radius) + 0.0f;
        mesh.positions[3 * m + 2] = float(q.z * radius) + 0.0f;
        mesh.normals[3 * m] = float(q.x) + 0.0f;
        mesh.normals[3 * m + 1] = float(q.y) + 0.0f;
        mesh.normals[3 * m + 2] = float(q.z) + 0.0f;
    }
    if (cellNormals) {
        for (std::size_t q = 0; q + 5 < indexCount; q += 6) {
            // The cell's first triangle: upper-left, lower-left, upper-right.
            const float* a = &mesh.positions[3 * std::size_t(indices[q])];
            const float* b = &mesh.positions[3 * std::size_t(indices[q + 1])];
            const float* c = &mesh.positions[3 * std::size_t(indices[q + 2])];
            double e1[3], e2[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = double(b[k]) - a[k];
                e2[k] = double(c[k]) - a[k];
            }
            const UnitVector n =
                normalize(e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]);
            for (std::size_t k = q; k < q + 6; ++k) {
                float* normal = &mesh.normals[3 * std::size_t(indices[k])];
                normal[0] = float(n.x) + 0.0f;
                normal[1] = float(n.y) + 0.0f;
                normal[2] = float(n.z) + 0.0f;
            }
        }
    }
    return mesh;
}
