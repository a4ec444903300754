// CellQuality: areas, edges and angles of the two cube-face grids on the sphere.
#include "CellQuality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Cubesphere.h"

namespace {

constexpr double pi = 3.14159265358979323846;

std::vector<float> getGrid(bool normalized, unsigned int pointsPerRow) {
    return normalized ? getNormalizedCubeGrid(pointsPerRow)
                      : Cubesphere::getUnitPositiveX(pointsPerRow);
}

}  // namespace

TEST(CellQuality, SphericalTriangleArea) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const double h = 1e-3, s = std::sqrt(1 - h * h);
    const double near[3] = {s, h, 0}, nearer[3] = {s, 0, h};
    const struct {
        const char* name;
        const double *a, *b, *c;
        double want;
        double tolerance;
    } cases[] = {
        {"octant", x, y, z, pi / 2, 1e-12},
        {"octant, other winding", x, z, y, pi / 2, 1e-12},
        {"small, nearly flat", x, near, nearer, h * h / 2, 1e-12},
        {"degenerate", x, x, y, 0, 1e-15},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(getSphericalTriangleArea(c.a, c.b, c.c), c.want, c.tolerance) << c.name;
    }
}

// Same layout as the mesh's own grid; at 2 and 3 points per row the two grids are the same
// points, because tan(45 degrees) = 1.
TEST(CellQuality, NormalizedGridLayout) {
    const float a = float(1 / std::sqrt(3.0));
    const std::vector<float> corners = getNormalizedCubeGrid(2);
    const std::vector<float> want = {a, a, a, a, a, -a, a, -a, a, a, -a, -a};
    ASSERT_EQ(corners.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(corners[k], want[k], 1e-7) << "float " << k;
    }
    for (unsigned int points : {2u, 3u}) {
        const std::vector<float> unit = Cubesphere::getUnitPositiveX(points);
        const std::vector<float> normalized = getNormalizedCubeGrid(points);
        ASSERT_EQ(normalized.size(), unit.size());
        for (std::size_t k = 0; k < unit.size(); ++k) {
            EXPECT_NEAR(normalized[k], unit[k], 1e-6) << points << " points, float " << k;
        }
    }
    EXPECT_TRUE(getNormalizedCubeGrid(0).empty());
}

// The cells of a face cover a sixth of the sphere at every level, for both grids.
TEST(CellQuality, CellsCoverOneSixthOfTheSphere) {
    for (bool normalized : {false, true}) {
        for (int level = 0; level <= 6; ++level) {
            const unsigned int n = (1u << level) + 1;
            const CellQuality q = measureCellQuality(getGrid(normalized, n), n, 2.0);
            EXPECT_NEAR(q.totalArea, 4 * pi * 4 / 6, 1e-5)
                << (normalized ? "normalized" : "equal-angle") << " level " << level;
        }
    }
}

// Pinned loosely: a change of grid or of measure moves them by far more than the tolerance.
TEST(CellQuality, FiguresByLevel) {
    const double wholeFace = 4 * pi / 6, cubeEdge = std::acos(1.0 / 3.0);
    const struct {
        const char* name;
        bool normalized;
        int level;
        double radius;
        double largestArea, areaRatio, longestEdge, edgeRatio;
    } cases[] = {
        // One cell: the whole face, bounded by four cube edges, 120 degree corners.
        {"equal-angle 0", false, 0, 1, wholeFace, 1, cubeEdge, 1},
        {"equal-angle 0, radius 2", false, 0, 2, 4 * wholeFace, 1, 2 * cubeEdge, 1},
        {"normalized 0", true, 0, 1, wholeFace, 1, cubeEdge, 1},
        // The centre lines are quarter circles cut in two; the cube edge is shorter.
        {"equal-angle 1", false, 1, 1, wholeFace / 4, 1, pi / 4, pi / 4 / (cubeEdge / 2)},
        {"equal-angle 6", false, 6, 1, 6.02e-4, 1.397, pi / 2 / 64, 1.414},
        {"normalized 6", true, 6, 1, 9.76e-4, 5.03, 0.03124, 2.099},
    };
    for (const auto& c : cases) {
        const unsigned int n = (1u << c.level) + 1;
        const CellQuality q = measureCellQuality(getGrid(c.normalized, n), n, c.radius);
        EXPECT_NEAR(q.largestArea, c.largestArea, c.largestArea * 2e-3) << c.name;
        EXPECT_NEAR(q.smallestArea, q.largestArea / q.areaRatio, 1e-12) << c.name;
        EXPECT_NEAR(q.areaRatio, c.areaRatio, 5e-3) << c.name;
        EXPECT_NEAR(q.longestEdge, c.longestEdge, c.longestEdge * 2e-3) << c.name;
        EXPECT_NEAR(q.edgeRatio, c.edgeRatio, 5e-3) << c.name;
        // Three faces meet at each cube corner, so the corner cells have a 120 degree corner.
        EXPECT_NEAR(q.worstAngleDeviation, 30, 1e-3) << c.name;
    }
}

TEST(CellQuality, TooFewPointsGiveZeros) {
    for (unsigned int n : {0u, 1u}) {
        const CellQuality q = measureCellQuality(Cubesphere::getUnitPositiveX(n), n, 1);
        EXPECT_EQ(q.largestArea, 0) << n;
        EXPECT_EQ(q.areaRatio, 0) << n;
    }
    EXPECT_EQ(measureCellQuality(std::vector<float>(5), 3, 1).largestArea, 0);
}
