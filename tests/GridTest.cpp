// Grids: each mapping of a cube face onto the sphere, its symmetry, its borders and the one
// property that sets it apart.
#include <cubesphere/Grid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <cubesphere/Cell.h>
#include <cubesphere/Cubesphere.h>
#include "CellQualityReport.h"
#include "FaceGrid.h"

namespace cubesphere {

namespace {

constexpr double pi = 3.14159265358979323846;

std::string str(const UnitVector& p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
           ")";
}

}  // namespace

TEST(Grids, NamesRoundTrip) {
    // clang-format off
    const struct { const char* name; Grid grid; } cases[] = {
        {"normalized", Grid::normalized},
        {"equal-angle", Grid::equalAngle},
        {"quadratic", Grid::quadratic},
        {"spherified", Grid::spherified},
        {"equal-area", Grid::equalArea},
        {"smooth-equal-area", Grid::smoothEqualArea},
    };
    // clang-format on
    for (const auto& c : cases) {
        Grid found = Grid::normalized;
        EXPECT_TRUE(findGrid(c.name, found)) << c.name;
        EXPECT_EQ(int(found), int(c.grid)) << c.name;
        EXPECT_STREQ(getGridName(c.grid), c.name);
    }
    for (const char* name : {"", "all", "Equal-Area", "equal_angle", "normalized "}) {
        Grid found = Grid::spherified;
        EXPECT_FALSE(findGrid(name, found)) << "'" << name << "'";
        EXPECT_EQ(int(found), int(Grid::spherified)) << "'" << name << "'";
    }
}

// One point off the centre lines, worked out by hand from each grid's formula: (s, t) = (0.5, 0)
// lies on the +X face's horizontal centre line, half way towards -Z.
TEST(Grids, PointsFromTheFormulas) {
    const double q = 0.5 * 2.5 / 3;  // quadratic: u = s (2 + |s|) / 3
    // equal-area on a centre line: the plane point at distance r = 2^(1/4) s sqrt(sqrt 2 - 1),
    // put on the sphere by the inverse Lambert projection, x = 1 - r^2 / 2.
    const double r = std::pow(2.0, 0.25) * 0.5 * std::sqrt(std::sqrt(2.0) - 1);
    // clang-format off
    const struct { Grid grid; UnitVector want; } cases[] = {
        {Grid::normalized, {1 / std::sqrt(1.25), 0, -0.5 / std::sqrt(1.25)}},
        {Grid::equalAngle, {std::cos(pi / 8), 0, -std::sin(pi / 8)}},
        {Grid::quadratic, {1 / std::sqrt(1 + q * q), 0, -q / std::sqrt(1 + q * q)}},
        {Grid::spherified, {std::sqrt(1 - 0.125), 0, -0.5 * std::sqrt(0.5)}},
        {Grid::equalArea, {1 - r * r / 2, 0, -r * std::sqrt(1 - r * r / 4)}},
    };
    // clang-format on
    for (const auto& c : cases) {
        const UnitVector p = mapFacePoint(c.grid, 0.5, 0);
        EXPECT_NEAR(p.x, c.want.x, 1e-15) << getGridName(c.grid) << " " << str(p);
        EXPECT_EQ(p.y, 0) << getGridName(c.grid) << " " << str(p);
        EXPECT_NEAR(p.z, c.want.z, 1e-15) << getGridName(c.grid) << " " << str(p);
    }
}

// What every grid shares: unit length, the centre, the corners, the eight symmetries of the
// square exactly, out-of-range coordinates clamped.
TEST(Grids, SharedShapeOfEveryGrid) {
    const double third = 1 / std::sqrt(3.0);
    for (Grid grid : allGrids) {
        const char* name = getGridName(grid);
        const UnitVector centre = mapFacePoint(grid, 0, 0);
        EXPECT_EQ(centre.x, 1) << name;
        EXPECT_EQ(centre.y, 0) << name;
        EXPECT_EQ(centre.z, 0) << name;
        // s grows towards -Z, t towards -Y, as the face's texture coordinates do.
        const UnitVector corner = mapFacePoint(grid, 1, 1);
        EXPECT_NEAR(corner.x, third, 1e-15) << name;
        EXPECT_EQ(corner.y, -corner.x) << name;
        EXPECT_EQ(corner.z, -corner.x) << name;
        const UnitVector beyond = mapFacePoint(grid, 1.5, -7);
        const UnitVector clamped = mapFacePoint(grid, 1, -1);
        EXPECT_EQ(str(beyond), str(clamped)) << name;

        for (double s : {0.0, 0.125, 0.3, 0.77, 1.0}) {
            for (double t : {0.0, 0.2, 0.3, 0.9, 1.0}) {
                const UnitVector p = mapFacePoint(grid, s, t);
                EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1, 1e-15)
                    << name << " " << s << " " << t;
                EXPECT_LE(p.y, 0) << name;
                EXPECT_LE(p.z, 0) << name;
                for (const auto& mirror : {std::array<double, 2>{-s, t}, {s, -t}, {-s, -t}}) {
                    const UnitVector m = mapFacePoint(grid, mirror[0], mirror[1]);
                    EXPECT_EQ(m.x, p.x) << name;
                    EXPECT_EQ(m.y, mirror[1] < 0 ? -p.y : p.y) << name << " " << s << " " << t;
                    EXPECT_EQ(m.z, mirror[0] < 0 ? -p.z : p.z) << name << " " << s << " " << t;
                }
                const UnitVector swapped = mapFacePoint(grid, t, s);
                EXPECT_EQ(swapped.x, p.x) << name;
                EXPECT_EQ(swapped.y, p.z) << name << " " << s << " " << t;
                EXPECT_EQ(swapped.z, p.y) << name << " " << s << " " << t;
            }
        }
    }
}

