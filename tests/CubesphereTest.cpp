/*
 * Checks the cube-sphere mesh builder by constructing spheres over a range of levels, builds,
 * grids and radii and reading their arrays back through the public getters. The small helpers at
 * the top copy spans of those raw arrays into vectors, so that one comparison and one printing
 * routine serve positions, normals, texture coordinates and indices. The tests use three kinds of
 * evidence: geometric invariants that hold for a mesh of known counts, short lists of literal
 * values, and bit-for-bit comparison with recorded digests or with another build. Setter tests
 * start from a built sphere and compare its contents before and after a change, so the order of
 * the calls in them is part of what they check.
 */
#include <cubesphere/Cubesphere.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using cubesphere::allGrids;
using cubesphere::CubesphereArrays;
using cubesphere::getGridName;
using cubesphere::Grid;

namespace {

// Formats a vector for failure messages, with a separator before each element but the first, so an
// empty vector prints as {}.
std::string str(const std::vector<float>& v) {
    std::ostringstream out;
    out << "{";
    for (std::size_t i = 0; i < v.size(); ++i) {
        out << (i ? ", " : "") << v[i];
    }
    out << "}";
    return out.str();
}

// Compares element by element with an absolute, inclusive tolerance. Vectors of different length
// are unequal whatever they hold, and two empty ones are equal, which the "no points" row of the
// grid test relies on.
bool near(const std::vector<float>& have, const std::vector<float>& want, float tolerance) {
    if (have.size() != want.size()) {
        return false;
    }
    for (std::size_t i = 0; i < have.size(); ++i) {
        // The comparison is written as a negated <= so that a NaN fails: with a plain > test, a
        // NaN difference would compare false and pass as near.
        if (!(std::fabs(have[i] - want[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

// Copies count elements beginning at element first, counted in array elements and not in vertices.
// The raw pointer carries no length, so the caller must know that first + count lies within the
// array.
template <typename T>
std::vector<T> slice(const T* start, std::size_t first, std::size_t count) {
    return std::vector<T>(start + first, start + first + count);
}

// Captures what printSelf writes to std::cout by swapping in the string stream's buffer for the
// duration of the call. The old buffer goes back before out is destroyed, or std::cout would be
// left pointing at a dead buffer.
std::string printed(const Cubesphere& sphere) {
    std::ostringstream out;
    std::streambuf* old = std::cout.rdbuf(out.rdbuf());
    sphere.printSelf();
    std::cout.rdbuf(old);
    return out.str();
}

// Expected array sizes for one level. With N = 2^level cells along a face edge, the smooth build
// shares vertices within a face, 6 (N+1)^2, while the flat build has four per cell, 24 N^2. Both
// have 36 N^2 triangle indices and 24 N^2 line indices. For level 2, N is 4: 6 * 25 = 150, 24 * 16
// = 384 and 36 * 16 = 576.
struct Counts {
    int subdivision;
    // These count vertices and index entries, not floats, triangles or segments: divide indices by
    // 3 for triangles and lines by 2 for segments.
    unsigned smoothVertices, flatVertices, indices, lines;
};

// clang-format off
const Counts countTable[] = {
    {0, 24, 24, 36, 24},
    {1, 54, 96, 144, 96},
    {2, 150, 384, 576, 384},
    {3, 486, 1536, 2304, 1536},
    {4, 1734, 6144, 9216, 6144},
    {5, 6534, 24576, 36864, 24576},
    {6, 25350, 98304, 147456, 98304},
};
// clang-format on

const float* at(const float* array, unsigned m, int size) {
    // size is the number of floats per vertex: 3 for positions and normals, 2 for texture
    // coordinates, 8 for interleaved records. The index is widened before the multiplication so
    // that the product is not formed in 32 bits.
    return array + std::size_t(m) * size;
}

// Serves both as a squared length, dot(p, p), and as a direction test, where only the sign of the
// result matters.
float dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The grid point a position stands for, as whole steps 0..n-1 along x, y and z of the cube
// [0, n-1]^3: project onto the cube, then measure each coordinate's angle from the edge in
// steps of 90 / (n-1) degrees. Fails unless the position lies on the evenly spaced angle grid.
void latticePoint(const float* p, int n, int key[3]) {
    // Dividing by the largest magnitude puts the point on the cube, so that coordinate becomes 1
    // or -1 and its angle 45 or -45 degrees, which is step n-1 or 0. With n = 3 the edge midpoint
    // (0.7071, 0.7071, 0) gives (45 + 45) * 2 / 90 = 2 twice and (0 + 45) * 2 / 90 = 1, so its key
    // is (2, 2, 1).
    const double m = std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    for (int c = 0; c < 3; ++c) {
        const double steps = (std::atan(p[c] / m) * 180.0 / M_PI + 45.0) * (n - 1) / 90.0;
        key[c] = int(std::lround(steps));
        // A fatal failure returns only from this helper, possibly with key half filled, so callers
        // wrap the call in ASSERT_NO_FATAL_FAILURE before they use the key.
        ASSERT_NEAR(steps, key[c], 1e-3) << "coordinate " << c << " is off the angle grid";
    }
}

// Every invariant of a finished build, for a sphere of the given level and build.
void checkMesh(const Cubesphere& sphere, float radius, const Counts& want, bool smooth) {
    // The radius must be positive here: it scales the length tolerance and divides the position to
    // give the expected smooth normal, and the outward test compares the normal with the
    // position's own direction.
    const unsigned V = sphere.getVertexCount();
    // The counts come first and are fatal, because the loops below use them and the expected
    // counts as bounds for reading raw pointers.
    ASSERT_EQ(V, smooth ? want.smoothVertices : want.flatVertices);
    ASSERT_EQ(sphere.getNormalCount(), V);
    ASSERT_EQ(sphere.getTexCoordCount(), V);
    ASSERT_EQ(sphere.getIndexCount(), want.indices);
    ASSERT_EQ(sphere.getTriangleCount(), want.indices / 3);
    ASSERT_EQ(sphere.getLineIndexCount(), want.lines);
    // Sizes are in bytes: 4 for an index entry and 32 for an interleaved record of eight floats.
    ASSERT_EQ(sphere.getIndexSize(), 4 * want.indices);
    ASSERT_EQ(sphere.getInterleavedVertexSize(), 32 * V);
    ASSERT_EQ(sphere.getInterleavedStride(), 32);

    const float* pos = sphere.getVertices();
    const float* nrm = sphere.getNormals();
    const float* tex = sphere.getTexCoords();
    const float* rec = sphere.getInterleavedVertices();
    for (unsigned m = 0; m < V; ++m) {
        // A record is three position floats, three normal floats and two texture coordinates. It
        // must equal the separate arrays exactly, without a tolerance, since both describe the
        // same vertex.
        const std::vector<float> record = slice(rec, 8 * std::size_t(m), 8);
        const std::vector<float> parts = {at(pos, m, 3)[0], at(pos, m, 3)[1], at(pos, m, 3)[2],
                                          at(nrm, m, 3)[0], at(nrm, m, 3)[1], at(nrm, m, 3)[2],
                                          at(tex, m, 2)[0], at(tex, m, 2)[1]};
        ASSERT_EQ(record, parts) << "interleaved record " << m;
        const float* p = at(pos, m, 3);
        const float* nm = at(nrm, m, 3);
        // The tolerance grows with the radius because float rounding is relative to the size of
        // the value; the normal below is of unit length and needs no such factor.
        ASSERT_NEAR(std::sqrt(dot(p, p)), radius, 2e-6f * radius) << "vertex " << m;
        ASSERT_NEAR(std::sqrt(dot(nm, nm)), 1.0f, 2e-6f) << "normal " << m;
        ASSERT_GT(dot(nm, p), 0.0f) << "normal " << m << " points inwards";
        if (smooth) {
            ASSERT_TRUE(near(slice(nm, 0, 3), {p[0] / radius, p[1] / radius, p[2] / radius}, 1e-6f))
                << "smooth normal " << m << " is not its direction";
        } else {
            // A flat cell owns four consecutive vertices, so m - m % 4 is the first of them:
            // vertex 6 is compared with vertex 4. Exact equality is required, since a difference
            // within the cell would shade it unevenly.
            ASSERT_EQ(slice(nm, 0, 3), slice(at(nrm, m - m % 4, 3), 0, 3))
                << "normal " << m << " differs within its cell";
        }
        const float* st = at(tex, m, 2);
        ASSERT_TRUE(st[0] >= 0 && st[0] <= 1 && st[1] >= 0 && st[1] <= 1) << "texCoord " << m;
    }

    const unsigned* index = sphere.getIndices();
    const unsigned perFace = want.indices / 6;
    for (unsigned q = 0; q < want.indices; ++q) {
        // Faces 1 to 5 must repeat face 0's index pattern, moved on by the vertices of the faces
        // before them. In the flat level 0 mesh a face has 6 entries and 4 vertices, so entry 7 is
        // entry 1 plus 4, that is 1 + 4 = 5.
        ASSERT_EQ(index[q], index[q % perFace] + q / perFace * (V / 6)) << "index entry " << q;
    }
    for (unsigned t = 0; t < want.indices; t += 3) {
        const float *a = at(pos, index[t], 3), *b = at(pos, index[t + 1], 3),
                    *c = at(pos, index[t + 2], 3);
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float cross[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
        // The sum of the corners is three times the centroid; only its direction is used, so it is
        // not divided. As the sphere is centred on the origin, this direction points outwards, and
        // a positive dot product with the edge cross product means counter-clockwise from outside.
        // The strict comparison also rejects a triangle of zero area.
        const float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
        ASSERT_GT(dot(cross, centre), 0.0f) << "triangle " << t / 3 << " is clockwise from outside";
    }

    // Every line must join neighbouring grid points, never twice; the count then says that every
    // one of the 12 x 4^level grid edges, cube edges included, is there.
    const int n = (1 << want.subdivision) + 1;
    const unsigned* line = sphere.getLineIndices();
    std::set<std::int64_t> segments;
    for (unsigned q = 0; q < want.lines; q += 2) {
        // Segments are identified by where their ends lie, not by vertex index. Vertices repeated
        // at a cell corner or along a seam between faces thus fall on the same grid point, and a
        // cube edge drawn once from each of two faces is caught as a repeat.
        int ka[3], kb[3];
        ASSERT_NO_FATAL_FAILURE(latticePoint(at(pos, line[q], 3), n, ka));
        ASSERT_NO_FATAL_FAILURE(latticePoint(at(pos, line[q + 1], 3), n, kb));
        const int steps =
            std::abs(ka[0] - kb[0]) + std::abs(ka[1] - kb[1]) + std::abs(ka[2] - kb[2]);
        // A sum of 1 means that one coordinate differs by a single step, which rules out
        // diagonals, segments that skip a point and segments of zero length.
        ASSERT_EQ(steps, 1) << "line " << q / 2 << " does not join grid neighbours";
        std::int64_t a = (std::int64_t(ka[0]) * n + ka[1]) * n + ka[2];
        std::int64_t b = (std::int64_t(kb[0]) * n + kb[1]) * n + kb[2];
        // Each end is first numbered in base n, giving a value below n^3; the smaller then leads,
        // so that both directions of a segment give the same key. At level 6, n is 65 and the key
        // can reach about 7.5e10, which is why it is held in 64 bits.
        const std::int64_t key = std::min(a, b) * n * n * n + std::max(a, b);
        ASSERT_TRUE(segments.insert(key).second) << "line " << q / 2 << " repeats a segment";
    }
    // The set holds segments, half the number of line entries. At level 1 that is 12 << 2 = 48,
    // against 96 entries in the table.
    ASSERT_EQ(segments.size(), 12u << (2 * want.subdivision));
}

TEST(Cubesphere, EveryLevelAndBuildKeepsTheInvariants) {
    // A radius other than 1 keeps positions and unit normals apart, so arrays that were mixed up,
    // or a missing scaling, cannot pass.
    const float radius = 2.5f;
    for (const Counts& row : countTable) {
        for (bool smooth : {false, true}) {
            // Failures inside checkMesh are reported at its own lines, so the trace is what tells
            // which level and build failed. A fatal failure there only ends that call, and the
            // loop goes on to the next sphere.
            SCOPED_TRACE("subdivision " + std::to_string(row.subdivision) +
                         (smooth ? ", smooth" : ", flat"));
            Cubesphere sphere(radius, row.subdivision, smooth);
            EXPECT_EQ(sphere.getSubdivision(), row.subdivision);
            checkMesh(sphere, radius, row, smooth);
        }
    }
}

TEST(Cubesphere, UnitGridPoints) {
    // a is 1/sqrt(3), the coordinate of a cube corner pushed onto the unit sphere, and h is
    // 1/sqrt(2), that of the middle of a cube edge.
    const float a = 0.57735027f, h = 0.70710678f;
    struct Row {
        const char* name;
        // Points along one side of the square grid, which therefore has pointsPerRow squared
        // points of three floats each.
        unsigned pointsPerRow;
        // Points are stored row by row, so the float offset is 3 * (row * pointsPerRow + column).
        // The centre of the 3 by 3 grid is point 4, at float 12; in the 65 by 65 grid it is row
        // 32, column 32.
        std::size_t first;  // float offset
        std::vector<float> want;
    };
    // clang-format off
    const Row rows[] = {
        {"no points", 0, 0, {}},
        {"the lone centre", 1, 0, {1, 0, 0}},
        {"four corners", 2, 0, {a, a, a, a, a, -a, a, -a, a, a, -a, -a}},
        {"top edge midpoint", 3, 3, {h, h, 0}},
        {"centre", 3, 12, {1, 0, 0}},
        {"centre of 65", 65, 3 * (32 * 65 + 32), {1, 0, 0}},
    };
    // clang-format on
    for (const Row& row : rows) {
        const std::vector<float> grid = Cubesphere::getUnitPositiveX(row.pointsPerRow);
        EXPECT_EQ(grid.size(), 3 * row.pointsPerRow * row.pointsPerRow) << row.name;
        // A grid too short for the row is compared whole, which keeps the iterators in range and
        // puts what was returned into the failure message.
        const std::vector<float> have =
            grid.size() < row.first + row.want.size()
                ? grid
                : std::vector<float>(grid.begin() + row.first,
                                     grid.begin() + row.first + row.want.size());
        EXPECT_TRUE(near(have, row.want, 1e-6f))
            << row.name << ": have " << str(have) << ", want " << str(row.want);
    }
    // The centre is exact, not merely close.
    EXPECT_EQ(Cubesphere::getUnitPositiveX(9)[3 * 40], 1.0f);
}

// Names the separate arrays, so that table rows and loops can choose one by value and leave the
// choice of getter to read().
enum Array { Positions, Normals, TexCoords, Indices, Lines };

// One expected span of one array of a unit sphere. The length of want decides how much is read, so
// a row can list as few values as it needs.
struct Listed {
    const char* name;
    bool smooth;
    int subdivision;
    Array array;
    // Counts floats for the vertex arrays and entries for the index arrays: 3 * 4 in Positions is
    // vertex 4, the first of face 1 at level 0, while 16 in Lines is the first entry of face 1 at
    // level 1.
    std::size_t first;  // element offset
    std::vector<float> want;
};

// Returns a span of the chosen array as floats, so index data goes through the same comparison and
// printing as coordinates. A float holds whole numbers exactly up to 2^24, far above the vertex
// numbers in these meshes. The caller must keep the span within the array.
std::vector<float> read(const Cubesphere& s, Array array, std::size_t first, std::size_t count) {
    switch (array) {
        case Positions:
            return slice(s.getVertices(), first, count);
        case Normals:
            return slice(s.getNormals(), first, count);
        case TexCoords:
            return slice(s.getTexCoords(), first, count);
        case Indices: {
            const std::vector<unsigned> v = slice(s.getIndices(), first, count);
            return std::vector<float>(v.begin(), v.end());
        }
        case Lines: {
            const std::vector<unsigned> v = slice(s.getLineIndices(), first, count);
            return std::vector<float>(v.begin(), v.end());
        }
    }
    // Each enumerator returns from the switch, so this is reached only with a value outside the
    // enum.
    return {};
}

TEST(Cubesphere, ListedValuesOfTheFirstLevels) {
    // The same two constants as in the grid test: corner and edge-midpoint coordinates on the unit
    // sphere.
    const float a = 0.57735027f, h = 0.70710678f;
    // clang-format off
    const Listed rows[] = {
        {"smooth 0 face 0 positions", true, 0, Positions, 0, {a, a, a, a, a, -a, a, -a, a, a, -a, -a}},
        {"smooth 0 face 0 normals", true, 0, Normals, 0, {a, a, a, a, a, -a, a, -a, a, a, -a, -a}},
        {"smooth 0 face 0 texCoords", true, 0, TexCoords, 0, {0, 0, 1, 0, 0, 1, 1, 1}},
        {"smooth 0 indices", true, 0, Indices, 0, {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7, 8, 10, 9, 9, 10, 11, 12, 14, 13, 13, 14, 15, 16, 18, 17, 17, 18, 19, 20, 22, 21, 21, 22, 23}},
        {"smooth 0 lines", true, 0, Lines, 0, {0, 2, 0, 1, 4, 6, 6, 7, 8, 10, 8, 9, 12, 13, 13, 15, 16, 18, 16, 17, 20, 22, 22, 23}},
        {"smooth 0 face 1 first", true, 0, Positions, 3 * 4, {-a, a, -a}},
        {"smooth 0 face 2 first", true, 0, Positions, 3 * 8, {-a, a, -a}},
        {"smooth 0 face 3 first", true, 0, Positions, 3 * 12, {-a, -a, a}},
        {"smooth 0 face 4 first", true, 0, Positions, 3 * 16, {-a, a, a}},
        {"smooth 0 face 5 first", true, 0, Positions, 3 * 20, {a, a, -a}},
        {"smooth 1 face 0 indices", true, 1, Indices, 0, {0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5, 3, 6, 4, 4, 6, 7, 4, 7, 5, 5, 7, 8}},
        {"smooth 1 face 0 lines", true, 1, Lines, 0, {0, 3, 0, 1, 1, 4, 1, 2, 3, 6, 3, 4, 4, 7, 4, 5}},
        {"smooth 1 face 1 lines", true, 1, Lines, 16, {9, 12, 12, 13, 10, 13, 13, 14, 12, 15, 15, 16, 13, 16, 16, 17}},
        {"smooth 1 vertex 1", true, 1, Positions, 3, {h, h, 0}},
        {"smooth 1 centre", true, 1, Positions, 12, {1, 0, 0}},
        {"smooth 1 centre texCoord", true, 1, TexCoords, 8, {0.5f, 0.5f}},
        {"flat 0 face 0 positions", false, 0, Positions, 0, {a, a, a, a, -a, a, a, a, -a, a, -a, -a}},
        {"flat 0 face 0 normals", false, 0, Normals, 0, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0}},
        {"flat 0 face 0 texCoords", false, 0, TexCoords, 0, {0, 0, 0, 1, 1, 0, 1, 1}},
        {"flat 0 indices", false, 0, Indices, 0, {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11, 12, 13, 14, 14, 13, 15, 16, 17, 18, 18, 17, 19, 20, 21, 22, 22, 21, 23}},
        {"flat 0 lines", false, 0, Lines, 0, {0, 1, 0, 2, 4, 5, 5, 7, 8, 9, 8, 10, 12, 14, 14, 15, 16, 17, 16, 18, 20, 21, 21, 23}},
        {"flat 1 first cell positions", false, 1, Positions, 0, {a, a, a, h, 0, h, h, h, 0, 1, 0, 0}},
        {"flat 1 first cell normal", false, 1, Normals, 0, {0.92526f, 0.26823f, 0.26823f}},
        {"flat 1 face 0 lines", false, 1, Lines, 0, {0, 1, 0, 2, 4, 5, 4, 6, 8, 9, 8, 10, 12, 13, 12, 14}},
        {"flat 1 face 1 lines", false, 1, Lines, 16, {16, 17, 17, 19, 20, 21, 21, 23, 24, 25, 25, 27, 28, 29, 29, 31}},
    };
    // clang-format on
    for (const Listed& row : rows) {
        // Smooth vertices run row by row, so at level 1 the first cell has corners 0, 1, 3, 4 and
        // triangles 0 3 1 and 1 3 4; a flat cell numbers its own four corners and gives 0 1 2 and
        // 2 1 3. A cell contributes two of its four sides as lines, and which two depends on the
        // face: smooth face 0 takes 0-2 and 0-1, face 3 takes 12-13 and 13-15. This choice lets a
        // cube edge shared by two faces be listed once.
        const Cubesphere sphere(1.0f, row.subdivision, row.smooth);
        const std::vector<float> have = read(sphere, row.array, row.first, row.want.size());
        // The tolerance leaves room for expected values written to five digits, such as the flat
        // cell normal. Index entries are whole numbers, so for them the comparison is still exact.
        EXPECT_TRUE(near(have, row.want, 2e-5f))
            << row.name << ": have " << str(have) << ", want " << str(row.want);
    }

    // Each flat face's first normal is its axis.
    const Cubesphere flat(1.0f, 0, false);
    // Listed in face order: +X, -X, +Y, -Y, +Z, -Z. At level 0 a flat face is a single cell
    // parallel to a cube side, which is why its normal is exactly an axis direction.
    const std::vector<std::vector<float>> axes = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                  {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    for (int face = 0; face < 6; ++face) {
        const std::vector<float> have = slice(flat.getNormalsForFace(face), 0, 3);
        EXPECT_TRUE(near(have, axes[face], 1e-6f))
            << "face " << face << ": have " << str(have) << ", want " << str(axes[face]);
    }
}

// Where texture coordinate (0, 0) sits on each face and along which axes s and t grow.
TEST(Cubesphere, TextureOrientationPerFace) {
    struct Row {
        const char* face;
        // Signs of the position's x, y and z at texture coordinate (0, 0). At level 0 that is a
        // cube corner, so none of them is zero.
        int originSigns[3];
        // Sign of the change in x, y and z as s goes from 0 to 1 with t at 0; tAxis is the same
        // for t. On +X, s leads from (a, a, a) to (a, a, -a), which gives {0, 0, -1}.
        int sAxis[3];
        int tAxis[3];
    };
    // clang-format off
    const Row rows[] = {
        {"+X", {1, 1, 1}, {0, 0, -1}, {0, -1, 0}},
        {"-X", {-1, 1, -1}, {0, 0, 1}, {0, -1, 0}},
        {"+Y", {-1, 1, -1}, {1, 0, 0}, {0, 0, 1}},
        {"-Y", {-1, -1, 1}, {1, 0, 0}, {0, 0, -1}},
        {"+Z", {-1, 1, 1}, {1, 0, 0}, {0, -1, 0}},
        {"-Z", {1, 1, -1}, {-1, 0, 0}, {0, -1, 0}},
    };
    // clang-format on
    auto sign = [](float x) { return x > 1e-6f ? 1 : x < -1e-6f ? -1 : 0; };
    for (bool smooth : {false, true}) {
        const Cubesphere sphere(1.0f, 0, smooth);
        for (int face = 0; face < 6; ++face) {
            const Row& row = rows[face];
            const float* pos = sphere.getVerticesForFace(face);
            const float* tex = sphere.getTexCoordsForFace(face);
            const float* corner[4] = {};  // by texture coordinate (0,0), (1,0), (0,1)
            for (int m = 0; m < 4; ++m) {
                // At level 0 the texture coordinates are 0 or 1, so s + 2t numbers the corners 0
                // to 3. Finding corners this way makes the check independent of vertex order,
                // which differs between the builds: vertex 1 has (1, 0) in the smooth one and (0,
                // 1) in the flat one.
                corner[int(tex[2 * m]) + 2 * int(tex[2 * m + 1])] = pos + 3 * m;
            }
            // A corner that no vertex claimed is still null, so this must stop the test before the
            // pointers are read. Corner 3, at (1, 1), is not needed.
            ASSERT_TRUE(corner[0] && corner[1] && corner[2]) << row.face;
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(sign(corner[0][c]), row.originSigns[c])
                    << row.face << (smooth ? " smooth" : " flat") << " origin coordinate " << c;
                // The sign helper treats differences within 1e-6 as zero, so rounding between two
                // equal coordinates does not count as a direction.
                EXPECT_EQ(sign(corner[1][c] - corner[0][c]), row.sAxis[c])
                    << row.face << (smooth ? " smooth" : " flat") << " s along coordinate " << c;
                EXPECT_EQ(sign(corner[2][c] - corner[0][c]), row.tAxis[c])
                    << row.face << (smooth ? " smooth" : " flat") << " t along coordinate " << c;
            }
        }
    }
}

// Face 0 is the unit grid times the radius, whatever the radius's sign, and faces 1 to 5 are its
// face maps (a negated coordinate is the same bits with the sign flipped), with face 0's texture
// coordinates; every record repeats its vertex. Compared bit for bit, so a stray lane, a sign
// lost on -0.0 or a rounding of the build's own shows.
TEST(Cubesphere, FacesAreTheFaceMapsOfFaceZeroExactly) {
    // Coordinate c of a face is face 0's coordinate axis[c], negated where negate[c] is set. For
    // face 2, {2, 0, 1} with {true, false, true} turns (x, y, z) into (-z, x, -y), so the +X
    // normal becomes +Y and the corner (a, a, a) becomes (-a, a, -a).
    struct Map {
        int axis[3];
        bool negate[3];
    } maps[6] = {
        {{0, 1, 2}, {false, false, false}}, {{0, 1, 2}, {true, false, true}},
        {{2, 0, 1}, {true, false, true}},   {{2, 0, 1}, {true, true, false}},
        {{2, 1, 0}, {true, false, false}},  {{2, 1, 0}, {false, false, true}},
    };
    // The rows cover signs as well as sizes: a negative radius flips the zeros among the
    // coordinates to -0.0, and a zero radius leaves nothing but zeros whose signs still have to
    // match.
    struct Row {
        const char* name;
        bool smooth;
        float radius;
        int subdivision;
    };
    // clang-format off
    const Row rows[] = {
        {"flat", false, 1.0f, 3},
        {"flat, negative radius", false, -2.5f, 2},
        {"flat, zero radius", false, 0.0f, 1},
        {"smooth, negative radius", true, -2.5f, 2},
    };
    // clang-format on
    auto bits = [](const float* v, std::size_t count) {
        // Copies the floats out as integers, so the comparison sees 0.0 and -0.0 as different,
        // which float equality does not. Using memcpy avoids reading a float object through an
        // integer pointer.
        std::vector<std::uint32_t> out(count);
        std::memcpy(out.data(), v, count * sizeof(float));
        return out;
    };
    for (const Row& row : rows) {
        const Cubesphere sphere(row.radius, row.subdivision, row.smooth);
        const int n = (1 << row.subdivision) + 1;
        const std::vector<float> grid = Cubesphere::getUnitPositiveX(unsigned(n));
        const unsigned perFace = sphere.getVertexCount() / 6;
        const float* pos = sphere.getVertices();
        const float* nrm = sphere.getNormals();
        const float* tex = sphere.getTexCoords();
        const float* rec = sphere.getInterleavedVertices();
        for (unsigned m = 0; m < perFace; ++m) {
            // A flat cell's corners are grid points (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1).
            const unsigned cell = m / 4, corner = m % 4;
            // Finds the grid point behind vertex m. Smooth vertices are the grid points in order;
            // a flat vertex takes its cell's row and column, with n - 1 cells to a row, then one
            // row on for an odd corner and one column on for corners 2 and 3. With n = 3, m = 13
            // is corner 1 of cell 3: (1 + 1) * 3 + 1 + 0 = 7.
            const unsigned point =
                row.smooth ? m : (cell / (n - 1) + corner % 2) * n + cell % (n - 1) + corner / 2;
            // One float multiplication per coordinate, matching what the build is expected to do.
            // A different route to the same value, such as scaling in double, could round
            // differently and break the bitwise comparison.
            const std::vector<float> want = {grid[3 * point] * row.radius,
                                             grid[3 * point + 1] * row.radius,
                                             grid[3 * point + 2] * row.radius};
            ASSERT_EQ(bits(at(pos, m, 3), 3), bits(want.data(), 3))
                << row.name << ", face 0 vertex " << m << ": have " << str(slice(pos, 3 * m, 3))
                << ", want " << str(want);
        }
        for (int face = 0; face < 6; ++face) {
            for (unsigned m = 0; m < perFace; ++m) {
                // Vertex m of a face corresponds to vertex m of face 0, which is what allows the
                // maps to be checked one vertex at a time.
                const unsigned v = face * perFace + m;
                std::vector<float> wantPos(3), wantNrm(3);
                for (int c = 0; c < 3; ++c) {
                    const float p = at(pos, m, 3)[maps[face].axis[c]];
                    const float q = at(nrm, m, 3)[maps[face].axis[c]];
                    // Unary minus flips the sign bit of a zero as well; 0 - p would turn 0.0 into
                    // 0.0 and lose the -0.0 this comparison looks for.
                    wantPos[c] = maps[face].negate[c] ? -p : p;
                    wantNrm[c] = maps[face].negate[c] ? -q : q;
                }
                ASSERT_EQ(bits(at(pos, v, 3), 3), bits(wantPos.data(), 3))
                    << row.name << ", face " << face << " vertex " << m << ": have "
                    << str(slice(pos, 3 * v, 3)) << ", want " << str(wantPos);
                ASSERT_EQ(bits(at(nrm, v, 3), 3), bits(wantNrm.data(), 3))
                    << row.name << ", face " << face << " normal " << m << ": have "
                    << str(slice(nrm, 3 * v, 3)) << ", want " << str(wantNrm);
                ASSERT_EQ(bits(at(tex, v, 2), 2), bits(at(tex, m, 2), 2))
                    << row.name << ", face " << face << " texCoord " << m;
                // The expected record is put together from the separate arrays already checked
                // above, in the order position, normal, texture coordinate.
                std::vector<float> record(at(pos, v, 3), at(pos, v, 3) + 3);
                record.insert(record.end(), at(nrm, v, 3), at(nrm, v, 3) + 3);
                record.insert(record.end(), at(tex, v, 2), at(tex, v, 2) + 2);
                ASSERT_EQ(bits(at(rec, v, 8), 8), bits(record.data(), 8))
                    << row.name << ", record " << v << ": have " << str(slice(rec, 8 * v, 8))
                    << ", want " << str(record);
            }
        }
    }
}

// FNV-1a over the bytes of every array in turn: positions, normals, texture coordinates, index
// and line entries, interleaved records.
std::uint64_t digest(const Cubesphere& s) {
    // This starting value is 0xcbf29ce484222325 in hexadecimal. An empty mesh feeds no bytes, so
    // its digest is this value unchanged, which is why the level -1 rows in the table below share
    // it.
    std::uint64_t hash = 14695981039346656037ull;
    // Continues the running hash, so the result depends on the order of the arrays as well as
    // their bytes. The multiplication is meant to wrap modulo 2^64, which unsigned arithmetic
    // guarantees.
    auto add = [&hash](const void* data, std::size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    // The sizes are in bytes: 12 for three floats, 8 for two, 4 for an index entry. Changing the
    // order of these calls, or adding an array, changes the digest of any non-empty mesh and so
    // calls for a new table.
    add(s.getVertices(), 12 * std::size_t(s.getVertexCount()));
    add(s.getNormals(), 12 * std::size_t(s.getNormalCount()));
    add(s.getTexCoords(), 8 * std::size_t(s.getTexCoordCount()));
    add(s.getIndices(), s.getIndexSize());
    add(s.getLineIndices(), 4 * std::size_t(s.getLineIndexCount()));
    add(s.getInterleavedVertices(), s.getInterleavedVertexSize());
    return hash;
}

// Every array of both builds, bit for bit. A change of evaluation order, a multiply-add
// contracted into one rounding, a lost -0 or a float rounding the compiler dropped shows here; it
// holds at -O0 and -O2 and with -march=native, as it would on aarch64. The table is printed, row
// for row as it stands below, by this test itself from the builds of the code under test:
//   CUBESPHERE_PRINT_DIGESTS=1 build/test/tests/CubesphereTest --gtest_filter='*RecordedMesh'
// so a change meant to move the values is recorded by pasting its output over the rows.
TEST(Cubesphere, EveryArrayIsBitForBitTheRecordedMesh) {
    // The first three fields are the constructor arguments of the sphere to build and want is its
    // digest. A digest tells only that something changed, not where; the tests that compare arrays
    // directly are the ones that locate a difference.
    struct Row {
        float radius;
        bool smooth;
        int subdivision;
        std::uint64_t want;
    };
    // clang-format off
    const Row rows[] = {
        { 1.0f, false, -1, 0xcbf29ce484222325ull},
        { 1.0f, false, 0, 0xe37bc215196d3a35ull},
        { 1.0f, false, 1, 0x93d424bffc1c48bdull},
        { 1.0f, false, 2, 0x782a6f7546aae005ull},
        { 1.0f, false, 3, 0xaac024b17f28704dull},
        { 1.0f, false, 4, 0xe841368b859295cdull},
        { 1.0f, false, 5, 0x2c809856945f9075ull},
        { 1.0f, false, 6, 0xa1f3ebdb00a8dd7dull},
        { 1.0f, true , -1, 0xcbf29ce484222325ull},
        { 1.0f, true , 0, 0x6221415a905a5655ull},
        { 1.0f, true , 1, 0x4488af42093df009ull},
        { 1.0f, true , 2, 0x575b8361809d2f0dull},
        { 1.0f, true , 3, 0x7be52ef1cb2c1cc5ull},
        { 1.0f, true , 4, 0x96985dc3a55b4625ull},
        { 1.0f, true , 5, 0xe8c27eef22b11a15ull},
        { 1.0f, true , 6, 0xc0a25e5fc0939b15ull},
        { 2.5f, false, -1, 0xcbf29ce484222325ull},
        { 2.5f, false, 0, 0xd66fae4459e8806dull},
        { 2.5f, false, 1, 0xa515b1d2c307913dull},
        { 2.5f, false, 2, 0xd510774d20911385ull},
        { 2.5f, false, 3, 0xfae0ede330138aa5ull},
        { 2.5f, false, 4, 0xfa66e545101da835ull},
        { 2.5f, false, 5, 0xc0ae5bdea0cc9715ull},
        { 2.5f, false, 6, 0x280132da3406e8e5ull},
        { 2.5f, true , -1, 0xcbf29ce484222325ull},
        { 2.5f, true , 0, 0x214c2cd2462fe3edull},
        { 2.5f, true , 1, 0x238951ddcac615e9ull},
        { 2.5f, true , 2, 0x8024742df3f9d0edull},
        { 2.5f, true , 3, 0x0330b7246370e085ull},
        { 2.5f, true , 4, 0xe459834756f744b5ull},
        { 2.5f, true , 5, 0x5ffc5378bf912125ull},
        { 2.5f, true , 6, 0x32bfc60c2739b5a5ull},
        {-2.5f, false, -1, 0xcbf29ce484222325ull},
        {-2.5f, false, 0, 0x0c875999759b326dull},
        {-2.5f, false, 1, 0xbeaf46085ac6293dull},
        {-2.5f, false, 2, 0x555528aa494d9785ull},
        {-2.5f, false, 3, 0x1ee5977a77961ca5ull},
        {-2.5f, false, 4, 0xc3c8049baad20135ull},
        {-2.5f, false, 5, 0x1ef962e2e03e4915ull},
        {-2.5f, false, 6, 0xd890e196fcdb5be5ull},
        {-2.5f, true , -1, 0xcbf29ce484222325ull},
        {-2.5f, true , 0, 0x52975422c77c5eedull},
        {-2.5f, true , 1, 0xcc4322edb25998e9ull},
        {-2.5f, true , 2, 0xe65c595bcee66bedull},
        {-2.5f, true , 3, 0xef723c81388ae885ull},
        {-2.5f, true , 4, 0xe4e14c43f13b56b5ull},
        {-2.5f, true , 5, 0x600fa784f83cb125ull},
        {-2.5f, true , 6, 0x2c11d86f87131da5ull},
    };
    // clang-format on
    const bool print = std::getenv("CUBESPHERE_PRINT_DIGESTS") != nullptr;
    // Printing does not replace checking: with the variable set, each row is printed and still
    // compared, so a run that prints changed values also fails until the table holds them.
    for (const Row& row : rows) {
        const std::uint64_t have = digest(Cubesphere(row.radius, row.subdivision, row.smooth));
        if (print) {
            std::printf("        {%4.1ff, %s, %d, 0x%016llxull},\n", double(row.radius),
                        row.smooth ? "true " : "false", row.subdivision,
                        static_cast<unsigned long long>(have));
        }
        // A non-fatal check, so one mismatch does not cut the printed table short. The radius and
        // level are written before std::hex, which stays in force for the rest of the message and
        // so covers both digests.
        EXPECT_EQ(have, row.want) << (row.smooth ? "smooth" : "flat") << ", radius " << row.radius
                                  << ", level " << row.subdivision << ": have 0x" << std::hex
                                  << have << ", want 0x" << row.want;
    }
}

// The surface build is the full build without the interleaved records and the line indices:
// the other four arrays bit for bit, built afresh and through every setter, in every grid.
TEST(Cubesphere, SurfaceBuildHasTheFullBuildsSurface) {
    const auto same = [](const float* a, const float* b, std::size_t count) {
        // The count is tested first because an empty mesh may give null pointers, which memcmp
        // must not receive even for a length of zero. Comparing bytes also tells -0.0 from 0.0.
        return count == 0 || std::memcmp(a, b, 4 * count) == 0;
    };
    // Takes the surface build first and the full build second. The ASSERTs return only from this
    // lambda, and they come before the array comparisons because want's counts set how far both
    // meshes are read.
    const auto check = [&](const Cubesphere& have, const Cubesphere& want,
                           const std::string& name) {
        EXPECT_EQ(int(have.getArrays()), int(CubesphereArrays::surface)) << name;
        ASSERT_EQ(have.getVertexCount(), want.getVertexCount()) << name;
        ASSERT_EQ(have.getIndexCount(), want.getIndexCount()) << name;
        const std::size_t v = want.getVertexCount();
        EXPECT_TRUE(same(have.getVertices(), want.getVertices(), 3 * v)) << name;
        EXPECT_TRUE(same(have.getNormals(), want.getNormals(), 3 * v)) << name;
        EXPECT_TRUE(same(have.getTexCoords(), want.getTexCoords(), 2 * v)) << name;
        EXPECT_TRUE(std::equal(have.getIndices(), have.getIndices() + have.getIndexCount(),
                               want.getIndices()))
            << name;
        // Both arrays left out of the surface build must report themselves as empty, and not
        // merely be unfilled.
        EXPECT_EQ(have.getInterleavedVertexSize(), 0u) << name;
        EXPECT_EQ(have.getLineIndexCount(), 0u) << name;
    };
    for (Grid grid : allGrids) {
        for (bool smooth : {false, true}) {
            // Level -1 is the empty mesh and level 0 a single cell per face; 1 and 4 add interior
            // points, where the grids differ from one another.
            for (int level : {-1, 0, 1, 4}) {
                const std::string name = std::string(getGridName(grid)) +
                                         (smooth ? " smooth" : " flat") + " level " +
                                         std::to_string(level);
                check(Cubesphere(1.5f, level, smooth, grid, CubesphereArrays::surface),
                      Cubesphere(1.5f, level, smooth, grid), name);
            }
        }
    }
    // Rebuilt by every setter from another level, grid and build, then turned inside out.
    Cubesphere have(2.0f, 5, true, Grid::equalArea, CubesphereArrays::surface);
    // Each setter works on the state the previous one left, and together they replace the starting
    // level, grid, build and radius. The array selection has no setter call here, so check() also
    // shows that it survives the rebuilds.
    have.setSubdivision(3);
    have.setGrid(Grid::equalAngle);
    have.setSmooth(false);
    have.setRadius(0.75f);
    // The reversal has to come last, since a rebuild writes the outward mesh again and would undo
    // it.
    have.reverseNormals();
    Cubesphere want(0.75f, 3, false);
    want.reverseNormals();
    check(have, want, "rebuilt");
}

TEST(Cubesphere, PrintSelfOfTheApplicationSphere) {
    // The printed side is that of the cube inscribed in the sphere, 2 / sqrt(3) = 1.1547 for
    // radius 1. The counts are those of the flat level 3 row: 1536 vertices, and 2304 indices
    // making 768 triangles. The whole text is compared, so a change in spacing or number format
    // fails too.
    const Cubesphere sphere(1.0f, 3, false);
    EXPECT_EQ(printed(sphere),
              "===== Cubesphere =====\n"
              "        Radius: 1\n"
              "   Side Length: 1.1547\n"
              "   Subdivision: 3\n"
              "    Smoothness: false\n"
              "Triangle Count: 768\n"
              "   Index Count: 2304\n"
              "  Vertex Count: 1536\n"
              "  Normal Count: 1536\n"
              "TexCoord Count: 1536\n");
}

// Flattens the arrays of a mesh into one vector, so that two states of a sphere can be compared
// with a single ==. It needs the full build: the interleaved part is read as eight floats per
// vertex, and a surface build has vertices without those records. Being a float comparison, it
// does not tell 0.0 from -0.0.
std::vector<float> contents(const Cubesphere& s) {
    std::vector<float> all = read(s, Positions, 0, 3 * s.getVertexCount());
    for (Array array : {Normals, TexCoords, Indices, Lines}) {
        // Converts vertex counts to element counts, as read() expects: entries for the two index
        // arrays, three floats for a normal and two for a texture coordinate.
        const std::size_t count = array == Indices   ? s.getIndexCount()
                                  : array == Lines   ? s.getLineIndexCount()
                                  : array == Normals ? 3 * s.getVertexCount()
                                                     : 2 * s.getVertexCount();
        const std::vector<float> part = read(s, array, 0, count);
        all.insert(all.end(), part.begin(), part.end());
    }
    const float* rec = s.getInterleavedVertices();
    all.insert(all.end(), rec, rec + 8 * std::size_t(s.getVertexCount()));
    return all;
}

// Every grid goes into both builds: face 0 holds the grid's own points (Grid.h) at the radius,
// the other faces are their face maps, so that a point two faces share is the same bits on both,
// but for the sign of a zero (the smooth build then has 6 N^2 + 2 distinct points), and only the points differ from the
// default grid's mesh: counts, texture coordinates, triangles and lines stay. The flat build's
// cells keep one outward unit normal.
TEST(Cubesphere, EveryGridGoesIntoBothBuilds) {
    const float radius = 2.5f;
    for (Grid grid : allGrids) {
        for (const Counts& row : countTable) {
            for (bool smooth : {false, true}) {
                SCOPED_TRACE(std::string(getGridName(grid)) + " grid, subdivision " +
                             std::to_string(row.subdivision) + (smooth ? ", smooth" : ", flat"));
                const Cubesphere sphere(radius, row.subdivision, smooth, grid);
                // Built without a grid argument, so this is the mesh of the default grid, which
                // the comparisons below take as the reference.
                const Cubesphere equalAngle(radius, row.subdivision, smooth);
                ASSERT_EQ(sphere.getGrid(), grid);
                const unsigned V = sphere.getVertexCount();
                ASSERT_EQ(V, equalAngle.getVertexCount());
                EXPECT_EQ(slice(sphere.getTexCoords(), 0, 2 * V),
                          slice(equalAngle.getTexCoords(), 0, 2 * V));
                EXPECT_EQ(slice(sphere.getIndices(), 0, sphere.getIndexCount()),
                          slice(equalAngle.getIndices(), 0, equalAngle.getIndexCount()));
                EXPECT_EQ(slice(sphere.getLineIndices(), 0, sphere.getLineIndexCount()),
                          slice(equalAngle.getLineIndices(), 0, equalAngle.getLineIndexCount()));

                const float* pos = sphere.getVertices();
                const float* nrm = sphere.getNormals();
                // Violations are counted rather than asserted vertex by vertex, so a broken grid
                // gives one line per property instead of thousands. The negated comparisons count
                // a NaN as a violation.
                long long off = 0, notUnit = 0, inwards = 0, notShared = 0;
                for (unsigned m = 0; m < V; ++m) {
                    const float* p = at(pos, m, 3);
                    const float* nm = at(nrm, m, 3);
                    off += !(std::fabs(std::sqrt(dot(p, p)) - radius) <= 2e-6f * radius);
                    notUnit += !(std::fabs(std::sqrt(dot(nm, nm)) - 1.0f) <= 2e-6f);
                    inwards += !(dot(nm, p) > 0.0f);
                    if (!smooth) {
                        notShared += slice(nm, 0, 3) != slice(at(nrm, m - m % 4, 3), 0, 3);
                    }
                }
                EXPECT_EQ(off, 0) << "positions off the sphere";
                EXPECT_EQ(notUnit, 0) << "normals not of unit length";
                EXPECT_EQ(inwards, 0) << "normals pointing inwards";
                EXPECT_EQ(notShared, 0) << "flat normals that differ within their cell";
                if (!smooth) {
                    // What follows reads face 0 as the grid points in order, which is the smooth
                    // layout; flat cells repeat their corners.
                    continue;
                }

                const unsigned n = (1u << row.subdivision) + 1;
                // No using declaration names getFaceGrid; the call is resolved through the
                // namespace of its Grid argument. The points come in double and are rounded to
                // float once, below, before the comparison.
                const std::vector<double> exact = getFaceGrid(grid, n);
                const std::vector<float> face =
                    grid == Grid::equalAngle ? Cubesphere::getUnitPositiveX(n)
                                             : std::vector<float>(exact.begin(), exact.end());
                for (std::size_t k = 0; k < face.size(); ++k) {
                    // On a smooth sphere the unit grid point is itself the normal, and the
                    // position is that float times the radius. Both are compared exactly.
                    ASSERT_EQ(pos[k], face[k] * radius) << "float " << k;
                    ASSERT_EQ(nrm[k], face[k]) << "float " << k;
                }
                std::set<std::vector<std::uint32_t>> points;
                for (unsigned m = 0; m < V; ++m) {
                    std::vector<std::uint32_t> bits(3);
                    for (int c = 0; c < 3; ++c) {
                        // The face maps can give a shared point 0.0 on one face and -0.0 on
                        // another. Both are stored as 0.0, so the sign of a zero does not make one
                        // point count as two.
                        const float v = pos[3 * m + c] == 0.0f ? 0.0f : pos[3 * m + c];
                        std::memcpy(&bits[c], &v, sizeof(v));
                    }
                    points.insert(bits);
                }
                const std::size_t cells = std::size_t(n - 1) * (n - 1);
                // Points on cube edges and corners must merge across faces. At level 1 there are 4
                // cells per face, so 54 vertices reduce to 6 * 4 + 2 = 26 points; a seam that
                // differs in one bit would raise the count.
                EXPECT_EQ(points.size(), 6 * cells + 2) << "seam points that are not the same";
                // Level 0 is left out because its vertices are the cube corners alone, which are
                // in the same place whatever the spacing of the grid.
                if (grid != Grid::equalAngle && row.subdivision > 0) {
                    EXPECT_NE(slice(pos, 0, 3 * V), slice(equalAngle.getVertices(), 0, 3 * V))
                        << "the grid made no difference";
                }
            }
        }
    }
}

TEST(Cubesphere, SettersRebuildOnlyWhenTheyShould) {
    Cubesphere sphere(1.0f, 1, false);
    const std::vector<float> flat = contents(sphere);
    // Kept to compare with the address after a setter call that should do nothing.
    const float* storage = sphere.getVertices();

    sphere.setSmooth(false);
    EXPECT_EQ(sphere.getVertices(), storage) << "setSmooth with the same value rebuilt";
    EXPECT_EQ(contents(sphere), flat);

    // The counts come from the level 1 row: 54 smooth and 96 flat vertices. Going there and back
    // must also restore the original contents, which the comparison after setSubdivision confirms.
    sphere.setSmooth(true);
    EXPECT_EQ(sphere.getVertexCount(), 54u);
    sphere.setSmooth(false);
    EXPECT_EQ(sphere.getVertexCount(), 96u);

    sphere.setSubdivision(1);
    EXPECT_EQ(contents(sphere), flat) << "rebuilding the same level changed the mesh";

    // The address is taken afresh, because the rebuilds above may have moved the storage.
    const float* before = sphere.getVertices();
    sphere.setGrid(Grid::equalAngle);
    EXPECT_EQ(sphere.getVertices(), before) << "setGrid with the same grid rebuilt";
    sphere.setGrid(Grid::equalArea);
    EXPECT_NE(contents(sphere), flat);
    EXPECT_EQ(sphere.getGrid(), Grid::equalArea);
    sphere.setGrid(Grid::equalAngle);
    EXPECT_EQ(contents(sphere), flat) << "back on the default grid, the mesh is not the same";

    // The radius follows from the side as side * sqrt(3) / 2, so 2 gives 1.7320508. The printed
    // side length must lead back to 2.
    sphere.setSideLength(2.0f);
    EXPECT_FLOAT_EQ(sphere.getRadius(), 1.7320508f);
    EXPECT_NE(printed(sphere).find("\n   Side Length: 2\n"), std::string::npos) << printed(sphere);

    // Runs the full invariants on a sphere that has been through the setters, to show that nothing
    // of the earlier grid, build or radius is left in it.
    sphere.setRadius(3.0f);
    checkMesh(sphere, 3.0f, countTable[1], false);
}

TEST(Cubesphere, ReverseNormalsTurnsTheMeshInsideOutAndBack) {
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "flat");
        Cubesphere sphere(1.0f, 2, smooth);
        const std::vector<float> before = contents(sphere);
        // Copies taken before the reversal, since reverseNormals changes the sphere's own arrays.
        const std::vector<float> normals = read(sphere, Normals, 0, 3 * sphere.getVertexCount());
        const std::vector<float> triangles = read(sphere, Indices, 0, sphere.getIndexCount());

        sphere.reverseNormals();
        const float* rec = sphere.getInterleavedVertices();
        for (unsigned m = 0; m < sphere.getVertexCount(); ++m) {
            const std::vector<float> want = {-normals[3 * m], -normals[3 * m + 1],
                                             -normals[3 * m + 2]};
            ASSERT_EQ(slice(sphere.getNormals(), 3 * m, 3), want) << "normal " << m;
            // The normal begins at float 3 of its record. Both places must change together, or
            // drawing from the interleaved array would light the sphere differently from drawing
            // from the separate ones.
            ASSERT_EQ(slice(rec, 8 * m + 3, 3), want) << "interleaved normal " << m;
        }
        const std::vector<float> reversed = read(sphere, Indices, 0, sphere.getIndexCount());
        for (std::size_t t = 0; t < triangles.size(); t += 3) {
            // Swapping the first and third entries turns the winding round and leaves the middle
            // one in place: 0 2 1 becomes 1 2 0. The order of the triangles themselves does not
            // change.
            const std::vector<float> want = {triangles[t + 2], triangles[t + 1], triangles[t]};
            ASSERT_EQ(std::vector<float>(reversed.begin() + t, reversed.begin() + t + 3), want)
                << "triangle " << t / 3;
        }

        sphere.reverseNormals();
        EXPECT_EQ(contents(sphere), before);

        // A rebuild into the same storage writes the outward mesh again, every element of it.
        sphere.reverseNormals();
        // The radius is the one the sphere already has, so the check depends on setRadius
        // rebuilding even for an equal value. A shortcut for equal values, as in setSmooth, would
        // leave the mesh reversed.
        sphere.setRadius(1.0f);
        EXPECT_EQ(contents(sphere), before);
    }
}

TEST(Cubesphere, FacePointers) {
    const Cubesphere sphere(1.0f, 2, true);
    struct Row {
        int face;
        // The expected start of the face in sixths of the array. Faces outside 0 to 5, INT_MIN
        // included, are expected to give the start of face 0.
        std::size_t sixths;
    } rows[] = {{0, 0}, {1, 1}, {5, 5}, {6, 0}, {-1, 0}, {INT_MIN, 0}};
    for (const Row& row : rows) {
        const unsigned V = sphere.getVertexCount();
        // A face has V / 6 vertices of three floats, so it starts at sixths * V / 2; with two
        // floats the divisor is 3. At level 2, V is 150, and face 5 starts at float 375, which is
        // vertex 125. Multiplying before dividing keeps the integer arithmetic exact.
        EXPECT_EQ(sphere.getVerticesForFace(row.face), sphere.getVertices() + row.sixths * V / 2)
            << "face " << row.face;
        EXPECT_EQ(sphere.getNormalsForFace(row.face), sphere.getNormals() + row.sixths * V / 2)
            << "face " << row.face;
        EXPECT_EQ(sphere.getTexCoordsForFace(row.face), sphere.getTexCoords() + row.sixths * V / 3)
            << "face " << row.face;
        EXPECT_EQ(sphere.getInterleavedVerticesForFace(row.face),
                  sphere.getInterleavedVertices() + row.sixths * V * 8 / 6)
            << "face " << row.face;
    }
}

TEST(Cubesphere, SubdivisionOutOfRange) {
    struct Row {
        // Levels are clamped to -1 through 10, where -1 stands for the empty mesh. The rows hold
        // both limits, their neighbours outside and the extremes of int.
        int given, stored;
    } rows[] = {{INT_MIN, -1}, {-5, -1}, {-1, -1}, {0, 0},
                {6, 6},        {10, 10}, {11, 10}, {INT_MAX, 10}};
    for (const Row& row : rows) {
        EXPECT_EQ(Cubesphere::clampSubdivision(row.given), row.stored) << "level " << row.given;
    }
    // Below level 0 there are no cells: both builds give the empty mesh.
    for (bool smooth : {false, true}) {
        Cubesphere sphere(1.0f, 3, smooth);
        // The sphere is built at level 3 first, so this also shows that going below 0 clears a
        // mesh that had contents.
        sphere.setSubdivision(-4);
        EXPECT_EQ(sphere.getSubdivision(), -1);
        EXPECT_EQ(contents(sphere), std::vector<float>()) << (smooth ? "smooth" : "flat");
        EXPECT_EQ(sphere.getInterleavedVertexSize(), 0u);
        // With no vertices a face's offset is zero, so the pointer for face 3 equals the start of
        // the array. It may be compared but not read.
        EXPECT_EQ(sphere.getVerticesForFace(3), sphere.getVertices());
        // Reversing and printing must both cope with an empty mesh; the printed level is the
        // clamped -1, not the -4 that was passed.
        sphere.reverseNormals();
        EXPECT_NE(printed(sphere).find("\n   Subdivision: -1\n"), std::string::npos);
    }
    EXPECT_EQ(Cubesphere(1.0f, -1, false).getVertexCount(), 0u);
}

TEST(Cubesphere, TriangleNormalsAndScaling) {
    struct Row {
        const char* name;
        // The points are taken in order, and the normal follows the right-hand rule: swapping the
        // last two points turns (0, 0, 1) into (0, 0, -1), as the first two rows show.
        float p1[3], p2[3], p3[3];
        std::vector<float> want;
    };
    // clang-format off
    const Row rows[] = {
        {"counter-clockwise", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {"clockwise", {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {"long and thin", {1, 1, 1}, {1, 1, 5}, {1, 1.5f, 1}, {-1, 0, 0}},
        {"equal points", {2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {0, 0, 0}},
        {"collinear", {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {0, 0, 0}},
        {"small but above the threshold", {0, 0, 0}, {2e-3f, 0, 0}, {0, 2e-3f, 0}, {0, 0, 1}},
        {"below the threshold", {0, 0, 0}, {5e-4f, 0, 0}, {0, 5e-4f, 0}, {0, 0, 0}},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The result is filled with 99 beforehand, so a function that returned without writing
        // would fail even in the rows that expect a zero normal.
        std::vector<float> have(3, 99.0f);
        // Triangles too small to give a reliable direction yield the zero vector. The last two
        // rows bracket the threshold: legs of 2e-3 give a cross product of length 4e-6 and a unit
        // normal, legs of 5e-4 give 2.5e-7 and zero.
        Cubesphere::computeFaceNormal(row.p1, row.p2, row.p3, have.data());
        EXPECT_TRUE(near(have, row.want, 1e-6f))
            << row.name << ": have " << str(have) << ", want " << str(row.want);
    }

    // The vector has length 5, so reaching length 10 takes a factor of 2.
    float v[3] = {3, 4, 0};
    const float scale = Cubesphere::computeScaleForLength(v, 10.0f);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    // Scales the array in place, so the check below reads the result from v itself.
    Cubesphere::scaleVertex(v, scale);
    EXPECT_TRUE(near({v[0], v[1], v[2]}, {6, 8, 0}, 1e-6f));
}

}  // namespace
