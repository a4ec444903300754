// WeldedCubesphere: one closed surface at every level, welded by exact position as other tools
// weld, and otherwise the smooth build's points and triangles.
#include <cubesphere/WeldedCubesphere.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <set>
#include <string>

#include <cubesphere/Cubesphere.h>
#include "ClosedSurface.h"

namespace cubesphere {

namespace {

std::uint32_t bitsOf(float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::array<std::uint32_t, 3> positionBits(const float* p) {
    return {bitsOf(p[0]), bitsOf(p[1]), bitsOf(p[2])};
}

float positiveZero(float v) {
    return v == 0.0f ? 0.0f : v;
}

}  // namespace

// Every grid to level 8 and the default grid up to the highest level: the counts of a subdivided
// cube, one vertex per point, a closed oriented surface of one piece with Euler characteristic 2,
// no negative zero, unit normals along the directions and triangles counter-clockwise from
// outside.
TEST(WeldedCubesphere, EveryGridAndLevelIsOneClosedSurface) {
    const float radius = 1.75f;
    for (Grid grid : allGrids)
        for (int level = 0; level <= (grid == Grid::equalAngle ? Cubesphere::maxSubdivision : 8);
             ++level) {
            SCOPED_TRACE(std::string(getGridName(grid)) + " grid, subdivision " +
                         std::to_string(level));
            const WeldedCubesphere sphere(radius, level, grid);
            ASSERT_EQ(sphere.getGrid(), grid);
            const long long cells = 1LL << (2 * level);
            ASSERT_EQ(sphere.getVertexCount(), 6 * cells + 2);
            ASSERT_EQ(sphere.getTriangleCount(), 12 * cells);

            const SurfaceReport surface =
                describeSurface(sphere.getVertices(), sphere.getVertexCount(), sphere.getIndices(),
                                sphere.getIndexCount());
            EXPECT_TRUE(surface.closedSphere()) << surface;
            std::cout << getGridName(grid) << ", subdivision " << level << ": " << surface << "\n";
            EXPECT_EQ(surface.points, sphere.getVertexCount()) << "two vertices share a position";

            // Counted rather than asserted one by one: 6 million vertices at the highest level.
            const float* p = sphere.getVertices();
            const float* n = sphere.getNormals();
            long long negativeZeros = 0, notUnit = 0, notDirection = 0, clockwise = 0;
            for (unsigned int f = 0; f < 3 * sphere.getVertexCount(); ++f) {
                negativeZeros += bitsOf(p[f]) == 0x80000000u || bitsOf(n[f]) == 0x80000000u;
                notDirection += !(std::fabs(n[f] - p[f] / radius) <= 1e-6f);
            }
            for (unsigned int m = 0; m < sphere.getVertexCount(); ++m) {
                const float* d = n + 3 * m;
                notUnit += !(std::fabs(std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] +
                                                 double(d[2]) * d[2]) -
                                       1.0) <= 1e-6);
            }
            const unsigned int* index = sphere.getIndices();
            for (unsigned int t = 0; t < sphere.getIndexCount(); t += 3) {
                const float *a = p + 3 * index[t], *b = p + 3 * index[t + 1],
                            *c = p + 3 * index[t + 2];
                double e1[3], e2[3], centre[3];
                for (int k = 0; k < 3; ++k) {
                    e1[k] = double(b[k]) - a[k], e2[k] = double(c[k]) - a[k];
                    centre[k] = double(a[k]) + b[k] + c[k];
                }
                const double outward = (e1[1] * e2[2] - e1[2] * e2[1]) * centre[0] +
                                       (e1[2] * e2[0] - e1[0] * e2[2]) * centre[1] +
                                       (e1[0] * e2[1] - e1[1] * e2[0]) * centre[2];
                clockwise += !(outward > 0.0);
            }
            EXPECT_EQ(negativeZeros, 0) << "floats that are -0";
            EXPECT_EQ(notUnit, 0) << "normals not of unit length";
            EXPECT_EQ(notDirection, 0) << "normal floats not the position's direction";
            EXPECT_EQ(clockwise, 0) << "triangles clockwise seen from outside";
        }
}