// The six faces of every grid close up: each point on a face's border is also, to the bit, a
// point of the neighbouring face (twice for an edge point, three times for a cube corner), but
// for the sign of a zero: the face maps negate coordinates, and the middle of four of the twelve
// cube edges has a 0 that is +0.0 on one face and -0.0 on the other (getCellCorners gives +0.0).
TEST(Grids, NeighbouringFacesShareTheirBorders) {
    for (Grid grid : allGrids) {
        for (unsigned int level : {1u, 3u, 4u}) {
            const unsigned int n = (1u << level) + 1;
            const std::vector<double> face = getFaceGrid(grid, n);
            // Points by value (-0.0 == +0.0), and the bits each comes in.
            std::map<std::array<double, 3>, int> border;
            std::map<std::array<double, 3>, std::set<std::array<std::uint64_t, 3>>> spellings;
            for (int f = 0; f < 6; ++f) {
                for (unsigned int i = 0; i < n; ++i) {
                    for (unsigned int j = 0; j < n; ++j) {
                        if (i != 0 && j != 0 && i != n - 1 && j != n - 1) {
                            continue;
                        }
                        const double* p = &face[3 * (i * n + j)];
                        const UnitVector q = toFace(f, {p[0], p[1], p[2]});
                        ++border[{q.x, q.y, q.z}];
                        std::array<std::uint64_t, 3> bits;
                        std::memcpy(bits.data(), &q, sizeof bits);
                        spellings[{q.x, q.y, q.z}].insert(bits);
                    }
                }
            }
            int edgePoints = 0, corners = 0, others = 0, signedZeros = 0;
            for (const auto& entry : border) {
                (entry.second == 2 ? edgePoints : entry.second == 3 ? corners : others) += 1;
                signedZeros += spellings[entry.first].size() > 1;
            }
            const char* name = getGridName(grid);
            EXPECT_EQ(edgePoints, 12 * int(n - 2)) << name << " level " << level;
            EXPECT_EQ(corners, 8) << name << " level " << level;
            EXPECT_EQ(others, 0) << name << " level " << level;
            EXPECT_EQ(signedZeros, 4) << name << " level " << level;
        }
    }
}

