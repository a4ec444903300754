// Level of detail on an Earth-size planet with its relief, at 1920 x 1080 and a 1-pixel bound:
// a scripted flight from 40,000 km down to 2 m over a cube corner (triangles drawn and the
// update's time per frame, patch builds included), one patch built, and the precision of the
// drawn vertices at 2 m, camera-relative in float against the same vertices in double.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include <cubesphere/Lod.h>

namespace cubesphere {

namespace {

constexpr double earth = 6.371e6;
constexpr double pi = 3.14159265358979323846;
constexpr int flightFrames = 600;  // ten seconds at 60 frames a second

LodSettings getEarth() {
    LodSettings settings;
    settings.shape.radius = earth;
    return settings;
}

// Frame f of the flight: the altitude falls evenly in its logarithm from 40,000 km to 2 m over
// the cube corner (1, 1, 1), looking straight down from orbit and, from 1,000 km down, tilting
// up to 20 degrees below the horizon, so that the last frames see the ground to the horizon.
LodCamera getFlightCamera(const LodSettings& settings, int f) {
    double fraction = double(f) / (flightFrames - 1);
    double altitude = 4e7 * std::pow(2 / 4e7, fraction);
    double k = 1 / std::sqrt(3.0);
    UnitVector d{k, k, k};
    double height = getReliefHeight(settings.shape.relief, d) * earth;
    double tilt = std::log(1e6 / std::max(altitude, 2.0)) / std::log(1e6 / 2.0);
    double pitch = (90 - 70 * std::clamp(tilt, 0.0, 1.0)) * pi / 180;
    // A heading along the ground, towards +X's side of the corner.
    double tangent[3] = {2 / std::sqrt(6.0), -1 / std::sqrt(6.0), -1 / std::sqrt(6.0)};
    double up[3] = {d.x, d.y, d.z};
    LodCamera camera;
    for (int c = 0; c < 3; ++c) {
        camera.eye[c] = up[c] * (earth + height + altitude);
        camera.forward[c] = std::cos(pitch) * tangent[c] - std::sin(pitch) * up[c];
        camera.up[c] = std::sin(pitch) * tangent[c] + std::cos(pitch) * up[c];
    }
    return camera;
}

// One flight an iteration, with no limit to the new splits of an update or with one or two, and
// with or without building ahead the leaves beside the view in the spare updates:
// counters for the most triangles of a frame, the mean and the longest update, the frames over
// 2 ms and the patches built.
void BM_LodFlight(benchmark::State& state) {
    LodSettings settings = getEarth();
    settings.shape.quads = unsigned(state.range(0));
    settings.maxNewSplits = unsigned(state.range(1));
    settings.aheadBuilds = unsigned(state.range(2));
    double longest = 0, total = 0;
    unsigned long mostTriangles = 0, built = 0, over = 0, frames = 0;
    for (auto _ : state) {
        Lod lod;
        std::string error;
        if (!lod.setup(settings, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (int f = 0; f < flightFrames; ++f) {
            LodCamera camera = getFlightCamera(settings, f);
            auto start = std::chrono::steady_clock::now();
            lod.update(camera);
            double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            // The first frame builds the orbit's view from nothing, as a start-up does.
            if (f > 0) {
                longest = std::max(longest, seconds);
                total += seconds;
                over += seconds > 2e-3;
                ++frames;
            }
            mostTriangles = std::max(mostTriangles, lod.getStats().triangles);
            built += lod.getStats().built;
        }
    }
    state.counters["max_triangles"] = double(mostTriangles);
    state.counters["mean_update_ms"] = 1e3 * total / double(frames);
    state.counters["max_update_ms"] = 1e3 * longest;
    state.counters["frames_over_2ms"] = double(over) / double(state.iterations());
    state.counters["built_per_flight"] = double(built) / double(state.iterations());
}
BENCHMARK(BM_LodFlight)
    ->ArgNames({"quads", "new_splits", "ahead"})
    ->Args({16, 0, 0})
    ->Args({16, 1, 0})
    ->Args({16, 1, 4})
    ->Args({16, 2, 0})
    ->Args({32, 0, 0})
    ->Unit(benchmark::kMillisecond);

// An update with nothing to build: the selection alone, from the flight's last frame.
void BM_LodUpdateStill(benchmark::State& state) {
    LodSettings settings = getEarth();
    Lod lod;
    std::string error;
    lod.setup(settings, error);
    LodCamera camera = getFlightCamera(settings, flightFrames - 1);
    lod.update(camera);
    for (auto _ : state) {
        lod.update(camera);
        benchmark::DoNotOptimize(lod.getDrawn().data());
    }
    state.counters["patches"] = lod.getStats().drawn;
    state.counters["triangles"] = double(lod.getStats().triangles);
}
BENCHMARK(BM_LodUpdateStill)->Unit(benchmark::kMicrosecond);

// One 16 x 16 patch of a level-20 cell, with the relief (17 octaves) and without.
void BM_BuildPatch(benchmark::State& state) {
    PatchShape shape;
    shape.radius = earth;
    shape.relief.enabled = state.range(0) != 0;
    Patch patch;
    unsigned int column = 0;
    for (auto _ : state) {
        buildPatch(shape, Cell{0, 20, 400000, column++ % 1000000}, patch);
        benchmark::DoNotOptimize(patch.offsets.data());
    }
}
BENCHMARK(BM_BuildPatch)->ArgName("relief")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The drawn vertices at the flight's last frame (2 m over the corner, looking to the horizon) as
// a viewer draws them, float(centre - eye) + offset in float, against getPatchPoint - eye in
// double: the largest error of any drawn vertex, and of those within 1 km of the eye.
void BM_LodPrecisionAt2m(benchmark::State& state) {
    LodSettings settings = getEarth();
    Lod lod;
    std::string error;
    lod.setup(settings, error);
    LodCamera camera = getFlightCamera(settings, flightFrames - 1);
    lod.update(camera);
    double worst = 0, worstNear = 0, worstRelative = 0;
    for (auto _ : state) {
        worst = worstNear = worstRelative = 0;
        unsigned int row = settings.shape.quads + 1;
        for (const DrawnPatch& drawn : lod.getDrawn()) {
            const Patch& patch = lod.getPatch(drawn.slot);
            float relative[3];
            for (int c = 0; c < 3; ++c)
                relative[c] = float(patch.centre[c] - camera.eye[c]);
            for (unsigned int v = 0; v < row * row; ++v) {
                UnitVector exact = getPatchPoint(settings.shape, patch.cell, v / row, v % row);
                double e[3] = {exact.x - camera.eye[0], exact.y - camera.eye[1],
                               exact.z - camera.eye[2]};
                double error2 = 0;
                for (int c = 0; c < 3; ++c) {
                    float drawnValue = relative[c] + patch.offsets[3 * v + c];
                    error2 += (double(drawnValue) - e[c]) * (double(drawnValue) - e[c]);
                }
                double distance = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                double err = std::sqrt(error2);
                worst = std::max(worst, err);
                if (distance < 1000)
                    worstNear = std::max(worstNear, err);
                worstRelative = std::max(worstRelative, err / distance);
            }
        }
        benchmark::DoNotOptimize(worst);
    }
    state.counters["max_error_mm"] = worst * 1e3;
    state.counters["max_error_within_1km_mm"] = worstNear * 1e3;
    state.counters["max_error_px"] =
        worstRelative * camera.viewportHeight / (2 * std::tan(camera.verticalFov / 2));
    state.counters["patches"] = lod.getStats().drawn;
}
BENCHMARK(BM_LodPrecisionAt2m)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

}  // namespace cubesphere
