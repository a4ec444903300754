// The cell of a direction, ours in every grid beside S2 (S2CellId from an S2Point, then its
// parent at the level) and HEALPix (vec2pix_nest), on the same 1e6 uniformly random unit
// directions, at levels 10 and 30. HEALPix's finest resolution is nside 2^29, which stands in for
// level 30 (its 12 4^29 pixels are as many as our 6 4^30 cells). S2 and HEALPix are optional:
// without them (CUBESPHERE_HAVE_S2, CUBESPHERE_HAVE_HEALPIX unset by bench/CMakeLists.txt) their
// rows are left out and the table says so.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include <cubesphere/Cell.h>
#include <cubesphere/Grid.h>

#ifdef CUBESPHERE_HAVE_S2
#include <s2/s2cell_id.h>
#include <s2/s2point.h>
#endif
#ifdef CUBESPHERE_HAVE_HEALPIX
#include <chealpix.h>
#endif

namespace cubesphere {

namespace {

constexpr std::size_t directionCount = 1000000;

// Uniform on the sphere, from a fixed seed: the same directions for every row.
const std::vector<UnitVector>& getDirections() {
    static const std::vector<UnitVector> directions = [] {
        std::mt19937_64 random(2027);
        std::normal_distribution<double> normal;
        std::vector<UnitVector> all;
        all.reserve(directionCount);
        while (all.size() < directionCount) {
            const double x = normal(random), y = normal(random), z = normal(random);
            const double length = std::sqrt(x * x + y * y + z * z);
            if (length > 1e-6) {
                all.push_back({x / length, y / length, z / length});
            }
        }
        return all;
    }();
    return directions;
}

void setTimePerDirection(benchmark::State& state) {
    state.counters["direction"] =
        benchmark::Counter(double(directionCount), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

// The cells' keys are summed, so that no call can be left out.
void BM_CellOfDirection(benchmark::State& state) {
    const Grid grid = allGrids[state.range(0)];
    const int level = int(state.range(1));
    const std::vector<UnitVector>& directions = getDirections();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const UnitVector& d : directions) {
            Cell cell{0, 0, 0, 0};
            findCell(grid, level, d, cell);
            sum += cell.row + cell.column + std::uint64_t(cell.face);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(getGridName(grid));
    setTimePerDirection(state);
}

void BM_S2CellId(benchmark::State& state) {
#ifdef CUBESPHERE_HAVE_S2
    const int level = int(state.range(0));
    const std::vector<UnitVector>& directions = getDirections();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const UnitVector& d : directions) {
            sum += S2CellId(S2Point(d.x, d.y, d.z)).parent(level).id();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("S2");
    setTimePerDirection(state);
#else
    state.SkipWithError("S2 (libs2-dev) was not found when the benchmarks were configured");
#endif
}

void BM_HealpixNest(benchmark::State& state) {
#ifdef CUBESPHERE_HAVE_HEALPIX
    const int level = int(state.range(0));
    const std::int64_t nside = std::int64_t(1) << (level < 30 ? level : 29);
    const std::vector<UnitVector>& directions = getDirections();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const UnitVector& d : directions) {
            const double v[3] = {d.x, d.y, d.z};
            std::int64_t pixel = 0;
            vec2pix_nest64(nside, v, &pixel);
            sum += std::uint64_t(pixel);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(level < 30 ? "HEALPix" : "HEALPix, nside 2^29");
    setTimePerDirection(state);
#else
    state.SkipWithError(
        "HEALPix (libchealpix-dev) was not found when the benchmarks were configured");
#endif
}

constexpr int gridCount = int(sizeof(allGrids) / sizeof(allGrids[0]));

BENCHMARK(BM_CellOfDirection)
    ->ArgsProduct({benchmark::CreateDenseRange(0, gridCount - 1, 1), {10, 30}})
    ->ArgNames({"grid", "level"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_S2CellId)->Arg(10)->Arg(30)->ArgName("level")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HealpixNest)->Arg(10)->Arg(30)->ArgName("level")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace cubesphere
