// The welded build: the smooth build's grid points, each seam point kept once.
#include <cubesphere/WeldedCubesphere.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <cubesphere/Cubesphere.h>
#include "CubeFaces.h"
#include "FaceGrid.h"

namespace cubesphere {

namespace {

// +0 for either zero, so that a reader welding by bits never sees -0 and +0 as two points.
float positiveZero(float v) {
    return v == 0.0f ? 0.0f : v;
}

}  // namespace

WeldedCubesphere::WeldedCubesphere(float radius, int subdivision, Grid grid)
    : radius(radius), subdivision(Cubesphere::clampSubdivision(subdivision)), grid(grid) {
    build();
}

void WeldedCubesphere::build() {
    if (subdivision < 0) {
        return;
    }
    const int cells = 1 << subdivision;
    const int n = cells + 1;
    const std::vector<float> points = getUnitFaceGrid(grid, unsigned(n));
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
                    int face[3];
                    for (int c = 0; c < 3; ++c)
                        face[c] = int(m.sign[c]) * cube[m.axis[c]];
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
                const float* p = &points[3 * (std::size_t(i) * n + j)];
                float direction[3];
                mapToFace(m, p, direction);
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

}  // namespace cubesphere
