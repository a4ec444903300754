// Grids: each mapping of a cube face onto the sphere, its symmetry, its borders and the one
// property that sets it apart.
#include <cubesphere/Grid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include <cubesphere/CellQuality.h>
#include <cubesphere/Cubesphere.h>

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
// point of the neighbouring face (twice for an edge point, three times for a cube corner).
TEST(Grids, NeighbouringFacesShareTheirBorders) {
    for (Grid grid : allGrids) {
        for (unsigned int level : {1u, 3u, 4u}) {
            const unsigned int n = (1u << level) + 1;
            const std::vector<double> face = getFaceGrid(grid, n);
            std::map<std::array<double, 3>, int> border;
            for (int f = 0; f < 6; ++f) {
                for (unsigned int i = 0; i < n; ++i) {
                    for (unsigned int j = 0; j < n; ++j) {
                        if (i != 0 && j != 0 && i != n - 1 && j != n - 1) {
                            continue;
                        }
                        const double* p = &face[3 * (i * n + j)];
                        const UnitVector q = toFace(f, {p[0], p[1], p[2]});
                        // + 0.0 makes the negative zeros of the face maps plain zeros.
                        ++border[{q.x + 0.0, q.y + 0.0, q.z + 0.0}];
                    }
                }
            }
            int edgePoints = 0, corners = 0, others = 0;
            for (const auto& entry : border) {
                (entry.second == 2 ? edgePoints : entry.second == 3 ? corners : others) += 1;
            }
            const char* name = getGridName(grid);
            EXPECT_EQ(edgePoints, 12 * int(n - 2)) << name << " level " << level;
            EXPECT_EQ(corners, 8) << name << " level " << level;
            EXPECT_EQ(others, 0) << name << " level " << level;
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
// makes them; the same measure finds the spherified grid's cells unequal. (The mesh joins the
// corners by great-circle arcs instead; near the face centre, where the equal-area map bends the
// grid lines at the same scale at every level, that changes a cell's area by up to 5 percent,
// which the cell-quality table shows.)
TEST(Grids, EqualAreaCellsAreEqual) {
    const int cells = 8;
    const double want = 4 * pi / 6 / (cells * cells);
    for (Grid grid : {Grid::equalArea, Grid::spherified}) {
        double worst = 0;
        for (int i = 0; i < cells; ++i) {
            for (int j = 0; j < cells; ++j) {
                const double area = getMappedCellArea(grid, cells, i, j, 64);
                worst = std::max(worst, std::fabs(area / want - 1));
            }
        }
        if (grid == Grid::equalArea) {
            EXPECT_LT(worst, 2e-5);
        } else {
            EXPECT_GT(worst, 0.02);
        }
    }
}
