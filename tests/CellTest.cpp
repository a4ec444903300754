// Cells: keys and their ranges, the hierarchy, the neighbours across the cube's edges, the
// corners and areas, and the cell of a direction at every level, in every grid.
#include <cubesphere/Cell.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <cubesphere/CellQuality.h>
#include <cubesphere/Cubesphere.h>
#include "FaceGrid.h"

namespace cubesphere {

namespace {

std::string str(const Cell& c) {
    return "(face " + std::to_string(c.face) + ", level " + std::to_string(c.level) + ", row " +
           std::to_string(c.row) + ", column " + std::to_string(c.column) + ")";
}

std::string str(const UnitVector& p) {
    char text[96];
    std::snprintf(text, sizeof text, "(%.17g, %.17g, %.17g)", p.x, p.y, p.z);
    return text;
}

std::array<std::uint64_t, 3> bits(const UnitVector& p) {
    std::array<std::uint64_t, 3> b;
    std::memcpy(&b[0], &p.x, 8);
    std::memcpy(&b[1], &p.y, 8);
    std::memcpy(&b[2], &p.z, 8);
    return b;
}

bool hasCorner(const std::array<UnitVector, 4>& corners, const UnitVector& p) {
    for (const UnitVector& c : corners) {
        if (bits(c) == bits(p)) {
            return true;
        }
    }
    return false;
}

bool contains(const std::array<Cell, 4>& cells, const Cell& cell) {
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

// Random cells at random levels from minLevel to maxCellLevel, a fixed seed so that a failure
// comes back.
std::vector<Cell> getRandomCells(int count, int minLevel, unsigned seed) {
    std::mt19937_64 random(seed);
    std::vector<Cell> cells;
    for (int k = 0; k < count; ++k) {
        const int level = minLevel + int(random() % (maxCellLevel - minLevel + 1));
        const std::uint64_t n = std::uint64_t(1) << level;
        // One in four on a face's border, where the neighbours are on other faces.
        std::uint32_t row = std::uint32_t(random() % n), column = std::uint32_t(random() % n);
        switch (random() % 8) {
            case 0:
                row = 0;
                break;
            case 1:
                row = std::uint32_t(n - 1);
                break;
            case 2:
                column = 0;
                break;
            case 3:
                column = std::uint32_t(n - 1);
                break;
            default:
                break;
        }
        cells.push_back({int(random() % 6), level, row, column});
    }
    return cells;
}

// Uniformly random unit directions.
std::vector<UnitVector> getRandomDirections(int count, unsigned seed) {
    std::mt19937_64 random(seed);
    std::normal_distribution<double> normal;
    std::vector<UnitVector> directions;
    while (int(directions.size()) < count) {
        const double x = normal(random), y = normal(random), z = normal(random);
        const double length = std::sqrt(x * x + y * y + z * z);
        if (length > 1e-3) {
            directions.push_back({x / length, y / length, z / length});
        }
    }
    return directions;
}

}  // namespace

// Keys written out bit by bit from the layout: face << 61, the row's and column's bits of each
// level in turn, a 1, zeros.
TEST(Cells, KeysAndTheirCells) {
    const std::uint32_t last = (1u << 30) - 1;
    // clang-format off
    const struct { Cell cell; std::uint64_t key; } cases[] = {
        {{0, 0, 0, 0}, 0x1000000000000000ull},
        {{5, 0, 0, 0}, 0xb000000000000000ull},
        {{3, 1, 1, 0}, 0x7400000000000000ull},
        {{4, 1, 0, 1}, 0x8c00000000000000ull},
        {{1, 15, 12345, 678}, 0x2502274b40000000ull},
        {{0, 30, 0, 1}, 0x3ull},
        {{2, 30, last, 0}, 0x5555555555555555ull},
        {{5, 30, last, last}, 0xbfffffffffffffffull},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(getCellKey(c.cell), c.key) << str(c.cell);
        Cell back{-1, -1, 0, 0};
        ASSERT_TRUE(findCellOfKey(c.key, back)) << std::hex << c.key;
        EXPECT_EQ(back, c.cell) << "have " << str(back) << ", want " << str(c.cell);
    }
    // No cell has these keys: zero, faces 6 and 7, a marker at an odd bit, no marker.
    // clang-format off
    const std::uint64_t noKeys[] = {0, 0xc000000000000000ull, 0xd000000000000000ull,
                                    0xe000000000000001ull, 0x2ull, 0x0800000000000000ull,
                                    0x2000000000000000ull, 0xa000000000000000ull};
    // clang-format on
    for (std::uint64_t key : noKeys) {
        Cell cell{7, 8, 9, 10};
        EXPECT_FALSE(findCellOfKey(key, cell)) << std::hex << key;
        EXPECT_EQ(cell, (Cell{7, 8, 9, 10})) << std::hex << key;
    }
    // And no key has a cell outside the ranges.
    // clang-format off
    const Cell noCells[] = {{-1, 0, 0, 0}, {6, 0, 0, 0}, {0, -1, 0, 0}, {0, 31, 0, 0},
                            {0, 0, 1, 0}, {0, 2, 0, 4}, {0, 30, 1u << 30, 0}};
    // clang-format on
    for (const Cell& cell : noCells) {
        EXPECT_FALSE(isCell(cell)) << str(cell);
        EXPECT_EQ(getCellKey(cell), 0u) << str(cell);
        EXPECT_EQ(getParent(cell), cell) << str(cell);
        EXPECT_EQ(getEdgeNeighbours(cell)[2], cell) << str(cell);
        EXPECT_EQ(getCellArea(Grid::equalAngle, cell), 0) << str(cell);
    }
}

// Every cell's key finds the cell again, and the range of a cell at levels 0, 1, 15 and 30 holds
// the keys of its descendants at every level and of no other cell: not its neighbours', its
// siblings', its parent's nor theirs.
TEST(Cells, KeyRangesHoldTheDescendants) {
    std::mt19937_64 random(7);
    for (const Cell& cell : getRandomCells(4000, 0, 1)) {
        Cell back{-1, -1, 0, 0};
        ASSERT_TRUE(findCellOfKey(getCellKey(cell), back)) << str(cell);
        ASSERT_EQ(back, cell) << "have " << str(back) << ", want " << str(cell);
    }
    for (int level : {0, 1, 15, 30}) {
        for (const Cell& start : getRandomCells(200, 0, unsigned(level) + 2)) {
            const Cell cell = getAncestor(start, std::min(level, start.level));
            if (cell.level != level) {
                continue;
            }
            std::uint64_t first = 0, last = 0;
            getKeyRange(cell, first, last);
            const std::string where = str(cell);
            ASSERT_LE(first, getCellKey(cell)) << where;
            ASSERT_GE(last, getCellKey(cell)) << where;
            // Descendants: a random path down to a random level, and the extreme corners of the
            // finest level, whose keys are first and last themselves.
            Cell down = cell;
            while (down.level < maxCellLevel) {
                down = getChildren(down)[random() % 4];
                const std::uint64_t key = getCellKey(down);
                EXPECT_TRUE(key >= first && key <= last) << where << " " << str(down);
            }
            const int up = maxCellLevel - level;
            const Cell lowest = {cell.face, maxCellLevel, cell.row << up, cell.column << up};
            const Cell highest = {cell.face, maxCellLevel, ((cell.row + 1) << up) - 1,
                                  ((cell.column + 1) << up) - 1};
            EXPECT_EQ(getCellKey(lowest), first) << where;
            EXPECT_EQ(getCellKey(highest), last) << where;
            // Others: the neighbours and their descendants, the parent and its other children.
            std::vector<Cell> others;
            for (const Cell& n : getEdgeNeighbours(cell)) {
                others.push_back(n);
                if (n.level < maxCellLevel) {
                    const std::array<Cell, 4> children = getChildren(n);
                    others.insert(others.end(), children.begin(), children.end());
                }
            }
            if (level > 0) {
                others.push_back(getParent(cell));
                for (const Cell& sibling : getChildren(getParent(cell))) {
                    if (sibling != cell) {
                        others.push_back(sibling);
                    }
                }
            }
            for (const Cell& other : others) {
                const std::uint64_t key = getCellKey(other);
                EXPECT_TRUE(key < first || key > last) << where << " holds " << str(other);
            }
        }
    }
}

// The parent of each child is the cell; a level-0 cell is its own parent, a level-30 cell has no
// children.
TEST(Cells, ParentsAndChildren) {
    for (const Cell& cell : getRandomCells(2000, 0, 3)) {
        if (cell.level == maxCellLevel) {
            for (const Cell& child : getChildren(cell)) {
                EXPECT_EQ(child, cell) << str(cell);
            }
            continue;
        }
        const std::array<Cell, 4> children = getChildren(cell);
        std::uint64_t previous = 0;
        for (const Cell& child : children) {
            EXPECT_EQ(getParent(child), cell) << str(child);
            EXPECT_GT(getCellKey(child), previous) << "children out of key order " << str(cell);
            previous = getCellKey(child);
        }
    }
    for (int face = 0; face < 6; ++face) {
        const Cell whole = {face, 0, 0, 0};
        EXPECT_EQ(getParent(whole), whole);
    }
}

// The 24 face edges: for each face and edge (0 low s, 1 high t, 2 high s, 3 low t), the face
// beyond it and that face's row and column of the neighbour of the p-th cell along the edge
// (p its row on edges 0 and 2, its column on edges 1 and 3). Worked out by hand from the face
// maps: on faces +X, -X, +Y, -Y, +Z, -Z the point (s, t) is the cube point (1, -t, -s),
// (-1, -t, s), (s, 1, t), (s, -1, -t), (s, -t, 1), (-s, -t, -1).
TEST(Cells, NeighboursAcrossTheFaceEdges) {
    enum Index { p, flipped, zero, last };  // p, n - 1 - p, 0, n - 1
    // clang-format off
    const struct { int face, edge, beyond; Index row, column; } cases[] = {
        {0, 0, 4, p, last},       {0, 1, 3, p, last},       {0, 2, 5, p, zero},       {0, 3, 2, flipped, last},
        {1, 0, 5, p, last},       {1, 1, 3, flipped, zero}, {1, 2, 4, p, zero},       {1, 3, 2, p, zero},
        {2, 0, 1, zero, p},       {2, 1, 4, zero, p},       {2, 2, 0, zero, flipped}, {2, 3, 5, zero, flipped},
        {3, 0, 1, last, flipped}, {3, 1, 5, last, flipped}, {3, 2, 0, last, p},       {3, 3, 4, last, p},
        {4, 0, 1, p, last},       {4, 1, 3, zero, p},       {4, 2, 0, p, zero},       {4, 3, 2, last, p},
        {5, 0, 0, p, last},       {5, 1, 3, last, flipped}, {5, 2, 1, p, zero},       {5, 3, 2, zero, flipped},
    };
    // clang-format on
    for (int level : {0, 1, 2, 5, 30}) {
        const std::uint32_t n = std::uint32_t(std::uint64_t(1) << level);
        const std::uint32_t positions[] = {0, n / 3, n - 1};
        for (const auto& c : cases) {
            for (std::uint32_t along : positions) {
                const auto index = [&](Index i) {
                    return i == p ? along : i == flipped ? n - 1 - along : i == zero ? 0 : n - 1;
                };
                const bool alongRows = c.edge == 0 || c.edge == 2;
                const std::uint32_t side = c.edge == 0 || c.edge == 3 ? 0 : n - 1;
                const Cell cell = {c.face, level, alongRows ? along : side,
                                   alongRows ? side : along};
                const Cell want = {c.beyond, level, index(c.row), index(c.column)};
                const Cell have = getEdgeNeighbours(cell)[c.edge];
                EXPECT_EQ(have, want) << str(cell) << " edge " << c.edge << ": have " << str(have)
                                      << ", want " << str(want);
            }
        }
    }
}

// Across every edge, inside a face and across the cube's edges: my neighbour's neighbours include
// me, and we share the two corners of that edge bit for bit, every grid. Every cell of level 2
// and random cells of every level.
TEST(Cells, NeighboursShareTheirEdge) {
    std::vector<Cell> cells = getRandomCells(600, 0, 4);
    for (int face = 0; face < 6; ++face) {
        for (std::uint32_t row = 0; row < 4; ++row) {
            for (std::uint32_t column = 0; column < 4; ++column) {
                cells.push_back({face, 2, row, column});
            }
        }
    }
    for (Grid grid : allGrids) {
        for (const Cell& cell : cells) {
            const std::array<UnitVector, 4> corners = getCellCorners(grid, cell);
            const std::array<Cell, 4> neighbours = getEdgeNeighbours(cell);
            for (int k = 0; k < 4; ++k) {
                const Cell& n = neighbours[k];
                const std::string where = std::string(getGridName(grid)) + " " + str(cell) +
                                          " edge " + std::to_string(k) + " " + str(n);
                ASSERT_TRUE(isCell(n)) << where;
                EXPECT_NE(n, cell) << where;
                EXPECT_TRUE(contains(getEdgeNeighbours(n), cell)) << where;
                const std::array<UnitVector, 4> theirs = getCellCorners(grid, n);
                EXPECT_TRUE(hasCorner(theirs, corners[k])) << where << " " << str(corners[k]);
                EXPECT_TRUE(hasCorner(theirs, corners[(k + 1) % 4]))
                    << where << " " << str(corners[(k + 1) % 4]);
            }
        }
    }
}

// A cell at a cube corner: two of its neighbours lie on the other two faces there, and the three
// of them, each the other two's neighbour, are all the cells around that corner: the eight cube
// corners, three cells each, at levels 0, 1 and 4.
TEST(Cells, ThreeCellsAroundACubeCorner) {
    for (int level : {0, 1, 4}) {
        const std::uint32_t last = (1u << level) - 1;
        std::map<std::array<std::uint64_t, 3>, std::vector<Cell>> around;
        for (int face = 0; face < 6; ++face) {
            for (const auto& [row, column, corner] : {std::array<std::uint32_t, 3>{0, 0, 0},
                                                      {last, 0, 1},
                                                      {last, last, 2},
                                                      {0, last, 3}}) {
                const Cell cell = {face, level, row, column};
                const UnitVector p = getCellCorners(Grid::equalAngle, cell)[corner];
                const std::string where = str(cell) + " corner " + str(p);
                EXPECT_EQ(std::fabs(p.x), std::fabs(p.y)) << where;
                EXPECT_EQ(std::fabs(p.x), std::fabs(p.z)) << where;
                around[bits(p)].push_back(cell);
                // The neighbours across the corner's two edges, k - 1 and k, hold it too, on two
                // other faces.
                const std::array<Cell, 4> neighbours = getEdgeNeighbours(cell);
                const Cell a = neighbours[(corner + 3) % 4], b = neighbours[corner];
                EXPECT_TRUE(a.face != face && b.face != face && a.face != b.face) << where;
                EXPECT_TRUE(hasCorner(getCellCorners(Grid::equalAngle, a), p)) << where;
                EXPECT_TRUE(hasCorner(getCellCorners(Grid::equalAngle, b), p)) << where;
                EXPECT_TRUE(contains(getEdgeNeighbours(a), b)) << where;
            }
        }
        EXPECT_EQ(around.size(), 8u) << "level " << level;
        for (const auto& entry : around) {
            EXPECT_EQ(entry.second.size(), 3u) << "level " << level << " " << str(entry.second[0]);
        }
    }
}

// The corners are the level's face grid to the bit on face 0 and its face maps elsewhere, a zero
// always +0.0; the children's corners tile their parent's: its four corners, and one point at the
// middle of each edge and one in the middle shared by the children, in every grid.
TEST(Cells, CornersAreTheGridAndTileTheParent) {
    for (Grid grid : allGrids) {
        for (int level : {0, 1, 3}) {
            const unsigned int n = (1u << level) + 1;
            const std::vector<double> face = getFaceGrid(grid, n);
            for (int f = 0; f < 6; ++f) {
                for (std::uint32_t row = 0; row + 1 < n; ++row) {
                    for (std::uint32_t column = 0; column + 1 < n; ++column) {
                        const std::array<UnitVector, 4> corners =
                            getCellCorners(grid, {f, level, row, column});
                        const std::uint32_t at[4][2] = {{row, column},
                                                        {row + 1, column},
                                                        {row + 1, column + 1},
                                                        {row, column + 1}};
                        for (int k = 0; k < 4; ++k) {
                            const double* g = &face[3 * (at[k][0] * n + at[k][1])];
                            const UnitVector want = toFace(f, {g[0], g[1], g[2]});
                            const UnitVector plain = {want.x + 0.0, want.y + 0.0, want.z + 0.0};
                            EXPECT_EQ(bits(corners[k]), bits(plain))
                                << getGridName(grid) << " face " << f << " " << str(corners[k]);
                            if (f == 0) {
                                EXPECT_EQ(bits(corners[k]), bits(UnitVector{g[0], g[1], g[2]}));
                            }
                        }
                    }
                }
            }
        }
        for (const Cell& parent : getRandomCells(300, 0, 5)) {
            if (parent.level == maxCellLevel) {
                continue;
            }
            const std::array<UnitVector, 4> p = getCellCorners(grid, parent);
            const std::array<Cell, 4> child = getChildren(parent);
            std::array<std::array<UnitVector, 4>, 4> c;
            for (int k = 0; k < 4; ++k) {
                c[k] = getCellCorners(grid, child[k]);
            }
            const std::string where = std::string(getGridName(grid)) + " " + str(parent);
            // Children in key order: (0, 0), (0, 1), (1, 0), (1, 1) in (row, column).
            EXPECT_EQ(bits(c[0][0]), bits(p[0])) << where;
            EXPECT_EQ(bits(c[2][1]), bits(p[1])) << where;
            EXPECT_EQ(bits(c[3][2]), bits(p[2])) << where;
            EXPECT_EQ(bits(c[1][3]), bits(p[3])) << where;
            const auto middle = bits(c[0][2]);
            EXPECT_TRUE(bits(c[1][1]) == middle && bits(c[2][3]) == middle &&
                        bits(c[3][0]) == middle)
                << where;
            EXPECT_EQ(bits(c[0][1]), bits(c[2][0])) << where;
            EXPECT_EQ(bits(c[2][2]), bits(c[3][1])) << where;
            EXPECT_EQ(bits(c[3][3]), bits(c[1][2])) << where;
            EXPECT_EQ(bits(c[1][0]), bits(c[0][3])) << where;
        }
    }
}

// Cell areas are those of CellQuality (face 0 at radius 1: total, largest, smallest), and the
// six faces' cells make up the sphere, 4 pi. In the grids of straight lines the children's
// triangles tile the parent's exactly, so their areas add up to its area; where the grid line
// bends, the children's middle points leave the parent's arcs and the sum differs.
TEST(Cells, AreasAreTheMeshCells) {
    constexpr double pi = 3.14159265358979323846;
    for (Grid grid : allGrids) {
        for (int level : {0, 2, 4}) {
            const CellQuality quality = measureCellQuality(grid, level, 1.0);
            const std::uint32_t n = 1u << level;
            double total = 0, largest = 0, smallest = 10, sphere = 0;
            for (int face = 0; face < 6; ++face) {
                for (std::uint32_t row = 0; row < n; ++row) {
                    for (std::uint32_t column = 0; column < n; ++column) {
                        const double area = getCellArea(grid, {face, level, row, column});
                        sphere += area;
                        if (face == 0) {
                            total += area;
                            largest = std::max(largest, area);
                            smallest = std::min(smallest, area);
                        }
                    }
                }
            }
            const std::string where =
                std::string(getGridName(grid)) + " level " + std::to_string(level);
            EXPECT_NEAR(total, quality.totalArea, 1e-13) << where;
            EXPECT_NEAR(largest, quality.largestArea, 1e-15) << where;
            EXPECT_NEAR(smallest, quality.smallestArea, 1e-15) << where;
            EXPECT_NEAR(sphere, 4 * pi, 1e-12) << where;
        }
        const bool straightLines =
            grid == Grid::normalized || grid == Grid::equalAngle || grid == Grid::quadratic;
        double worst = 0;
        for (const Cell& parent : getRandomCells(300, 0, 6)) {
            if (parent.level > 10) {
                continue;  // finer, the rounding of the area formula is of the size sought
            }
            const double area = getCellArea(grid, parent);
            double sum = 0;
            for (const Cell& child : getChildren(parent)) {
                sum += getCellArea(grid, child);
            }
            worst = std::max(worst, std::fabs(sum / area - 1));
        }
        if (straightLines) {
            EXPECT_LT(worst, 1e-9) << getGridName(grid);
        } else {
            EXPECT_GT(worst, 1e-4) << getGridName(grid);
        }
    }
}

// Over random directions of every grid and at every level from 0 to 29, the cell at level L + 1
// is a child of the cell at level L; in the grids whose lines bend away from the mesh's arcs it
// may instead be a child of a neighbour (then it lies between the coarse cell's arc and the
// finer cells' arcs through the bent line's middle point), and in the others never.
TEST(Cells, FinerCellsLieInTheCoarserCell) {
    const std::vector<UnitVector> directions = getRandomDirections(1500, 8);
    for (Grid grid : allGrids) {
        const bool straightLines =
            grid == Grid::normalized || grid == Grid::equalAngle || grid == Grid::quadratic;
        int neighbourChildren = 0;
        for (const UnitVector& d : directions) {
            Cell coarse{-1, 0, 0, 0};
            ASSERT_TRUE(findCell(grid, 0, d, coarse));
            for (int level = 1; level <= maxCellLevel; ++level) {
                Cell fine{-1, 0, 0, 0};
                ASSERT_TRUE(findCell(grid, level, d, fine));
                const Cell parent = getParent(fine);
                if (parent != coarse) {
                    const std::string where = std::string(getGridName(grid)) + " " + str(d) + ": " +
                                              str(fine) + " under " + str(coarse);
                    EXPECT_FALSE(straightLines) << where;
                    EXPECT_TRUE(contains(getEdgeNeighbours(coarse), parent)) << where;
                    ++neighbourChildren;
                }
                coarse = fine;
            }
        }
        if (!straightLines) {
            EXPECT_GT(neighbourChildren, 0) << getGridName(grid);
        }
    }
}

// The mesh's cells meet along great-circle arcs between their corners: a direction a thousandth
// of the arc's length to one side of it, anywhere along it, is in the cell on that side, at every
// level, in every grid, also where a bent grid line has left the arc by most (the arc's middle)
// and across the cube's edges.
TEST(Cells, ArcsBetweenCornersDivideTheCells) {
    const double along[] = {0.1, 0.3, 0.5, 0.7, 0.9};
    for (Grid grid : allGrids) {
        for (int level : {1, 2, 3, 5, 8, 12, 16, 20, 25, 30}) {
            std::mt19937_64 random{unsigned(level)};
            for (Cell cell : getRandomCells(150, 0, unsigned(level) + 20)) {
                cell = getAncestor(cell, std::min(cell.level, level));
                if (cell.level != level) {
                    continue;
                }
                const int k = int(random() % 4);
                const std::array<UnitVector, 4> corners = getCellCorners(grid, cell);
                const UnitVector a = corners[k], b = corners[(k + 1) % 4];
                // Towards the inside of the cell: a x b, counter-clockwise corners.
                const double nx = a.y * (b.z - a.z) - a.z * (b.y - a.y);
                const double ny = a.z * (b.x - a.x) - a.x * (b.z - a.z);
                const double nz = a.x * (b.y - a.y) - a.y * (b.x - a.x);
                const double arc = std::hypot(b.x - a.x, b.y - a.y, b.z - a.z);
                const double step = 1e-3 * arc / std::hypot(nx, ny, nz);
                const Cell beyond = getEdgeNeighbours(cell)[k];
                for (double w : along) {
                    const UnitVector m = {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y),
                                          a.z + w * (b.z - a.z)};
                    const UnitVector in = {m.x + step * nx, m.y + step * ny, m.z + step * nz};
                    const UnitVector out = {m.x - step * nx, m.y - step * ny, m.z - step * nz};
                    Cell have{-1, 0, 0, 0}, haveBeyond{-1, 0, 0, 0};
                    ASSERT_TRUE(findCell(grid, level, in, have));
                    ASSERT_TRUE(findCell(grid, level, out, haveBeyond));
                    const std::string where = std::string(getGridName(grid)) + " " + str(cell) +
                                              " edge " + std::to_string(k) + " at " +
                                              std::to_string(w);
                    EXPECT_EQ(have, cell) << where << ": have " << str(have);
                    EXPECT_EQ(haveBeyond, beyond)
                        << where << ": have " << str(haveBeyond) << ", want " << str(beyond);
                }
            }
        }
    }
}

// findCell takes a direction's face coordinates' square when it is farther from the sides than
// getBendMargin: that margin is twice the bend of every grid line from the arcs between its points,
// measured again here over every line of levels 1 to 6 at 19 points along each arc (the lines of
// constant s; those of constant t are their mirror images). A change to a grid's formula that
// bends its lines further fails here before findCell gives a wrong cell.
TEST(Cells, BendMarginsHoldTheGridLines) {
    for (Grid grid : allGrids) {
        double worst = 0;
        std::string where;
        for (int level = 1; level <= 6; ++level) {
            const int n = 1 << level;
            const double h = 2.0 / n;
            for (int i = 1; i < n; ++i) {
                const double s = -1 + h * i;
                for (int j = 0; j < n; ++j) {
                    const double t = -1 + h * j;
                    const UnitVector a = mapFacePoint(grid, s, t), b = mapFacePoint(grid, s, t + h);
                    for (int k = 1; k < 20; ++k) {
                        const double w = k / 20.0;
                        const FaceCoordinates c = unmapFacePoint(
                            grid,
                            {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)});
                        const double bend = std::fabs(c.s - s) / h;
                        const double share = bend / getBendMargin(grid, n, c);
                        if (bend > 1e-12 && share > worst) {
                            worst = share;
                            where = "level " + std::to_string(level) + " s " + std::to_string(s) +
                                    " t " + std::to_string(c.t) + ": bend " + std::to_string(bend);
                        }
                    }
                }
            }
        }
        EXPECT_LE(worst, 0.5) << getGridName(grid) << " " << where;
    }
}

