// Level of detail: the stitched sphere of a view is one closed surface on every grid, from orbit
// to two metres; the tree is restricted; the selection follows the eye, culls only what cannot be
// seen, and from one update to the next rebuilds only what changed.
#include <cubesphere/Lod.h>

#include <gtest/gtest.h>

#include <algorithm>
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
// every patch computing a point from the same doubles, not on how many octaves it sums, and two
// build the patches eight times as fast (the Debug build's library is unoptimised).
LodSettings getEarth(Grid grid) {
    LodSettings settings;
    settings.shape.radius = 1;
    settings.shape.grid = grid;
    settings.shape.relief.octaves = 2;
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
                // Whether the patches meet does not depend on how many there are: a 4-pixel
                // bound draws a sixteenth of them, at every level from the eye outwards still.
                camera.pixelError = 4;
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
// horizon. (Here the errors alone already keep the levels close; the budget's test below is the
// one that needs the restriction.)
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
                            if (levels[p][k] >= 0 || !culling) {
                                EXPECT_EQ(bool(lod.getDrawn()[p].variant & (1u << k)), coarser);
                            }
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

namespace cubesphere {

namespace {

// The slots' bookkeeping after an update: drawn slots distinct, each holding its drawn cell's
// patch; the slots built are drawn; a slot given back is not drawn unless built again.
void expectSlotsConsistent(const Lod& lod) {
    std::set<unsigned int> drawnSlots, builtSlots(lod.getBuilt().begin(), lod.getBuilt().end());
    for (std::size_t p = 0; p < lod.getDrawn().size(); ++p) {
        unsigned int slot = lod.getDrawn()[p].slot;
        ASSERT_LT(slot, lod.getSlotCount());
        EXPECT_TRUE(drawnSlots.insert(slot).second) << "slot " << slot << " drawn twice";
        EXPECT_EQ(lod.getPatch(slot).cell, lod.getDrawnCells()[p]);
    }
    for (unsigned int slot : builtSlots)
        EXPECT_TRUE(drawnSlots.count(slot)) << "slot " << slot << " built but not drawn";
    for (unsigned int slot : lod.getReleased())
        EXPECT_TRUE(!drawnSlots.count(slot) || builtSlots.count(slot)) << "slot " << slot;
}

}  // namespace

// An update keeps the patches that stay and builds only the new ones; the same camera twice
// builds nothing.
TEST(Lod, UpdatesBuildOnlyWhatChanged) {
    LodSettings settings = getEarth(Grid::equalAngle);
    Lod lod;
    std::string error;
    ASSERT_TRUE(lod.setup(settings, error));
    LodCamera camera = getCameraAbove(settings.shape.relief, normalise(1, 0.2, 0.1), 6e5);
    lod.update(camera);
    expectSlotsConsistent(lod);
    EXPECT_EQ(lod.getBuilt().size(), lod.getDrawn().size());
    EXPECT_TRUE(lod.getReleased().empty());
    std::vector<Cell> before = lod.getDrawnCells();
    lod.update(camera);
    expectSlotsConsistent(lod);
    EXPECT_TRUE(lod.getBuilt().empty());
    EXPECT_TRUE(lod.getReleased().empty());
    EXPECT_EQ(lod.getDrawnCells(), before);
    // Down to 2 m and back up: patches come and go, the bookkeeping holds at every step.
    for (double altitude : {1e5, 1e4, 100.0, 2.0, 1e3, 1e6}) {
        std::set<std::uint64_t> kept;
        for (const Cell& c : lod.getDrawnCells())
            kept.insert(getCellKey(c));
        lod.update(getCameraAbove(settings.shape.relief, normalise(1, 0.2, 0.1), altitude));
        expectSlotsConsistent(lod);
        unsigned int stayed = 0;
        for (const Cell& c : lod.getDrawnCells())
            stayed += kept.count(getCellKey(c));
        // Cells drawn before keep their patches; a cell culled last time may still hold one.
        EXPECT_LE(lod.getBuilt().size(), lod.getDrawn().size() - stayed) << altitude;
        EXPECT_GT(lod.getBuilt().size(), 0u) << altitude;
    }
}

// Hysteresis: an eye that moves up and down across an altitude where a cell merges (found by
// halving the interval between 10 and 20 km with fresh selections) rebuilds patches at every
// move without it (a merge ratio of 1) and at none with it, once the first move is made.
TEST(Lod, HysteresisKeepsSmallMovesFromFlickering) {
    LodSettings settings = getEarth(Grid::equalAngle);
    settings.culling = false;
    // The plain sphere, so that the errors below the eye follow its altitude alone.
    settings.shape.relief.enabled = false;
    UnitVector below = normalise(1, 0.2, 0.1);
    auto drawnAt = [&](double altitude) {
        Lod lod;
        std::string error;
        lod.setup(settings, error);
        lod.update(getCameraAbove(settings.shape.relief, below, altitude));
        return lod.getDrawnCells();
    };
    double low = 1e4, high = 2e4;
    std::vector<Cell> lowCells = drawnAt(low);
    ASSERT_NE(lowCells, drawnAt(high));
    while (high - low > 1) {
        double middle = (low + high) / 2;
        (drawnAt(middle) == lowCells ? low : high) = middle;
    }
    // clang-format off
    const struct { double mergeRatio; unsigned int changes; } cases[] = {
        {0.75, 0},
        {1.0,  10},
    };
    // clang-format on
    for (const auto& c : cases) {
        settings.mergeRatio = c.mergeRatio;
        Lod lod;
        std::string error;
        ASSERT_TRUE(lod.setup(settings, error));
        lod.update(getCameraAbove(settings.shape.relief, below, low));
        unsigned int changes = 0;
        for (int move = 0; move < 10; ++move) {
            lod.update(getCameraAbove(settings.shape.relief, below, move % 2 ? low : high));
            changes += !lod.getBuilt().empty() || !lod.getReleased().empty();
        }
        EXPECT_EQ(changes, c.changes) << c.mergeRatio;
    }
}

// Culling leaves out only what cannot be seen: every ray through the screen that meets the
// sphere (the plain sphere here, so the first hit is known) meets it in a drawn cell; and it
// does leave out most of the sphere from near the ground.
TEST(Lod, CullingKeepsEveryVisiblePoint) {
    for (const auto& place : places)
        for (const auto& altitude : altitudes) {
            LodSettings settings = getEarth(Grid::equalAngle);
            settings.shape.relief.enabled = false;
            Lod lod;
            std::string error;
            ASSERT_TRUE(lod.setup(settings, error));
            LodCamera camera =
                getCameraAbove(settings.shape.relief, place.direction, altitude.altitude);
            // Tilted towards the horizon by 40 degrees, so that the frustum's sides and the
            // horizon both cut.
            double upLength = std::sqrt(camera.up[0] * camera.up[0] + camera.up[1] * camera.up[1] +
                                        camera.up[2] * camera.up[2]);
            for (int c = 0; c < 3; ++c)
                camera.forward[c] = -place.direction.x * (c == 0) - place.direction.y * (c == 1) -
                                    place.direction.z * (c == 2) + 0.84 * camera.up[c] / upLength;
            lod.update(camera);
            std::set<std::uint64_t> drawn;
            for (const Cell& c : lod.getDrawnCells())
                drawn.insert(getCellKey(c));
            double f[3], u[3], r[3];
            double fl = std::sqrt(camera.forward[0] * camera.forward[0] +
                                  camera.forward[1] * camera.forward[1] +
                                  camera.forward[2] * camera.forward[2]);
            for (int c = 0; c < 3; ++c)
                f[c] = camera.forward[c] / fl;
            double along = f[0] * camera.up[0] + f[1] * camera.up[1] + f[2] * camera.up[2];
            for (int c = 0; c < 3; ++c)
                u[c] = camera.up[c] - along * f[c];
            double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
            for (double& c : u)
                c /= ul;
            r[0] = f[1] * u[2] - f[2] * u[1];
            r[1] = f[2] * u[0] - f[0] * u[2];
            r[2] = f[0] * u[1] - f[1] * u[0];
            double ty = std::tan(camera.verticalFov / 2), tx = ty * 1920 / 1080;
            int hits = 0;
            for (int i = 0; i <= 18; ++i)
                for (int j = 0; j <= 32; ++j) {
                    double x = tx * (2.0 * j / 32 - 1), y = ty * (2.0 * i / 18 - 1);
                    double ray[3];
                    for (int c = 0; c < 3; ++c)
                        ray[c] = f[c] + x * r[c] + y * u[c];
                    // |eye + k ray| = 1, the nearer root.
                    double a = 0, b = 0, e2 = 0;
                    for (int c = 0; c < 3; ++c) {
                        a += ray[c] * ray[c];
                        b += 2 * ray[c] * camera.eye[c];
                        e2 += camera.eye[c] * camera.eye[c];
                    }
                    double disc = b * b - 4 * a * (e2 - 1);
                    double k = disc < 0 ? -1 : (-b - std::sqrt(disc)) / (2 * a);
                    if (k <= 0)
                        continue;
                    UnitVector hit{camera.eye[0] + k * ray[0], camera.eye[1] + k * ray[1],
                                   camera.eye[2] + k * ray[2]};
                    bool found = false;
                    for (int level = lod.getStats().finestLevel; level >= 0 && !found; --level) {
                        Cell c;
                        ASSERT_TRUE(findCell(settings.shape.grid, level, hit, c));
                        found = drawn.count(getCellKey(c)) > 0;
                    }
                    ++hits;
                    EXPECT_TRUE(found)
                        << place.name << ", " << altitude.name << ": ray " << i << ", " << j;
                }
            // From orbit the tilted view may miss the planet; below, it sees ground.
            if (altitude.altitude < 1e6) {
                EXPECT_GT(hits, 0) << place.name << ", " << altitude.name;
            }
            // And it leaves out most of what the whole sphere would draw.
            settings.culling = false;
            Lod whole;
            ASSERT_TRUE(whole.setup(settings, error));
            whole.update(camera);
            EXPECT_LT(2 * lod.getStats().drawn, whole.getStats().drawn)
                << place.name << ", " << altitude.name;
        }
}

// A budget of new splits spreads the tree over several updates, each building a few patches,
// restricted at every update, and ends with the tree an unlimited update makes at once.
TEST(Lod, NewSplitsBudgetConvergesToTheWholeTree) {
    LodSettings settings = getEarth(Grid::equalAngle);
    LodCamera camera = getCameraAbove(settings.shape.relief, normalise(-1, 1, -1), 100);
    Lod whole;
    std::string error;
    ASSERT_TRUE(whole.setup(settings, error));
    whole.update(camera);
    settings.maxNewSplits = 1;
    Lod budgeted;
    ASSERT_TRUE(budgeted.setup(settings, error));
    unsigned int mostBuilt = 0, lastChange = 0;
    std::vector<Cell> before;
    for (unsigned int update = 0; update < 300; ++update) {
        budgeted.update(camera);
        expectSlotsConsistent(budgeted);
        // The most urgent cells split first, a level an update, far ahead of their neighbours:
        // only the restriction keeps the levels one apart on the way.
        const std::vector<Cell>& drawn = budgeted.getDrawnCells();
        std::vector<std::array<int, 4>> levels = getNeighbourLevels(drawn);
        for (std::size_t p = 0; p < drawn.size(); ++p)
            for (int level : levels[p])
                if (level >= 0) {
                    ASSERT_LE(drawn[p].level - level, 1) << "update " << update;
                }
        if (update > 0)
            mostBuilt = std::max(mostBuilt, unsigned(budgeted.getBuilt().size()));
        if (budgeted.getDrawnCells() != before)
            lastChange = update;
        before = budgeted.getDrawnCells();
    }
    EXPECT_EQ(budgeted.getDrawnCells(), whole.getDrawnCells());
    // Many updates to get there, not all of them.
    EXPECT_GT(lastChange, 10u);
    EXPECT_LT(lastChange, 250u);
    // Four children a split, and the few that the restriction adds next to them.
    EXPECT_LE(mostBuilt, 16u);
}

// Building ahead in spare updates changes nothing that is drawn (the same cells, variants and
// patches to the bit as without it) and keeps the bookkeeping: a patch built ahead is listed in
// getBuilt when it is first drawn, never before. A tilt from looking down to the horizon then
// finds most of what comes into view built.
TEST(Lod, BuildingAheadSparesATilt) {
    LodSettings settings = getEarth(Grid::equalAngle);
    settings.maxNewSplits = 1;
    LodSettings aheadSettings = settings;
    aheadSettings.aheadBuilds = 8;
    Lod plain, ahead;
    std::string error;
    ASSERT_TRUE(plain.setup(settings, error));
    ASSERT_TRUE(ahead.setup(aheadSettings, error));
    UnitVector d = normalise(-1, 1, -1);
    double tangent[3] = {0, std::sqrt(0.5), std::sqrt(0.5)};  // along the ground: d . it = 0
    auto tilted = [&](double pitch) {
        LodCamera camera = getCameraAbove(settings.shape.relief, d, 1000);
        double down[3] = {-d.x, -d.y, -d.z};
        for (int c = 0; c < 3; ++c) {
            camera.forward[c] = std::sin(pitch) * down[c] + std::cos(pitch) * tangent[c];
            camera.up[c] = std::sin(pitch) * tangent[c] - std::cos(pitch) * down[c];
        }
        return camera;
    };
    unsigned int plainBuilt = 0, aheadBuilt = 0;
    for (int update = 0; update < 200; ++update) {
        // Looking down until the trees settle, then up to 10 degrees below the horizon.
        double degrees = update < 100 ? 90 : 90 - 0.8 * (update - 100);
        LodCamera camera = tilted(degrees * 3.14159265358979 / 180);
        plain.update(camera);
        ahead.update(camera);
        expectSlotsConsistent(ahead);
        ASSERT_EQ(ahead.getDrawnCells(), plain.getDrawnCells()) << "update " << update;
        for (std::size_t p = 0; p < plain.getDrawn().size(); ++p) {
            EXPECT_EQ(ahead.getDrawn()[p].variant, plain.getDrawn()[p].variant);
            EXPECT_EQ(ahead.getPatch(ahead.getDrawn()[p].slot).offsets,
                      plain.getPatch(plain.getDrawn()[p].slot).offsets);
        }
        LodStats stats = ahead.getStats();
        ASSERT_LE(stats.builtAhead, stats.built);
        // Ahead only where the drawn ones leave room.
        EXPECT_LE(stats.built, std::max(8u, stats.built - stats.builtAhead)) << "update " << update;
        if (update >= 100) {
            plainBuilt += plain.getStats().built;
            aheadBuilt += stats.built - stats.builtAhead;
        }
    }
    EXPECT_GT(plainBuilt, 20u);
    EXPECT_LT(aheadBuilt, plainBuilt / 2) << "have " << aheadBuilt << " of " << plainBuilt;
}

}  // namespace cubesphere

namespace cubesphere {

TEST(Lod, RefusesSettingsOutOfRange) {
    // clang-format off
    const struct { const char* name; unsigned int quads; int maxLevel; double mergeRatio; double radius; std::string message; } cases[] = {
        {"1 x 1 patches",   1,  24, 0.75, 1,   "level of detail needs patches of at least 2 x 2 quads to stitch them"},
        {"3 quads",         3,  24, 0.75, 1,   "a patch's quad count must be a power of two from 1 to 64"},
        {"level past 30",   16, 27, 0.75, 1,   "the finest level must be 0 to 26 with patches of 16 quads"},
        {"negative level",  16, -1, 0.75, 1,   "the finest level must be 0 to 26 with patches of 16 quads"},
        {"merge ratio 2",   16, 24, 2,    1,   "the merge ratio must be 0 to 1"},
        {"merge ratio NaN", 16, 24, NAN,  1,   "the merge ratio must be 0 to 1"},
        {"zero radius",     16, 24, 0.75, 0,   "the radius must be a positive finite number"},
    };
    // clang-format on
    for (const auto& c : cases) {
        LodSettings settings;
        settings.shape.quads = c.quads;
        settings.maxLevel = c.maxLevel;
        settings.mergeRatio = c.mergeRatio;
        settings.shape.radius = c.radius;
        Lod lod;
        std::string error;
        EXPECT_FALSE(lod.setup(settings, error)) << c.name;
        EXPECT_EQ(error, c.message) << c.name;
        lod.update(LodCamera());
        EXPECT_TRUE(lod.getDrawn().empty()) << c.name;
    }
}

// A camera that makes no sense splits nothing and culls nothing: the six faces, whole.
TEST(Lod, BadCamerasDrawTheSixFaces) {
    // clang-format off
    const struct { const char* name; double eye[3]; double forward[3]; int height; } cases[] = {
        {"NaN eye",          {NAN, 0, 3},      {0, 0, -1}, 1080},
        {"infinite eye",     {INFINITY, 0, 0}, {0, 0, -1}, 1080},
        {"no view direction", {0, 0, 3},       {0, 0, 0},  0},
    };
    // clang-format on
    for (const auto& c : cases) {
        Lod lod;
        std::string error;
        ASSERT_TRUE(lod.setup(LodSettings(), error));
        LodCamera camera;
        for (int k = 0; k < 3; ++k) {
            camera.eye[k] = c.eye[k];
            camera.forward[k] = c.forward[k];
        }
        camera.viewportHeight = c.height;
        lod.update(camera);
        EXPECT_EQ(lod.getStats().drawn, 6u) << c.name;
        EXPECT_EQ(lod.getStats().finestLevel, 0) << c.name;
    }
}

}  // namespace cubesphere