// The grid the demo draws is the equal-angle one: the same points as the mesh's own grid.
TEST(Grids, EqualAngleIsTheMeshGrid) {
    for (unsigned int level = 0; level <= 6; ++level) {
        const unsigned int n = (1u << level) + 1;
        const std::vector<double> grid = getFaceGrid(Grid::equalAngle, n);
        const std::vector<float> mesh = Cubesphere::getUnitPositiveX(n);
        ASSERT_EQ(grid.size(), mesh.size()) << level;
        for (std::size_t k = 0; k < mesh.size(); ++k) {
            ASSERT_NEAR(grid[k], mesh[k], 2e-7) << "level " << level << ", float " << k;
        }
    }
    EXPECT_TRUE(getFaceGrid(Grid::equalAngle, 0).empty());
    const std::vector<double> centre = getFaceGrid(Grid::quadratic, 1);
    EXPECT_EQ(centre, (std::vector<double>{1, 0, 0}));
}

namespace {

// The area of cell (i, j) of a grid with `cells` cells a side as the map makes it: each edge the
// image of the face's straight grid line, followed through `steps` points, the ring of them cut
// into a fan of spherical triangles from the image of the cell's middle.
double getMappedCellArea(Grid grid, int cells, int i, int j, int steps) {
    const double h = 2.0 / cells, s0 = -1 + h * j, t0 = -1 + h * i;
    // The four sides counter-clockwise in (s, t): start corner and direction of each.
    const double sides[4][4] = {
        {s0, t0, 1, 0}, {s0 + h, t0, 0, 1}, {s0 + h, t0 + h, -1, 0}, {s0, t0 + h, 0, -1}};
    std::vector<UnitVector> ring;
    for (const auto& side : sides) {
        for (int k = 0; k < steps; ++k) {
            const double f = h * k / steps;
            ring.push_back(mapFacePoint(grid, side[0] + f * side[2], side[1] + f * side[3]));
        }
    }
    const UnitVector m = mapFacePoint(grid, s0 + h / 2, t0 + h / 2);
    const double middle[3] = {m.x, m.y, m.z};
    double area = 0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        const UnitVector& a = ring[k];
        const UnitVector& b = ring[(k + 1) % ring.size()];
        const double pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
        area += getSphericalTriangleArea(middle, pa, pb);
    }
    return area;
}

}  // namespace

// The equal-area map gives every cell of a level the same area, measured on the cells as the map
// makes them; the smooth equal-area map comes within the 0.1 percent it was fitted to, and the
// same measure finds the spherified grid's cells unequal. (The mesh joins the corners by
// great-circle arcs instead; near the face centre, where the equal-area map bends the grid lines
// at the same scale at every level, that changes a cell's area by up to 5 percent, which the
// cell-quality table shows.)
TEST(Grids, EqualAreaCellsAreEqual) {
    const int cells = 8;
    const double want = 4 * pi / 6 / (cells * cells);
    // clang-format off
    const struct { Grid grid; double least, most; } cases[] = {
        {Grid::equalArea, 0, 2e-5},
        {Grid::smoothEqualArea, 0, 1e-3},
        {Grid::spherified, 0.02, 1},
    };
    // clang-format on
    for (const auto& c : cases) {
        double worst = 0;
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const double area = getMappedCellArea(c.grid, cells, i, j, 64);
                worst = std::max(worst, std::fabs(area / want - 1));
            }
        }
        EXPECT_GE(worst, c.least) << getGridName(c.grid);
        EXPECT_LE(worst, c.most) << getGridName(c.grid);
    }
}

