// One point of each grid, forward (mapFacePoint: face coordinates to the sphere) and back
// (unmapFacePoint: a point of the face to its coordinates; findCell: a direction to its cell in
// the level-6 mesh). Each iteration runs over the same 1024 points spread over the face, so the
// figure is the time of one point among many, not of one point the branch predictor has learnt.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include <cubesphere/Cell.h>
#include <cubesphere/Grid.h>

namespace cubesphere {

namespace {

constexpr int pointsPerRow = 32;

// The counter "point": seconds per point, the iteration's time over its points.
void setTimePerPoint(benchmark::State& state, std::size_t points) {
    state.counters["point"] =
        benchmark::Counter(double(points), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

Grid getGrid(const benchmark::State& state) {
    return allGrids[state.range(0)];
}

// Face coordinates off the grid's own lines and diagonals, from corner to corner.
std::vector<FaceCoordinates> getCoordinates() {
    std::vector<FaceCoordinates> coordinates;
    for (int i = 0; i < pointsPerRow; ++i) {
        for (int j = 0; j < pointsPerRow; ++j) {
            coordinates.push_back({-0.999 + 1.998 * (j + 0.37) / pointsPerRow,
                                   -0.999 + 1.998 * (i + 0.61) / pointsPerRow});
        }
    }
    return coordinates;
}

std::vector<UnitVector> getPoints(Grid grid) {
    std::vector<UnitVector> points;
    for (const FaceCoordinates& c : getCoordinates()) {
        points.push_back(mapFacePoint(grid, c.s, c.t));
    }
    return points;
}

void BM_MapFacePoint(benchmark::State& state) {
    const Grid grid = getGrid(state);
    const std::vector<FaceCoordinates> coordinates = getCoordinates();
    for (auto _ : state) {
        for (const FaceCoordinates& c : coordinates) {
            benchmark::DoNotOptimize(mapFacePoint(grid, c.s, c.t));
        }
    }
    state.SetLabel(getGridName(grid));
    setTimePerPoint(state, coordinates.size());
}

void BM_UnmapFacePoint(benchmark::State& state) {
    const Grid grid = getGrid(state);
    const std::vector<UnitVector> points = getPoints(grid);
    for (auto _ : state) {
        for (const UnitVector& p : points) {
            benchmark::DoNotOptimize(unmapFacePoint(grid, p));
        }
    }
    state.SetLabel(getGridName(grid));
    setTimePerPoint(state, points.size());
}

void BM_FindCell(benchmark::State& state) {
    const Grid grid = getGrid(state);
    const std::vector<UnitVector> points = getPoints(grid);
    Cell cell{};
    for (auto _ : state) {
        for (const UnitVector& p : points) {
            benchmark::DoNotOptimize(findCell(grid, 6, p, cell));
        }
    }
    state.SetLabel(getGridName(grid));
    setTimePerPoint(state, points.size());
}

constexpr int gridCount = int(sizeof(allGrids) / sizeof(allGrids[0]));

BENCHMARK(BM_MapFacePoint)
    ->DenseRange(0, gridCount - 1)
    ->ArgName("grid")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnmapFacePoint)
    ->DenseRange(0, gridCount - 1)
    ->ArgName("grid")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindCell)
    ->DenseRange(0, gridCount - 1)
    ->ArgName("grid")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace cubesphere