// In the grids of straight lines the cell is the one whose (s, t) square holds the direction's
// face coordinates, down to level 30, where the coordinates come back within a few 1e-16 of a
// grid line: the square widened by that holds them.
TEST(Cells, StraightGridCellsHoldTheFaceCoordinates) {
    for (Grid grid : {Grid::normalized, Grid::equalAngle, Grid::quadratic}) {
        for (const UnitVector& d : getRandomDirections(3000, 9)) {
            FacePoint point{-1, 0, 0};
            ASSERT_TRUE(findFacePoint(grid, d, point));
            for (int level : {10, 20, 30}) {
                Cell cell{-1, 0, 0, 0};
                ASSERT_TRUE(findCell(grid, level, d, cell));
                const CellBounds b = getCellBounds(cell);
                const double slack = 4e-15;
                const std::string where =
                    std::string(getGridName(grid)) + " " + str(d) + " " + str(cell);
                EXPECT_EQ(cell.face, point.face) << where;
                EXPECT_TRUE(point.s >= b.sMin - slack && point.s <= b.sMax + slack) << where;
                EXPECT_TRUE(point.t >= b.tMin - slack && point.t <= b.tMax + slack) << where;
            }
        }
    }
}

// A direction of subnormal length (below 2.2e-308) finds the cell of the same direction made
// longer by a power of two, which is exact: the same cell at every level, in every grid, and the
// same face point to the bit.
TEST(Cells, DirectionsOfSubnormalLength) {
    // clang-format off
    const struct { const char* name; int exponent; } scales[] = {
        {"2^-1030", -1030}, {"2^-1050", -1050}, {"2^-1070", -1070},
    };
    // clang-format on
    for (Grid grid : allGrids) {
        for (const auto& scale : scales) {
            int wrong = 0;
            for (const UnitVector& p : getRandomDirections(300, 10)) {
                const UnitVector tiny = {std::ldexp(p.x, scale.exponent),
                                         std::ldexp(p.y, scale.exponent),
                                         std::ldexp(p.z, scale.exponent)};
                if (tiny.x == 0 && tiny.y == 0 && tiny.z == 0) {
                    continue;
                }
                const UnitVector normal = {std::ldexp(tiny.x, -scale.exponent),
                                           std::ldexp(tiny.y, -scale.exponent),
                                           std::ldexp(tiny.z, -scale.exponent)};
                FacePoint have{-1, 0, 0}, want{-1, 0, 0};
                ASSERT_TRUE(findFacePoint(grid, tiny, have)) << str(tiny);
                ASSERT_TRUE(findFacePoint(grid, normal, want));
                EXPECT_TRUE(have.face == want.face && have.s == want.s && have.t == want.t)
                    << getGridName(grid) << " " << scale.name << " " << str(p);
                for (int level : {3, 10, 30}) {
                    Cell cellHave{-1, 0, 0, 0}, cellWant{-1, 0, 0, 0};
                    ASSERT_TRUE(findCell(grid, level, tiny, cellHave)) << str(tiny);
                    ASSERT_TRUE(findCell(grid, level, normal, cellWant));
                    wrong += cellHave != cellWant;
                }
            }
            EXPECT_EQ(wrong, 0) << getGridName(grid) << " " << scale.name;
        }
    }
}

