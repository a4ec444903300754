// The welded build: the smooth build's grid points, each seam point kept once.
#include "WeldedCubesphere.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "Cubesphere.h"

namespace {

// The rotations that carry face 0 (+X) onto faces 0 to 5, those of Cubesphere's builds: face f's
// vector is (sx v[x], sy v[y], sz v[z]). A test holds the welded positions against the smooth
// build's, so the two tables cannot drift apart unnoticed.
struct FaceMap {
    int x, y, z;
    int sx, sy, sz;
};
constexpr FaceMap faceMaps[6] = {
    {0, 1, 2, 1, 1, 1},    // +X: ( x,  y,  z)
    {0, 1, 2, -1, 1, -1},  // -X: (-x,  y, -z)
    {2, 0, 1, -1, 1, -1},  // +Y: (-z,  x, -y)
    {2, 0, 1, -1, -1, 1},  // -Y: (-z, -x,  y)
    {2, 1, 0, -1, 1, 1},   // +Z: (-z,  y,  x)
    {2, 1, 0, 1, 1, -1},   // -Z: ( z,  y, -x)
};

// Negation, as the builds map a value: bit for bit the value or its negation.
float withSign(float v, int sign) {
    return sign < 0 ? -v : v;
}

// +0 for either zero, so that a reader welding by bits never sees -0 and +0 as two points.
float positiveZero(float v) {
    return v == 0.0f ? 0.0f : v;
}

}  // namespace

WeldedCubesphere::WeldedCubesphere(float radius, int subdivision)
    : radius(radius), subdivision(Cubesphere::clampSubdivision(subdivision)) {
    build();
}

void WeldedCubesphere::build() {
    if (subdivision < 0) {
        return;
    }
    const int cells = 1 << subdivision;
    const int n = cells + 1;
    const std::vector<float> grid = Cubesphere::getUnitPositiveX(unsigned(n));
    const std::size_t pointCount = 6 * std::size_t(cells) * cells + 2;
    vertices.resize(3 * pointCount);
    normals.resize(3 * pointCount);
    texCoords.resize(2 * pointCount);
    indices.resize(36 * std::size_t(cells) * cells);
    float* position = vertices.data();
    float* normal = normals.data();
    float* texCoord = texCoords.data();
    unsigned int* index = indices.data();
    unsigned int vertexCount = 0;

    // Grid point (i, j) of face 0 is the cube point (N, N - 2i, N - 2j) in half cells; the face
    // maps carry it to the other faces as they carry positions, so the two or three faces that
    // share a seam point compute the same whole-number key for it, where their floats may differ.
    std::unordered_map<std::uint64_t, unsigned int> seamPoints;
    seamPoints.reserve(24 * std::size_t(cells));
    std::vector<unsigned int> number(std::size_t(n) * n);  // grid point of this face -> vertex
    const float last = float(n - 1);
    for (const FaceMap& m : faceMaps) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const bool border = i == 0 || j == 0 || i == n - 1 || j == n - 1;
                std::uint64_t key = 0;
                if (border) {
                    const int cube[3] = {cells, cells - 2 * i, cells - 2 * j};
                    const int face[3] = {m.sx * cube[m.x], m.sy * cube[m.y], m.sz * cube[m.z]};
                    for (int c : face) {
                        key = (key << 21) | std::uint64_t(c + cells);
                    }
                    const auto found = seamPoints.find(key);
                    if (found != seamPoints.end()) {
                        number[std::size_t(i) * n + j] = found->second;
                        continue;
                    }
                }
                number[std::size_t(i) * n + j] = vertexCount;
                if (border) {
                    seamPoints.emplace(key, vertexCount);
                }
                ++vertexCount;
                const float* p = &grid[3 * (std::size_t(i) * n + j)];
                const float direction[3] = {withSign(p[m.x], m.sx), withSign(p[m.y], m.sy),
                                            withSign(p[m.z], m.sz)};
                for (int k = 0; k < 3; ++k) {
                    position[k] = positiveZero(direction[k] * radius);
                    normal[k] = positiveZero(direction[k]);
                }
                texCoord[0] = float(j) / last, texCoord[1] = float(i) / last;
                position += 3, normal += 3, texCoord += 2;
            }
        }
        // The smooth build's two triangles of each cell, upper-left corner k1, lower-left k2.
        for (int i = 0; i + 1 < n; ++i) {
            for (int j = 0; j + 1 < n; ++j) {
                const unsigned int k1 = number[std::size_t(i) * n + j];
                const unsigned int k2 = number[std::size_t(i + 1) * n + j];
                const unsigned int k1Right = number[std::size_t(i) * n + j + 1];
                const unsigned int k2Right = number[std::size_t(i + 1) * n + j + 1];
                index[0] = k1, index[1] = k2, index[2] = k1Right;
                index[3] = k1Right, index[4] = k2, index[5] = k2Right;
                index += 6;
            }
        }
    }
}
