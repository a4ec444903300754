// Mesh rebuild times: both builds at every level the Application cycles through, beside the floors
// of the flat level-6 rebuild (what SPACE triggers): writing its output bytes once, into kept
// storage and into storage allocated afresh.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

#include <cubesphere/Cubesphere.h>

namespace {

void BM_Rebuild(benchmark::State& state) {
    const int level = int(state.range(0));
    const bool smooth = state.range(1) != 0;
    Cubesphere sphere(1.0f, level, smooth);
    for (auto _ : state) {
        sphere.setSubdivision(level);
        benchmark::DoNotOptimize(sphere.getInterleavedVertices());
        benchmark::ClobberMemory();
    }
    state.SetLabel(smooth ? "smooth" : "flat");
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            (int64_t(sphere.getVertexCount()) * (3 + 3 + 2 + 8) * 4 +
                             (int64_t(sphere.getIndexCount()) + sphere.getLineIndexCount()) * 4));
}
BENCHMARK(BM_Rebuild)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->ArgNames({"level", "smooth"})
    ->Unit(benchmark::kMicrosecond);

// What SPACE does into level 6 on the path a user takes: the program's key steps 5 -> 6 -> 0 ->
// 1 -> ... -> 5 -> 6, so levels 0 to 5 are built (untimed) before each timed level-6 build, whose
// arrays are then allocated afresh: the first touch of their pages is part of the cost. The build
// allocates nothing but its arrays, so its speed must not depend on what else the heap holds or
// on the way there; the other two rows show it: "held" keeps a block of a level-6 unit grid's size
// and of its row table (what the build once allocated for itself) across the build, and "from 5"
// goes from level 5 again, the path this row once measured (BM_Rebuild reuses the storage of the
// same level).
void BM_SpaceIntoLevel6(benchmark::State& state) {
    const int path = int(state.range(0));
    Cubesphere sphere(1.0f, 6, false);
    for (auto _ : state) {
        state.PauseTiming();
        for (int level = path == 2 ? 5 : 0; level <= 5; ++level)
            sphere.setSubdivision(level);
        std::vector<float> held;
        if (path == 1)
            held.assign(65 * 65 * 3 + 65, 1.0f);
        state.ResumeTiming();
        sphere.setSubdivision(6);
        benchmark::DoNotOptimize(sphere.getInterleavedVertices());
        benchmark::ClobberMemory();
        state.PauseTiming();
        held = std::vector<float>();
        state.ResumeTiming();
    }
    const char* const labels[] = {"SPACE cycle", "SPACE cycle, a block held", "from 5"};
    state.SetLabel(labels[path]);
}
BENCHMARK(BM_SpaceIntoLevel6)->DenseRange(0, 2)->ArgName("path")->Unit(benchmark::kMicrosecond);

// The arrays of the flat level-6 build, each written whole with one value: what a build cannot do
// faster, for the two floors below.
struct FlatLevel6Floor {
    const Cubesphere sphere{1.0f, 6, false};
    const std::size_t vertexCount = sphere.getVertexCount();
    const std::size_t indexCount = sphere.getIndexCount();
    const std::size_t lineCount = sphere.getLineIndexCount();
    std::vector<float> vertices, normals, texCoords, interleaved;
    std::vector<unsigned int> indices, lineIndices;
    float value = 0.0f;

    void write() {
        value += 1.0f;
        vertices.assign(3 * vertexCount, value);
        normals.assign(3 * vertexCount, value);
        texCoords.assign(2 * vertexCount, value);
        indices.assign(indexCount, unsigned(value));
        lineIndices.assign(lineCount, unsigned(value));
        interleaved.assign(8 * vertexCount, value);
        for (std::vector<float>* array : {&vertices, &normals, &texCoords, &interleaved})
            benchmark::DoNotOptimize(array->data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(lineIndices.data());
        benchmark::ClobberMemory();
    }
    void release() {
        for (std::vector<float>* array : {&vertices, &normals, &texCoords, &interleaved})
            std::vector<float>().swap(*array);
        std::vector<unsigned int>().swap(indices);
        std::vector<unsigned int>().swap(lineIndices);
    }
    int64_t bytes() const {
        return int64_t(vertexCount * (3 + 3 + 2 + 8) * 4 + (indexCount + lineCount) * 4);
    }
};

// The output written once per iteration into arrays kept between iterations, so that the figure
// is the writing alone, not the allocator's page handling.
void BM_FloorFlatLevel6(benchmark::State& state) {
    FlatLevel6Floor floor;
    for (auto _ : state)
        floor.write();
    state.SetBytesProcessed(int64_t(state.iterations()) * floor.bytes());
}
BENCHMARK(BM_FloorFlatLevel6)->Unit(benchmark::kMicrosecond);

// The same bytes written once into storage allocated afresh for each iteration, as the SPACE path
// gets it: the floor of BM_SpaceIntoLevel6, page faults included. The storage is released
// untimed, as the SPACE path releases it in the build of level 0.
void BM_FloorFlatLevel6Fresh(benchmark::State& state) {
    FlatLevel6Floor floor;
    for (auto _ : state) {
        state.PauseTiming();
        floor.release();
        state.ResumeTiming();
        floor.write();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * floor.bytes());
}
BENCHMARK(BM_FloorFlatLevel6Fresh)->Unit(benchmark::kMicrosecond);

}  // namespace