// A NaN face coordinate, either one, gives a NaN point: none on the face's diagonal.
TEST(Cells, NaNFaceCoordinates) {
    const double nan = std::nan("");
    // clang-format off
    const struct { double s, t; } cases[] = {{nan, 0.5}, {0.5, nan}, {nan, nan}, {nan, 1}, {-1, nan}};
    // clang-format on
    for (Grid grid : allGrids) {
        for (const auto& c : cases) {
            const UnitVector p = mapFacePoint(grid, c.s, c.t);
            EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y) && std::isnan(p.z))
                << getGridName(grid) << " (" << c.s << ", " << c.t << "): " << str(p);
            const UnitVector q = mapFacePoint(grid, FacePoint{3, c.s, c.t});
            EXPECT_TRUE(std::isnan(q.x) && std::isnan(q.y) && std::isnan(q.z))
                << getGridName(grid) << " face 3 (" << c.s << ", " << c.t << "): " << str(q);
        }
    }
}

namespace {

// The mesh's triangles as the ray test needs them: for each, the normals of the three planes
// through the centre and one of its edges (counter-clockwise from outside, so a direction inside
// the triangle is on the positive side of all three), and its cell (face, row, column), read from
// its texture coordinates, the least of which are the cell's.
struct MeshTriangles {
    std::vector<std::array<double, 9>> planes;
    std::vector<std::array<int, 3>> cells;
};

MeshTriangles getMeshTriangles(const Cubesphere& sphere) {
    const int cells = 1 << sphere.getSubdivision();
    const unsigned int perFace = unsigned((cells + 1) * (cells + 1));
    const float* vertices = sphere.getVertices();
    const float* texCoords = sphere.getTexCoords();
    const unsigned int* indices = sphere.getIndices();
    MeshTriangles triangles;
    for (unsigned int k = 0; k < sphere.getIndexCount(); k += 3) {
        double corner[3][3];
        float s = 2, t = 2;
        for (int m = 0; m < 3; ++m) {
            for (int c = 0; c < 3; ++c) {
                corner[m][c] = vertices[3 * indices[k + m] + c];
            }
            s = std::min(s, texCoords[2 * indices[k + m]]);
            t = std::min(t, texCoords[2 * indices[k + m] + 1]);
        }
        std::array<double, 9> planes;
        for (int m = 0; m < 3; ++m) {
            const double* a = corner[m];
            const double* b = corner[(m + 1) % 3];
            planes[3 * m] = a[1] * b[2] - a[2] * b[1];
            planes[3 * m + 1] = a[2] * b[0] - a[0] * b[2];
            planes[3 * m + 2] = a[0] * b[1] - a[1] * b[0];
        }
        triangles.planes.push_back(planes);
        triangles.cells.push_back(
            {int(indices[k] / perFace), int(std::lround(t * cells)), int(std::lround(s * cells))});
    }
    return triangles;
}

// The cells of the triangles that the ray through d meets, passing each side by more than margin
// (a negative margin takes in the triangles d just misses).
std::vector<std::array<int, 3>> getMeshCells(const MeshTriangles& triangles, const double* d,
                                             double margin) {
    std::vector<std::array<int, 3>> found;
    for (std::size_t k = 0; k < triangles.planes.size(); ++k) {
        const std::array<double, 9>& n = triangles.planes[k];
        if (n[0] * d[0] + n[1] * d[1] + n[2] * d[2] > margin &&
            n[3] * d[0] + n[4] * d[1] + n[5] * d[2] > margin &&
            n[6] * d[0] + n[7] * d[1] + n[8] * d[2] > margin) {
            found.push_back(triangles.cells[k]);
        }
    }
    return found;
}

}  // namespace

