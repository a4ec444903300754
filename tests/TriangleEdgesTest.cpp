#include "TriangleEdges.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cubesphere/Cubesphere.h>

namespace {

std::string str(const std::vector<std::uint32_t>& v) {
    std::ostringstream out;
    for (std::size_t i = 0; i < v.size(); ++i)
        out << (i ? " " : "") << v[i];
    return out.str();
}

// Lines as a polygon mode draws them: each triangle's three edges, in the triangle's order,
// so that the two triangles of a quad give its diagonal twice. Written by hand.
TEST(TriangleEdges, EveryTriangleGivesItsThreeEdges) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> triangles;
        std::string want;
    };
    // clang-format off
    const Case cases[] = {
        {"none", {}, ""},
        {"one triangle", {0, 1, 2}, "0 1 1 2 2 0"},
        {"a quad: the diagonal twice", {0, 1, 2, 2, 1, 3}, "0 1 1 2 2 0 2 1 1 3 3 2"},
        {"an incomplete last triangle is left out", {4, 5, 6, 7, 8}, "4 5 5 6 6 4"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::uint32_t> lines;
        appendTriangleEdges(c.triangles.data(), c.triangles.size(), lines);
        EXPECT_EQ(str(lines), c.want) << c.name;
    }
}

TEST(TriangleEdges, AppendsBehindWhatIsThere) {
    std::vector<std::uint32_t> lines = {9, 9, 9};
    const std::uint32_t triangle[] = {3, 4, 5};
    appendTriangleEdges(triangle, 3, lines);
    EXPECT_EQ(str(lines), "9 9 9 3 4 4 5 5 3");
}

// A glyph's quad is a strip of four vertices: (0, 1, 2) and (1, 2, 3), diagonal 1-2 twice.
TEST(TriangleEdges, StripEdges) {
    struct Case {
        int count;
        std::string want;
    };
    // clang-format off
    const Case cases[] = {
        {0, ""},
        {2, ""},
        {3, "0 1 1 2 2 0"},
        {4, "0 1 1 2 2 0 1 2 2 3 3 1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::uint32_t> lines;
        appendStripEdges(c.count, lines);
        EXPECT_EQ(str(lines), c.want) << c.count << " vertices";
    }
}

// The sphere's wireframe in the page: every line of the mesh's own grid is among the outline's
// lines, and the only others are the cells' diagonals, one a cell. Lines are compared by their
// end points' positions, since the flat build gives every cell vertices of its own.
TEST(TriangleEdges, TheSphereOutlinedIsItsGridAndTheCellsDiagonals) {
    using Point = std::array<float, 3>;
    using Line = std::pair<Point, Point>;
    for (int level = 0; level <= 3; ++level) {
        const Cubesphere sphere(1.0f, level, false);
        const float* v = sphere.getVertices();
        const auto line = [v](std::uint32_t a, std::uint32_t b) {
            Point p = {v[3 * a], v[3 * a + 1], v[3 * a + 2]};
            Point q = {v[3 * b], v[3 * b + 1], v[3 * b + 2]};
            return p < q ? Line(p, q) : Line(q, p);
        };
        std::vector<std::uint32_t> lines;
        appendTriangleEdges(sphere.getIndices(), sphere.getIndexCount(), lines);
        ASSERT_EQ(lines.size(), 2u * sphere.getIndexCount()) << "level " << level;
        std::set<Line> outline;
        for (std::size_t i = 0; i < lines.size(); i += 2)
            outline.insert(line(lines[i], lines[i + 1]));

        std::set<Line> grid;
        const unsigned int* gridLines = sphere.getLineIndices();
        for (unsigned int i = 0; i < sphere.getLineIndexCount(); i += 2)
            grid.insert(line(gridLines[i], gridLines[i + 1]));
        for (const Line& l : grid)
            EXPECT_EQ(outline.count(l), 1u) << "level " << level << ": a grid line is missing";
        const std::size_t cells = sphere.getIndexCount() / 6;
        EXPECT_EQ(outline.size(), grid.size() + cells) << "level " << level;
    }
}

}  // namespace
