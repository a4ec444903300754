// Patches: the 16 stitching variants of each patch size, the points two patches share, their
// precision far from the origin and their winding on every face.
#include <cubesphere/Patch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace cubesphere {

namespace {

using Edge = std::pair<unsigned int, unsigned int>;

// The patch's border walked counter-clockwise seen from outside, edge by edge as Cell.h counts
// them: point m of edge k (0 to N) from corner k to corner k + 1.
unsigned int getBorderVertex(unsigned int n, unsigned int k, unsigned int m) {
    unsigned int row = n + 1;
    switch (k) {
        case 0:
            return m * row;  // column 0, rows 0 to N
        case 1:
            return n * row + m;  // row N, columns 0 to N
        case 2:
            return (n - m) * row + n;  // column N, rows N to 0
        default:
            return n - m;  // row 0, columns N to 0
    }
}

// A point as its bits, so that sets compare what a reader that welds by position compares.
using Bits = std::array<std::uint64_t, 3>;
Bits getBits(const UnitVector& p) {
    Bits bits;
    std::memcpy(&bits[0], &p.x, 8);
    std::memcpy(&bits[1], &p.y, 8);
    std::memcpy(&bits[2], &p.z, 8);
    return bits;
}

}  // namespace

// Each variant tiles the patch's square once, every triangle turned the same way, and leaves an
// edge of the outline open exactly where the border runs: every border point on a full edge,
// every second one on a coarse edge, so it meets a neighbour of the same level or one coarser
// with no crack and no T-junction.
TEST(PatchIndices, EveryVariantTilesThePatchAndOpensOnlyAlongItsBorder) {
    for (unsigned int n : {2u, 4u, 8u, 64u}) {
        PatchIndices indices = makePatchIndices(n);
        ASSERT_EQ(indices.quads, n);
        unsigned int row = n + 1;
        for (unsigned int variant = 0; variant < patchVariantCount; ++variant) {
            const unsigned int* first = indices.indices.data() + indices.first[variant];
            unsigned int count = indices.count[variant];
            unsigned int coarse = __builtin_popcount(variant);
            ASSERT_EQ(count, 3 * (2 * n * n - n / 2 * coarse)) << n << " variant " << variant;
            double area = 0;
            std::multiset<Edge> sides;
            for (unsigned int k = 0; k < count; k += 3) {
                unsigned int a = first[k], b = first[k + 1], c = first[k + 2];
                ASSERT_TRUE(a < row * row && b < row * row && c < row * row);
                // In (column, row), which is (s, t): clockwise there is counter-clockwise seen
                // from outside.
                double signedArea =
                    0.5 * ((double(b % row) - a % row) * (double(c / row) - a / row) -
                           (double(c % row) - a % row) * (double(b / row) - a / row));
                ASSERT_LT(signedArea, 0) << n << " variant " << variant << " triangle " << k / 3;
                area -= signedArea;
                sides.insert({a, b});
                sides.insert({b, c});
                sides.insert({c, a});
            }
            EXPECT_EQ(area, double(n) * n) << n << " variant " << variant;
            std::set<Edge> open;
            for (const Edge& side : sides) {
                ASSERT_EQ(sides.count(side), 1u) << "a side twice";
                if (!sides.count({side.second, side.first}))
                    open.insert(side);
            }
            std::set<Edge> border;
            for (unsigned int k = 0; k < 4; ++k) {
                unsigned int step = variant & (1u << k) ? 2 : 1;
                for (unsigned int m = 0; m < n; m += step)
                    border.insert({getBorderVertex(n, k, m), getBorderVertex(n, k, m + step)});
            }
            EXPECT_EQ(open, border) << n << " variant " << variant;
        }
    }
}

TEST(PatchIndices, SizesThatCannotStitchGiveNone) {
    for (unsigned int n : {0u, 1u, 3u, 12u, 128u})
        EXPECT_EQ(makePatchIndices(n).quads, 0u) << n;
}

// A patch's border points are the same doubles as its neighbour's, on the same face, across a
// cube edge and at a cube corner; against a neighbour one level coarser the even ones are its
// points and the odd ones are none of its points (those are what the coarse variant leaves out).
TEST(Patch, BorderPointsAreTheNeighboursPoints) {
    // clang-format off
    const Cell cells[] = {
        {0, 0, 0, 0},               // a whole face: every edge a cube edge
        {2, 3, 3, 4},               // inside a face
        {4, 3, 0, 7},               // on a cube edge
        {5, 4, 15, 15},             // at a cube corner
        {1, 24, 0, 8388608},        // level 24 on a cube edge
        {3, 26, 67108863, 0},       // the finest level 16-quad patches reach, at a cube corner
    };
    // clang-format on
    for (Grid grid : allGrids) {
        PatchShape shape;
        shape.radius = 6.371e6;
        shape.grid = grid;
        unsigned int n = shape.quads;
        for (const Cell& cell : cells) {
            std::array<Cell, 4> neighbours = getEdgeNeighbours(cell);
            for (unsigned int k = 0; k < 4; ++k) {
                const Cell& other = neighbours[k];
                std::set<Bits> mine, theirs;
                for (unsigned int m = 0; m <= n; ++m) {
                    unsigned int v = getBorderVertex(n, k, m);
                    mine.insert(getBits(getPatchPoint(shape, cell, v / (n + 1), v % (n + 1))));
                }
                std::array<Cell, 4> back = getEdgeNeighbours(other);
                unsigned int facing =
                    unsigned(std::find(back.begin(), back.end(), cell) - back.begin());
                ASSERT_LT(facing, 4u) << getGridName(grid) << ": no way back";
                for (unsigned int m = 0; m <= n; ++m) {
                    unsigned int v = getBorderVertex(n, facing, m);
                    theirs.insert(getBits(getPatchPoint(shape, other, v / (n + 1), v % (n + 1))));
                }
                EXPECT_EQ(mine, theirs) << getGridName(grid) << " face " << cell.face << " level "
                                        << cell.level << " edge " << k;
                if (cell.level == 0 || getParent(other) == getParent(cell))
                    continue;
                Cell coarse = getParent(other);
                std::set<Bits> coarsePoints;
                for (unsigned int i = 0; i <= n; ++i)
                    for (unsigned int j = 0; j <= n; ++j)
                        coarsePoints.insert(getBits(getPatchPoint(shape, coarse, i, j)));
                for (unsigned int m = 0; m <= n; ++m) {
                    unsigned int v = getBorderVertex(n, k, m);
                    bool shared = coarsePoints.count(
                        getBits(getPatchPoint(shape, cell, v / (n + 1), v % (n + 1))));
                    EXPECT_EQ(shared, m % 2 == 0) << getGridName(grid) << " level " << cell.level
                                                  << " edge " << k << " point " << m;
                }
            }
        }
    }
}