// A smooth grid is, near any point, a linear map of the face: the second difference of its points
// over a step h shrinks with h. Across a crease (the equal-area map's diagonals) or at a cone (its
// centre) it stays of the order of h, at any h. Measured at the centre, on a diagonal and on a
// centre line, relative to the step's own length on the sphere.
TEST(Grids, SmoothGridsHaveNoCrease) {
    const double h = 1e-5;
    const auto bend = [&](Grid grid, double s, double t, double ds, double dt) {
        const UnitVector a = mapFacePoint(grid, s - ds, t - dt), m = mapFacePoint(grid, s, t),
                         b = mapFacePoint(grid, s + ds, t + dt);
        const double second[3] = {a.x - 2 * m.x + b.x, a.y - 2 * m.y + b.y, a.z - 2 * m.z + b.z};
        const double first[3] = {b.x - m.x, b.y - m.y, b.z - m.z};
        return std::sqrt(second[0] * second[0] + second[1] * second[1] + second[2] * second[2]) /
               std::sqrt(first[0] * first[0] + first[1] * first[1] + first[2] * first[2]);
    };
    // clang-format off
    const struct { Grid grid; bool creased; } cases[] = {
        {Grid::normalized, false},
        {Grid::equalAngle, false},
        {Grid::quadratic, false},
        {Grid::spherified, false},
        {Grid::equalArea, true},
        {Grid::smoothEqualArea, false},
    };
    // clang-format on
    for (const auto& c : cases) {
        const char* name = getGridName(c.grid);
        // Across the diagonal s = t, along s; at the centre, along the diagonal's direction
        // against along s (a linear map gives p(h, h) - p(0, 0) = the sum of the two steps).
        const double acrossDiagonal = bend(c.grid, 0.5, 0.5, h, 0);
        const UnitVector centre = mapFacePoint(c.grid, 0, 0), alongS = mapFacePoint(c.grid, h, 0),
                         alongT = mapFacePoint(c.grid, 0, h), both = mapFacePoint(c.grid, h, h);
        const double cone =
            std::hypot(both.x - alongS.x - alongT.x + centre.x,
                       both.y - alongS.y - alongT.y + centre.y,
                       both.z - alongS.z - alongT.z + centre.z) /
            std::hypot(alongS.x - centre.x, alongS.y - centre.y, alongS.z - centre.z);
        // A centre line s = 0, crossed along s, where every grid is symmetric.
        const double acrossCentreLine = bend(c.grid, 0, 0.6, h, 0);
        if (c.creased) {
            EXPECT_GT(acrossDiagonal, 1e-2) << name;
            EXPECT_GT(cone, 1e-2) << name;
        } else {
            EXPECT_LT(acrossDiagonal, 1e-3) << name;
            EXPECT_LT(cone, 1e-3) << name;
        }
        EXPECT_LT(acrossCentreLine, 1e-3) << name;
    }
}

// The face coordinates a point was made from come back from the point, in every grid, over a dense
// sample of the face with its border, its corners, its centre lines and diagonals, and points a
// rounding error away from each.
TEST(Grids, FaceCoordinatesComeBack) {
    std::vector<double> coordinates;
    for (int k = -40; k <= 40; ++k) {
        coordinates.push_back(k / 40.0);
    }
    for (double near : {1e-15, 1e-12, 1e-9, 1e-6, 1e-3}) {
        coordinates.insert(coordinates.end(), {near, -near, 1 - near, near - 1, 0.5 + near});
    }
    for (Grid grid : allGrids) {
        double worst = 0, worstS = 0, worstT = 0;
        for (double s : coordinates) {
            for (double t : coordinates) {
                const FaceCoordinates back = unmapFacePoint(grid, mapFacePoint(grid, s, t));
                const double error = std::max(std::fabs(back.s - s), std::fabs(back.t - t));
                if (error > worst) {
                    worst = error, worstS = s, worstT = t;
                }
            }
        }
        EXPECT_LE(worst, 1e-12) << getGridName(grid) << " at (" << worstS << ", " << worstT << ")";
    }
    // Any length, and the exact centre and corner.
    for (Grid grid : allGrids) {
        const UnitVector p = mapFacePoint(grid, 0.3, -0.7);
        const FaceCoordinates scaled = unmapFacePoint(grid, {p.x * 40, p.y * 40, p.z * 40});
        EXPECT_NEAR(scaled.s, 0.3, 1e-12) << getGridName(grid);
        EXPECT_NEAR(scaled.t, -0.7, 1e-12) << getGridName(grid);
        const FaceCoordinates centre = unmapFacePoint(grid, {1, 0, 0});
        EXPECT_EQ(centre.s, 0) << getGridName(grid);
        EXPECT_EQ(centre.t, 0) << getGridName(grid);
        const FaceCoordinates corner = unmapFacePoint(grid, {1, -1, 1});
        EXPECT_NEAR(corner.s, -1, 1e-15) << getGridName(grid);
        EXPECT_NEAR(corner.t, 1, 1e-15) << getGridName(grid);
    }
}

