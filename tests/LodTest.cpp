// Level of detail: the stitched sphere of a view is one closed surface on every grid, from orbit
// to two metres; the tree is restricted; the selection follows the eye, culls only what cannot be
// seen, and from one update to the next rebuilds only what changed.
#include <cubesphere/Lod.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "ClosedSurface.h"

namespace cubesphere {

namespace {

constexpr double earth = 6.371e6;

UnitVector normalise(double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// An eye altitude metres above the ground at direction d (units of the radius).
LodCamera getCameraAbove(const Relief& relief, const UnitVector& d, double altitude) {
    LodCamera camera;
    double r = 1 + getReliefHeight(relief, d) + altitude / earth;
    camera.eye[0] = d.x * r;
    camera.eye[1] = d.y * r;
    camera.eye[2] = d.z * r;
    camera.forward[0] = -d.x;
    camera.forward[1] = -d.y;
    camera.forward[2] = -d.z;
    // Any up not along forward.
    camera.up[0] = d.y - d.z;
    camera.up[1] = d.z - d.x;
    camera.up[2] = d.x - d.y + 1;
    return camera;
}

// The default planet but for its relief's finer octaves: whether the patches meet depends on
// every patch computing a point from the same doubles, not on how many octaves it sums, and four
// build the patches four times as fast.
LodSettings getEarth(Grid grid) {
    LodSettings settings;
    settings.shape.radius = 1;
    settings.shape.grid = grid;
    settings.shape.relief.octaves = 4;
    return settings;
}

// clang-format off
const struct { const char* name; UnitVector direction; } places[] = {
    {"face centre", {1, 0, 0}},
    {"cube edge",   normalise(0, 1, 1)},
    {"cube corner", normalise(-1, 1, -1)},
};
const struct { const char* name; double altitude; } altitudes[] = {
    {"40,000 km", 4e7},
    {"600 km",    6e5},
    {"2 m",       2},
};
// clang-format on

// For each drawn cell, the level of the drawn cell across each edge that holds the neighbour of
// the same level (the neighbour itself or an ancestor of it), or -1 where the cells across are
// finer or not drawn. A pair of cells more than one level apart shows from its finer side.
std::vector<std::array<int, 4>> getNeighbourLevels(const std::vector<Cell>& drawn) {
    std::set<std::uint64_t> keys;
    for (const Cell& c : drawn)
        keys.insert(getCellKey(c));
    std::vector<std::array<int, 4>> levels;
    for (const Cell& c : drawn) {
        std::array<int, 4> found{};
        std::array<Cell, 4> neighbours = getEdgeNeighbours(c);
        for (int k = 0; k < 4; ++k) {
            found[k] = -1;
            for (int level = c.level; level >= 0 && found[k] < 0; --level)
                if (keys.count(getCellKey(getAncestor(neighbours[k], level))))
                    found[k] = level;
        }
        levels.push_back(found);
    }
    return levels;
}

}  // namespace

// What any mesh tool checks: welded by position, every edge in exactly two triangles, once each
// way, one piece, Euler characteristic 2; for eyes over a face's centre, a cube edge and a cube
// corner, far, near and at two metres, on every grid.
TEST(Lod, StitchedSphereIsOneClosedSurface) {
    for (Grid grid : allGrids)
        for (const auto& place : places)
            for (const auto& altitude : altitudes) {
                LodSettings settings = getEarth(grid);
                LodMesh mesh;
                std::string error;
                LodCamera camera =
                    getCameraAbove(settings.shape.relief, place.direction, altitude.altitude);
                ASSERT_TRUE(buildLodMesh(settings, camera, mesh, error)) << error;
                SurfaceReport report =
                    describeSurface(mesh.positions.data(), mesh.positions.size() / 3,
                                    mesh.indices.data(), mesh.indices.size());
                EXPECT_TRUE(report.closedSphere()) << getGridName(grid) << ", " << place.name
                                                   << ", " << altitude.name << ": " << report;
            }
}

// Every edge of a drawn patch meets drawn patches of its own level or one apart, for the same
// eyes: with culling off (the whole sphere drawn, its cells tiling it) and on, looking at the
// horizon, where the frustum's sides cut the tree off and only the restriction keeps the cells
// next to a fine one from staying as coarse as the culled ones beyond.
TEST(Lod, NoEdgeMeetsANeighbourMoreThanOneLevelApart) {
    for (Grid grid : {Grid::equalAngle, Grid::normalized, Grid::equalArea})
        for (bool culling : {false, true})
            for (const auto& place : places)
                for (const auto& altitude : altitudes) {
                    LodSettings settings = getEarth(grid);
                    settings.culling = culling;
                    Lod lod;
                    std::string error;
                    ASSERT_TRUE(lod.setup(settings, error)) << error;
                    LodCamera camera =
                        getCameraAbove(settings.shape.relief, place.direction, altitude.altitude);
                    if (culling)
                        for (int c = 0; c < 3; ++c)
                            camera.forward[c] = camera.forward[c] * 0.1 + camera.up[c];
                    lod.update(camera);
                    const std::vector<Cell>& drawn = lod.getDrawnCells();
                    std::vector<std::array<int, 4>> levels = getNeighbourLevels(drawn);
                    int worst = 0;
                    for (std::size_t p = 0; p < drawn.size(); ++p)
                        for (int k = 0; k < 4; ++k) {
                            // The variant's bit k is set exactly when the neighbour is coarser
                            // (culled cells are not drawn, so with culling only where one is).
                            bool coarser = levels[p][k] >= 0 && levels[p][k] < drawn[p].level;
                            if (levels[p][k] >= 0 || !culling)
                                EXPECT_EQ(bool(lod.getDrawn()[p].variant & (1u << k)), coarser);
                            if (levels[p][k] >= 0)
                                worst = std::max(worst, drawn[p].level - levels[p][k]);
                        }
                    EXPECT_LE(worst, 1) << getGridName(grid) << ", " << place.name << ", "
                                        << altitude.name << (culling ? ", culled" : "");
                    if (culling)
                        continue;
                    // The cells tile the sphere: their areas add up to the cube's six faces.
                    double area = 0;
                    for (const Cell& c : drawn)
                        area += std::ldexp(4.0, -2 * c.level);
                    EXPECT_DOUBLE_EQ(area, 24.0);
                }
}

// Finer towards the eye: the drawn cell under the eye is of the finest drawn level, and the
// levels fall with the distance.
TEST(Lod, CellsAreFinerTowardsTheEye) {
    for (const auto& altitude : altitudes) {
        LodSettings settings = getEarth(Grid::equalAngle);
        settings.culling = false;
        Lod lod;
        std::string error;
        ASSERT_TRUE(lod.setup(settings, error));
        UnitVector below = normalise(1, 0.3, 0.2);
        lod.update(getCameraAbove(settings.shape.relief, below, altitude.altitude));
        int under = -1, far = -1;
        Cell c;
        for (const Cell& drawn : lod.getDrawnCells()) {
            ASSERT_TRUE(findCell(settings.shape.grid, drawn.level, below, c));
            if (c == drawn)
                under = drawn.level;
            ASSERT_TRUE(findCell(settings.shape.grid, drawn.level,
                                 UnitVector{-below.x, -below.y, -below.z}, c));
            if (c == drawn)
                far = drawn.level;
        }
        EXPECT_EQ(under, lod.getStats().finestLevel) << altitude.name;
        // From orbit the whole sphere may be one level.
        if (altitude.altitude < 1e6)
            EXPECT_LT(far, under) << altitude.name;
        else
            EXPECT_LE(far, under) << altitude.name;
    }
}

}  // namespace cubesphere
