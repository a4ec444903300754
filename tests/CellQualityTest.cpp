// CellQuality: areas, edges, diagonals and angles of every grid's cells on the sphere.
#include "CellQualityReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include <cubesphere/Cubesphere.h>

namespace cubesphere {

namespace {

constexpr double pi = 3.14159265358979323846;

}  // namespace

TEST(CellQuality, SphericalTriangleArea) {
    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
    const double h = 1e-3, s = std::sqrt(1 - h * h);
    const double near[3] = {s, h, 0}, nearer[3] = {s, 0, h};
    // clang-format off
    const struct { const char* name; const double *a, *b, *c; double want; double tolerance; } cases[] = {
        {"octant", x, y, z, pi / 2, 1e-12},
        {"octant, other winding", x, z, y, pi / 2, 1e-12},
        {"small, nearly flat", x, near, nearer, h * h / 2, 1e-12},
        {"degenerate", x, x, y, 0, 1e-15},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_NEAR(getSphericalTriangleArea(c.a, c.b, c.c), c.want, c.tolerance) << c.name;
    }
}

// The cells of a face cover a sixth of the sphere at every level, in every grid, though only a
// quarter of them is evaluated; the mean is that sixth over the cell count.
TEST(CellQuality, CellsCoverOneSixthOfTheSphere) {
    for (Grid grid : allGrids) {
        for (int level = 0; level <= 6; ++level) {
            const CellQuality q = measureCellQuality(grid, level, 2.0);
            const double face = 4 * pi * 4 / 6;
            EXPECT_NEAR(q.totalArea, face, 1e-12) << getGridName(grid) << " level " << level;
            EXPECT_NEAR(q.meanArea, face / double(1 << (2 * level)), 1e-12)
                << getGridName(grid) << " level " << level;
            EXPECT_EQ(q.cornerCount, level == 0 ? 0 : 4 * (1LL << (2 * level)) - 4)
                << getGridName(grid) << " level " << level;
        }
    }
}

// Levels 0 and 1 by hand: one cell, the whole face, bounded by four cube edges; then four cells
// cut by the face's centre lines, which every grid puts in the same place.
TEST(CellQuality, CoarseLevelsByHand) {
    const double wholeFace = 4 * pi / 6, cubeEdge = std::acos(1.0 / 3.0);
    // The face's diagonal from corner to corner, and a level-1 cell's, from the face centre to a
    // cube corner.
    const double faceDiagonal = std::acos(-1.0 / 3.0),
                 cornerToCentre = std::acos(1 / std::sqrt(3.0));
    for (Grid grid : allGrids) {
        const char* name = getGridName(grid);
        const CellQuality zero = measureCellQuality(grid, 0, 2);
        EXPECT_NEAR(zero.largestArea, 4 * wholeFace, 1e-12) << name;
        EXPECT_NEAR(zero.areaRatio, 1, 1e-12) << name;
        EXPECT_NEAR(zero.areaSpread, 0, 1e-12) << name;
        EXPECT_NEAR(zero.longestEdge, 2 * cubeEdge, 1e-12) << name;
        EXPECT_NEAR(zero.edgeRatio, 1, 1e-12) << name;
        EXPECT_NEAR(zero.longestDiagonal, 2 * faceDiagonal, 1e-12) << name;
        EXPECT_EQ(zero.worstAngleDeviation, 0) << name;

        const CellQuality one = measureCellQuality(grid, 1, 1);
        EXPECT_NEAR(one.largestArea, wholeFace / 4, 1e-12) << name;
        EXPECT_NEAR(one.areaSpread, 0, 1e-12) << name;
        // The centre lines are quarter circles cut in two; the cube edge is shorter.
        EXPECT_NEAR(one.longestEdge, pi / 4, 1e-12) << name;
        EXPECT_NEAR(one.shortestEdge, cubeEdge / 2, 1e-12) << name;
        // A cell's two diagonals: between the two edge middles, and centre to cube corner.
        EXPECT_NEAR(one.longestDiagonal, pi / 3, 1e-12) << name;
        EXPECT_NEAR(one.shortestDiagonal, cornerToCentre, 1e-12) << name;
        // Where the centre lines cross and where they meet the cube edges, the corners are square.
        EXPECT_NEAR(one.worstAngleDeviation, 0, 1e-9) << name;
    }
}

// Pinned loosely at level 6, from cubesphere-export --stats --grid all: a change of a grid or of a
// measure moves them by far more than the tolerance.
TEST(CellQuality, FiguresAtLevel6) {
    // clang-format off
    const struct {
        Grid grid;
        double areaRatio, areaSpread, edgeRatio, diagonalRatio, worstAngle, meanAngle;
    } cases[] = {
        {Grid::normalized, 5.0307, 0.3795, 2.0987, 2.9365, 29.472, 9.973},
        {Grid::equalAngle, 1.3969, 0.0895, 1.4141, 1.7039, 29.182, 8.060},
        {Grid::quadratic,  2.0167, 0.1541, 1.7804, 1.9009, 29.297, 8.082},
        {Grid::spherified, 1.2860, 0.0339, 1.7060, 1.6577, 27.818, 4.093},
        {Grid::equalArea,  1.0584, 0.0017, 1.5299, 1.2856, 38.244, 6.256},
        {Grid::smoothEqualArea, 1.0027, 0.0004, 1.4920, 1.5912, 25.795, 4.339},
    };
    // clang-format on
    for (const auto& c : cases) {
        const char* name = getGridName(c.grid);
        const CellQuality q = measureCellQuality(c.grid, 6, 1);
        EXPECT_NEAR(q.areaRatio, c.areaRatio, 1e-4) << name;
        EXPECT_NEAR(q.largestArea / q.smallestArea, q.areaRatio, 1e-12) << name;
        EXPECT_NEAR(q.areaSpread, c.areaSpread, 1e-4) << name;
        EXPECT_NEAR(q.edgeRatio, c.edgeRatio, 1e-4) << name;
        EXPECT_NEAR(q.diagonalRatio, c.diagonalRatio, 1e-4) << name;
        EXPECT_NEAR(q.worstAngleDeviation, c.worstAngle, 1e-3) << name;
        EXPECT_NEAR(q.meanAngleDeviation, c.meanAngle, 1e-3) << name;
    }
}

// What the smooth equal-area grid was made for, as a mesh at every level from 6 to 10: cells equal
// in area to 1 percent, no corner further from square than the 30 degrees that the cube corners
// force on every smooth grid (and a half degree of the cells beside them), and squarer corners on
// average than the equal-area grid's at the same level.
TEST(CellQuality, SmoothEqualAreaGridMeetsItsTargets) {
    for (int level = 6; level <= Cubesphere::maxSubdivision; ++level) {
        const CellQuality q = measureCellQuality(Grid::smoothEqualArea, level, 1);
        const CellQuality equalArea = measureCellQuality(Grid::equalArea, level, 1);
        EXPECT_LE(q.areaRatio, 1.01) << "level " << level;
        EXPECT_LE(q.worstAngleDeviation, 30.5) << "level " << level;
        EXPECT_LT(q.meanAngleDeviation, equalArea.meanAngleDeviation) << "level " << level;
        EXPECT_LT(q.areaRatio, equalArea.areaRatio) << "level " << level;
    }
}

// The one published table of cube-sphere cell areas (a spatial index that maps its cells through
// a cube face) gives the largest over the smallest cell as 5.200 for the normalised grid, 1.414
// for the tangent (equal-angle) one and 2.082 for the quadratic one. At the highest level ours come
// within 1 percent of each.
TEST(CellQuality, PublishedAreaRatiosAtTheHighestLevel) {
    // clang-format off
    const struct { Grid grid; double published; } cases[] = {
        {Grid::normalized, 5.200},
        {Grid::equalAngle, 1.414},
        {Grid::quadratic, 2.082},
    };
    // clang-format on
    for (const auto& c : cases) {
        const CellQuality q = measureCellQuality(c.grid, Cubesphere::maxSubdivision, 1);
        EXPECT_NEAR(q.areaRatio / c.published, 1, 0.01)
            << getGridName(c.grid) << ": have " << q.areaRatio << ", published " << c.published;
    }
}

TEST(CellQuality, OutOfRangeGivesZeros) {
    // clang-format off
    const struct { int level; double radius; } cases[] = {
        {-1, 1}, {Cubesphere::maxSubdivision + 1, 1}, {3, 0}, {3, -1}, {3, std::nan("")},
    };
    // clang-format on
    for (const auto& c : cases) {
        const CellQuality q = measureCellQuality(Grid::equalAngle, c.level, c.radius);
        EXPECT_EQ(q.largestArea, 0) << c.level << " " << c.radius;
        EXPECT_EQ(q.areaRatio, 0) << c.level << " " << c.radius;
        EXPECT_EQ(q.totalArea, 0) << c.level << " " << c.radius;
        EXPECT_EQ(formatCellQuality(Grid::equalAngle, c.level, c.radius), "")
            << c.level << " " << c.radius;
    }
}

// The report's lines carry the figures as measured, rounded as the lines say; the table has a
// row per grid and level, its levels clamped to the ones there are.
TEST(CellQuality, ReportAndTable) {
    const CellQuality q = measureCellQuality(Grid::equalArea, 4, 2.0);
    char areas[128];
    std::snprintf(areas, sizeof(areas), "largest %.6g, smallest %.6g, ratio %.4f\n", q.largestArea,
                  q.smallestArea, q.areaRatio);
    const std::string report = formatCellQuality(Grid::equalArea, 4, 2.0);
    EXPECT_EQ(report.rfind("Cell quality: subdivision 4, equal-area grid, 16 x 16 cells per cube "
                           "face, radius 2\n  cell area (spherical):      " +
                               std::string(areas),
                           0),
              0u)
        << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 6) << report;
    EXPECT_NE(formatCellQuality(Grid::normalized, 0, 1.0).find("no corner but the cube corners"),
              std::string::npos);
    // A sphere so small that its areas round to zero still has its ratios and angles.
    const std::string tiny = formatCellQuality(Grid::equalAngle, 3, 1e-200);
    EXPECT_EQ(
        tiny.rfind("Cell quality: subdivision 3, equal-angle grid, 8 x 8 cells per cube face, "
                   "radius 1e-200\n  cell area (spherical):      largest 0, smallest 0, "
                   "ratio 1.2779\n",
                   0),
        0u)
        << tiny;

    const std::size_t grids = std::size(allGrids);
    // clang-format off
    const struct { int highest; std::size_t rows; } cases[] = {
        {-2, grids}, {0, grids}, {2, 3 * grids}, {Cubesphere::maxSubdivision + 5, 11 * grids},
    };
    // clang-format on
    for (const auto& c : cases) {
        const std::string table = formatCellQualityTable(c.highest, 1.0);
        std::size_t rows = 0;
        for (std::size_t at = table.find("\n| "); at != std::string::npos;
             at = table.find("\n| ", at + 1)) {
            ++rows;
        }
        EXPECT_EQ(rows, c.rows) << "highest " << c.highest;  // the heading row starts the text
    }
    const std::string table = formatCellQualityTable(1, 1.0);
    EXPECT_NE(table.find("\n| equal-area | 1 | "), std::string::npos) << table;
    EXPECT_EQ(table.rfind("| Grid | Level | Area ratio |", 0), 0u) << table;
}

}  // namespace cubesphere