// Centre in double plus float offsets: the drawn vertex, centre + offset, against the double
// point. The float keeps 24 bits of an offset, so the error is about offset * 6e-8: a fraction
// of a micrometre for a level-24 cell of a 6,371 km planet (60 cm across).
TEST(Patch, OffsetsKeepVerticesFarFromTheOrigin) {
    // clang-format off
    const struct { Cell cell; double bound; } cases[] = {
        {{0, 24, 8388607, 8388608}, 1e-7},   // the face's centre
        {{2, 24, 0, 0}, 1e-7},               // a cube corner
        {{4, 16, 100, 65535}, 1e-5},         // 150 m across
        {{1, 8, 17, 200}, 2e-3},             // 40 km across
    };
    // clang-format on
    PatchShape shape;
    shape.radius = 6.371e6;
    for (const auto& c : cases) {
        Patch patch;
        ASSERT_TRUE(buildPatch(shape, c.cell, patch));
        double worst = 0;
        unsigned int row = shape.quads + 1;
        for (unsigned int v = 0; v < row * row; ++v) {
            UnitVector exact = getPatchPoint(shape, c.cell, v / row, v % row);
            double dx = patch.centre[0] + patch.offsets[3 * v] - exact.x;
            double dy = patch.centre[1] + patch.offsets[3 * v + 1] - exact.y;
            double dz = patch.centre[2] + patch.offsets[3 * v + 2] - exact.z;
            worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        EXPECT_LE(worst, c.bound) << "level " << c.cell.level;
    }
}

// Counter-clockwise seen from outside on every face, every grid: each triangle's normal points
// away from the centre, and the ground's normal at its corners agrees.
TEST(Patch, TrianglesFaceOutwardsOnEveryFace) {
    PatchIndices indices = makePatchIndices(4);
    for (Grid grid : allGrids)
        for (int face = 0; face < 6; ++face) {
            PatchShape shape;
            shape.grid = grid;
            shape.quads = 4;
            Patch patch;
            ASSERT_TRUE(buildPatch(shape, Cell{face, 1, 1, 0}, patch));
            for (std::size_t k = 0; k < indices.indices.size(); k += 3) {
                const float* a = &patch.offsets[3 * indices.indices[k]];
                const float* b = &patch.offsets[3 * indices.indices[k + 1]];
                const float* c = &patch.offsets[3 * indices.indices[k + 2]];
                double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                               u[0] * v[1] - u[1] * v[0]};
                double p[3] = {patch.centre[0] + a[0], patch.centre[1] + a[1],
                               patch.centre[2] + a[2]};
                const float* normal = &patch.normals[3 * indices.indices[k]];
                ASSERT_GT(n[0] * p[0] + n[1] * p[1] + n[2] * p[2], 0)
                    << getGridName(grid) << " face " << face << " triangle " << k / 3;
                ASSERT_GT(n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2], 0);
            }
        }
}

TEST(Patch, RefusesShapesAndCellsOutOfRange) {
    PatchShape good;
    // clang-format off
    const struct { const char* name; double radius; unsigned int quads; Cell cell; } cases[] = {
        {"zero radius",        0,        16, {0, 1, 0, 0}},
        {"NaN radius",         NAN,      16, {0, 1, 0, 0}},
        {"infinite radius",    INFINITY, 16, {0, 1, 0, 0}},
        {"3 quads",            1,        3,  {0, 1, 0, 0}},
        {"128 quads",          1,        128, {0, 1, 0, 0}},
        {"face 6",             1,        16, {6, 1, 0, 0}},
        {"face -1",            1,        16, {-1, 1, 0, 0}},
        {"row past the face",  1,        16, {0, 1, 2, 0}},
        {"column past",        1,        16, {0, 3, 0, 8}},
        {"level -1",           1,        16, {0, -1, 0, 0}},
        {"level beyond 30",    1,        16, {0, 27, 0, 0}},
        {"64 quads, level 25", 1,        64, {0, 25, 0, 0}},
    };
    // clang-format on
    for (const auto& c : cases) {
        PatchShape shape = good;
        shape.radius = c.radius;
        shape.quads = c.quads;
        Patch patch;
        patch.offsets = {42};
        EXPECT_FALSE(buildPatch(shape, c.cell, patch)) << c.name;
        EXPECT_EQ(patch.offsets, std::vector<float>{42}) << c.name;
    }
}

}  // namespace cubesphere