// unmapFacePointWithin's coordinates are within the error bound it gives of unmapFacePoint's, for
// the tolerances that stop the smooth grid's way back at its fitted start, after one Newton step
// and at double precision. The points are the cube points (1, u, v) on and between the start's
// patch borders (u and v multiples of 1/32, the patches of src/mesh/InverseWarpTable.h, and the
// midpoints between them), which would show a point looked up in the wrong patch or a table
// left behind by a change of the warp.
TEST(Grids, FaceCoordinatesWithinTheirBound) {
    // clang-format off
    const struct {
        const char* name;
        double tolerance;
    } cases[] = {
        {"the fitted start alone (levels up to 16)", 1e-6},
        {"one Newton step (level 30's fiftieth of a cell)", 0.04 / double(1 << 30)},
        {"double precision", 0},
    };
    // clang-format on
    std::vector<double> coordinates;
    for (int k = -64; k <= 64; ++k) {
        coordinates.push_back(k / 64.0);
    }
    for (const auto& c : cases) {
        for (Grid grid : allGrids) {
            double worst = 0, worstU = 0, worstV = 0;
            for (double u : coordinates) {
                for (double v : coordinates) {
                    const double length = std::sqrt(1 + u * u + v * v);
                    const UnitVector p = {1 / length, u / length, v / length};
                    double error = -1;
                    const FaceCoordinates within =
                        unmapFacePointWithin(grid, p, c.tolerance, error);
                    const FaceCoordinates exact = unmapFacePoint(grid, p);
                    const double off =
                        std::max(std::fabs(within.s - exact.s), std::fabs(within.t - exact.t));
                    // Rounding aside, error is a bound, and is the tolerance reached.
                    const double over = off - error - 1e-15;
                    if (over > worst) {
                        worst = over, worstU = u, worstV = v;
                    }
                    EXPECT_TRUE(error >= 0 && (error < c.tolerance || error == 0))
                        << c.name << ", " << getGridName(grid) << ": error " << error;
                }
            }
            EXPECT_EQ(worst, 0) << c.name << ", " << getGridName(grid) << ": beyond the bound at u "
                                << worstU << ", v " << worstV;
        }
    }
}

