// GridMesh: the library's meshes moved onto every grid keep their shape, close up at the seams
// and carry the normals their build promises.
#include "GridMesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Cubesphere.h"

namespace {

GridMesh move(Grid grid, const Cubesphere& sphere) {
    return moveToGrid(grid, sphere.getSubdivision(), sphere.getRadius(), sphere.getVertices(),
                      sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount(),
                      !sphere.getSmooth());
}

std::array<std::uint32_t, 3> bits(const float* p) {
    std::array<std::uint32_t, 3> b;
    std::memcpy(b.data(), p, sizeof(b));
    return b;
}

}  // namespace

// Face 0 of the smooth build is the grid's own +X face at the radius, point for point.
TEST(GridMesh, SmoothFaceZeroIsTheGrid) {
    const float radius = 2.5f;
    for (Grid grid : allGrids) {
        for (int level : {0, 1, 3}) {
            const Cubesphere sphere(radius, level, true);
            const GridMesh mesh = move(grid, sphere);
            const unsigned int n = (1u << level) + 1;
            const std::vector<double> face = getFaceGrid(grid, n);
            for (std::size_t k = 0; k < face.size(); ++k) {
                ASSERT_EQ(mesh.positions[k], float(face[k] * radius))
                    << getGridName(grid) << " level " << level << ", float " << k;
                ASSERT_EQ(mesh.normals[k], float(face[k]))
                    << getGridName(grid) << " level " << level << ", float " << k;
            }
        }
    }
}

// Every copy of a sphere point, within a face or across a seam, is the same bits: the smooth
// build has one vertex per point of each face, 6 (N + 1)^2 in all, but only 6 N^2 + 2 points.
// No position holds a negative zero.
TEST(GridMesh, SeamsCloseExactly) {
    for (Grid grid : allGrids) {
        for (int level = 0; level <= 5; ++level) {
            const Cubesphere sphere(1.5f, level, true);
            const GridMesh mesh = move(grid, sphere);
            std::set<std::array<std::uint32_t, 3>> points;
            for (std::size_t m = 0; m < sphere.getVertexCount(); ++m) {
                const float* p = &mesh.positions[3 * m];
                points.insert(bits(p));
                for (int k = 0; k < 3; ++k) {
                    ASSERT_FALSE(p[k] == 0 && std::signbit(p[k]))
                        << getGridName(grid) << " level " << level << ", vertex " << m;
                }
            }
            const std::size_t cells = std::size_t(1) << level;
            EXPECT_EQ(points.size(), 6 * cells * cells + 2)
                << getGridName(grid) << " level " << level;
        }
    }
}

// Moving the equal-angle mesh onto its own grid changes it by float rounding only.
TEST(GridMesh, EqualAngleStaysAsItIs) {
    for (bool smooth : {true, false}) {
        const Cubesphere sphere(3.0f, 4, smooth);
        const GridMesh mesh = move(Grid::equalAngle, sphere);
        for (std::size_t k = 0; k < 3 * std::size_t(sphere.getVertexCount()); ++k) {
            ASSERT_NEAR(mesh.positions[k], sphere.getVertices()[k], 1e-6) << smooth << " " << k;
            ASSERT_NEAR(mesh.normals[k], sphere.getNormals()[k], 1e-5) << smooth << " " << k;
        }
    }
}

// The flat build gets one unit normal a cell, pointing outwards, the same at its four vertices.
TEST(GridMesh, FlatCellsShareOneOutwardNormal) {
    for (Grid grid : allGrids) {
        const Cubesphere sphere(1.0f, 3, false);
        const GridMesh mesh = move(grid, sphere);
        const unsigned int* indices = sphere.getIndices();
        for (std::size_t q = 0; q < sphere.getIndexCount(); q += 6) {
            const float* first = &mesh.normals[3 * std::size_t(indices[q])];
            const float* corner = &mesh.positions[3 * std::size_t(indices[q])];
            EXPECT_NEAR(std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]),
                        1, 1e-6);
            EXPECT_GT(first[0] * corner[0] + first[1] * corner[1] + first[2] * corner[2], 0.9)
                << getGridName(grid) << " cell " << q / 6;
            for (std::size_t k = q + 1; k < q + 6; ++k) {
                const float* other = &mesh.normals[3 * std::size_t(indices[k])];
                ASSERT_EQ(bits(other), bits(first)) << getGridName(grid) << " cell " << q / 6;
            }
        }
    }
}