// The checker itself: the smooth build, whose faces each keep their own copy of a seam point,
// is not closed, and it says so; a tetrahedron is, and loses that with one triangle turned or
// taken away.
TEST(WeldedCubesphere, TheCheckerFindsOpenSeams) {
    const Cubesphere smooth(1.0f, 5, true);
    const SurfaceReport seams = describeSurface(smooth.getVertices(), smooth.getVertexCount(),
                                                smooth.getIndices(), smooth.getIndexCount());
    EXPECT_FALSE(seams.closedSphere()) << seams;

    const float corners[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    const struct {
        const char* name;
        std::vector<unsigned int> triangles;
        bool closed;
    } cases[] = {
        {"tetrahedron", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, true},
        {"one triangle turned", {0, 1, 2, 0, 1, 3, 0, 3, 2, 1, 2, 3}, false},
        {"one triangle missing", {0, 2, 1, 0, 1, 3, 0, 3, 2}, false},
        {"one triangle twice", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3, 1, 2, 3}, false},
    };
    for (const auto& c : cases) {
        const SurfaceReport r = describeSurface(corners, 4, c.triangles.data(), c.triangles.size());
        EXPECT_EQ(r.closedSphere(), c.closed) << c.name << ": " << r;
    }
}

// Face 0 is the smooth build's face 0 bit for bit (negative zeros aside), every vertex is one of
// the smooth build's copies of its point, and triangle t joins the same points as the smooth
// build's triangle t, to within the seam copies' difference.
TEST(WeldedCubesphere, TheSmoothBuildWithEachSeamPointOnce) {
    for (Grid grid : allGrids)
        for (int level = 0; level <= 6; ++level) {
            SCOPED_TRACE(std::string(getGridName(grid)) + " grid, subdivision " +
                         std::to_string(level));
            const float radius = 0.8f;
            const WeldedCubesphere welded(radius, level, grid);
            const Cubesphere smooth(radius, level, true, grid);
            const unsigned int faceZero = smooth.getVertexCount() / 6;
            for (unsigned int f = 0; f < 3 * faceZero; ++f) {
                ASSERT_EQ(welded.getVertices()[f], smooth.getVertices()[f]) << "float " << f;
                ASSERT_EQ(bitsOf(welded.getNormals()[f]),
                          bitsOf(positiveZero(smooth.getNormals()[f])))
                    << "float " << f;
            }
            for (unsigned int f = 0; f < 2 * faceZero; ++f) {
                ASSERT_EQ(welded.getTexCoords()[f], smooth.getTexCoords()[f]) << "float " << f;
            }

            std::set<std::array<std::uint32_t, 3>> copies;
            for (unsigned int m = 0; m < smooth.getVertexCount(); ++m) {
                const float* q = smooth.getVertices() + 3 * m;
                const float clean[3] = {positiveZero(q[0]), positiveZero(q[1]), positiveZero(q[2])};
                copies.insert(positionBits(clean));
            }
            for (unsigned int m = 0; m < welded.getVertexCount(); ++m) {
                ASSERT_EQ(copies.count(positionBits(welded.getVertices() + 3 * m)), 1u)
                    << "vertex " << m;
            }

            ASSERT_EQ(welded.getIndexCount(), smooth.getIndexCount());
            for (unsigned int q = 0; q < welded.getIndexCount(); ++q) {
                const float* a = welded.getVertices() + 3 * welded.getIndices()[q];
                const float* b = smooth.getVertices() + 3 * smooth.getIndices()[q];
                for (int k = 0; k < 3; ++k) {
                    ASSERT_NEAR(a[k], b[k], 1e-6 * radius) << "index entry " << q;
                }
            }
        }
}

TEST(WeldedCubesphere, LevelsBelowZeroAreEmpty) {
    const WeldedCubesphere empty(1.0f, -3);
    EXPECT_EQ(empty.getSubdivision(), -1);
    EXPECT_EQ(empty.getVertexCount(), 0u);
    EXPECT_EQ(empty.getIndexCount(), 0u);
}

}  // namespace cubesphere