// Every face's points find their face and coordinates again; a point on a cube edge or corner,
// which two or three faces share, finds the first of them, whose coordinates give the same point.
TEST(Grids, DirectionsFindTheirFace) {
    const double coordinates[] = {-1, -0.999, -0.5, 0, 0.25, 0.999, 1};
    for (Grid grid : allGrids) {
        const char* name = getGridName(grid);
        for (int face = 0; face < 6; ++face) {
            for (double s : coordinates) {
                for (double t : coordinates) {
                    const UnitVector p = toFace(face, mapFacePoint(grid, s, t));
                    FacePoint found{-1, 0, 0};
                    ASSERT_TRUE(findFacePoint(grid, {2.5 * p.x, 2.5 * p.y, 2.5 * p.z}, found));
                    const bool onBorder = std::fabs(s) == 1 || std::fabs(t) == 1;
                    if (!onBorder) {
                        EXPECT_EQ(found.face, face) << name << " " << s << " " << t;
                        EXPECT_NEAR(found.s, s, 1e-12) << name << " face " << face;
                        EXPECT_NEAR(found.t, t, 1e-12) << name << " face " << face;
                    } else {
                        EXPECT_LE(found.face, face) << name << " " << s << " " << t;
                        const UnitVector q =
                            toFace(found.face, mapFacePoint(grid, found.s, found.t));
                        EXPECT_NEAR(q.x, p.x, 1e-15) << name << " face " << face;
                        EXPECT_NEAR(q.y, p.y, 1e-15) << name << " face " << face;
                        EXPECT_NEAR(q.z, p.z, 1e-15) << name << " face " << face;
                    }
                }
            }
        }
    }
    const double nan = std::nan(""), infinity = HUGE_VAL;
    // clang-format off
    const UnitVector bad[] = {{0, 0, 0}, {-0.0, 0, -0.0}, {nan, 0, 0}, {1, nan, 0}, {infinity, 0, 0}, {0, 0, -infinity}};
    // clang-format on
    for (const UnitVector& d : bad) {
        FacePoint found{7, 8, 9};
        EXPECT_FALSE(findFacePoint(Grid::equalAngle, d, found)) << str(d);
        EXPECT_EQ(found.face, 7) << str(d);
        Cell cell{7, 0, 8, 9};
        EXPECT_FALSE(findCell(Grid::equalAngle, 3, d, cell)) << str(d);
        EXPECT_EQ(cell.face, 7) << str(d);
    }
    Cell cell{7, 0, 8, 9};
    EXPECT_FALSE(findCell(Grid::equalAngle, -1, {1, 0, 0}, cell));
    EXPECT_FALSE(findCell(Grid::equalAngle, maxCellLevel + 1, {1, 0, 0}, cell));
    EXPECT_EQ(cell.face, 7);
    EXPECT_TRUE(findCell(Grid::equalAngle, maxCellLevel, {1, 0, 0}, cell));
    const std::uint32_t half = 1u << (maxCellLevel - 1);
    EXPECT_EQ(cell.face, 0);
    EXPECT_EQ(cell.level, maxCellLevel);
    EXPECT_EQ(cell.row, half);
    EXPECT_EQ(cell.column, half);
}

// A direction's length does not matter, from the shortest normal double to the longest finite
// one: the same face, face coordinates and cell as its unit vector. Points inside a face, on a
// cube edge and at a cube corner, at level 3 and the highest level.
TEST(Grids, DirectionsOfAnyLength) {
    const struct {
        const char* name;
        double scale;
    } scales[] = {{"DBL_MIN", DBL_MIN}, {"1e-300", 1e-300}, {"1e300", 1e300}, {"DBL_MAX", DBL_MAX}};
    const FaceCoordinates points[] = {{-0.37, 0.41}, {0.8, -1}, {1, 1}};
    for (Grid grid : allGrids) {
        for (int face : {0, 3, 5}) {
            for (const FaceCoordinates& c : points) {
                const UnitVector p = toFace(face, mapFacePoint(grid, c.s, c.t));
                FacePoint want{-1, 0, 0};
                ASSERT_TRUE(findFacePoint(grid, p, want));
                for (int level : {3, Cubesphere::maxSubdivision, maxCellLevel}) {
                    Cell wantCell{-1, 0, 0, 0};
                    ASSERT_TRUE(findCell(grid, level, p, wantCell));
                    for (const auto& [name, scale] : scales) {
                        const UnitVector d = {p.x * scale, p.y * scale, p.z * scale};
                        const std::string where = std::string(getGridName(grid)) + " face " +
                                                  std::to_string(face) + " " + str(p) + " times " +
                                                  std::to_string(scale);
                        FacePoint have{-1, 0, 0};
                        ASSERT_TRUE(findFacePoint(grid, d, have)) << where;
                        EXPECT_EQ(have.face, want.face) << where;
                        EXPECT_NEAR(have.s, want.s, 1e-12) << where;
                        EXPECT_NEAR(have.t, want.t, 1e-12) << where;
                        Cell cell{-1, 0, 0, 0};
                        ASSERT_TRUE(findCell(grid, level, d, cell)) << where;
                        EXPECT_EQ(cell.face, wantCell.face) << where << " level " << level;
                        EXPECT_EQ(cell.row, wantCell.row) << where << " level " << level;
                        EXPECT_EQ(cell.column, wantCell.column) << where << " level " << level;
                    }
                }
            }
        }
    }
}

}  // namespace cubesphere