// The cell of a direction is the one whose mesh triangles the ray through it meets: checked against
// every triangle of the smooth mesh itself, for directions at the middle of every cell, a
// ten-thousandth of a cell from its edges and corners, and on its grid lines. Where a direction
// lies closer to a triangle's edge than the mesh's floats are exact, either triangle is right. In
// the grids whose lines bend away from the mesh's straight edges some directions near an edge
// belong to the cell beyond it in (s, t); in the others none do.
TEST(Cells, CellsAreTheMeshCells) {
    const double fractions[] = {0, 1e-4, 0.5, 1 - 1e-4};
    const double rounding = 1e-6;
    for (Grid grid : allGrids) {
        for (int level : {0, 1, 3}) {
            const MeshTriangles triangles = getMeshTriangles(Cubesphere(1.0f, level, true, grid));
            const int cells = 1 << level;
            int beyondTheSquare = 0;
            // The faces are rotations of one another: every face at the coarse levels, two at
            // the fine one.
            for (int face :
                 level < 3 ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{0, 5}) {
                for (int k = 0; k < cells * cells * 16; ++k) {
                    // Cell (i, j) and the fractions of it along s and t.
                    const int i = k / 16 / cells, j = k / 16 % cells;
                    const double fs = fractions[k % 4], ft = fractions[k / 4 % 4];
                    const double s = -1 + 2.0 * (j + fs) / cells, t = -1 + 2.0 * (i + ft) / cells;
                    const UnitVector p = toFace(face, mapFacePoint(grid, s, t));
                    const double d[3] = {p.x, p.y, p.z};
                    const std::string where = std::string(getGridName(grid)) + " level " +
                                              std::to_string(level) + " face " +
                                              std::to_string(face) + " (" + std::to_string(s) +
                                              ", " + std::to_string(t) + ")";
                    Cell cell{-1, 0, 0, 0};
                    ASSERT_TRUE(findCell(grid, level, p, cell)) << where;
                    const std::array<int, 3> have = {cell.face, int(cell.row), int(cell.column)};
                    const std::vector<std::array<int, 3>> inside =
                        getMeshCells(triangles, d, rounding);
                    if (!inside.empty()) {
                        EXPECT_EQ(inside.size(), 1u) << where;
                        EXPECT_EQ(have, inside[0]) << where;
                    } else {
                        const std::vector<std::array<int, 3>> near =
                            getMeshCells(triangles, d, -rounding);
                        EXPECT_NE(std::find(near.begin(), near.end(), have), near.end()) << where;
                    }
                    if (cell.face == face && (int(cell.row) != i || int(cell.column) != j)) {
                        beyondTheSquare += fs > 0 && ft > 0;
                    }
                }
            }
            const bool straightLines =
                grid == Grid::normalized || grid == Grid::equalAngle || grid == Grid::quadratic;
            if (straightLines || level < 3) {
                EXPECT_EQ(beyondTheSquare, 0) << getGridName(grid) << " level " << level;
            } else {
                EXPECT_GT(beyondTheSquare, 0) << getGridName(grid) << " level " << level;
            }
        }
    }
}

}  // namespace cubesphere
