// Mesh rebuild times: both builds at every level the Application cycles through, beside the floor
// of the flat level-6 rebuild (what SPACE triggers): allocating and writing its output bytes once.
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

// What SPACE does: level 5 to level 6, so every array is allocated afresh and the first touch of
// its pages is part of the cost (BM_Rebuild reuses the storage of the same level).
void BM_SpaceIntoLevel6(benchmark::State& state) {
    Cubesphere sphere(1.0f, 5, false);
    for (auto _ : state) {
        state.PauseTiming();
        sphere.setSubdivision(5);
        state.ResumeTiming();
        sphere.setSubdivision(6);
        benchmark::DoNotOptimize(sphere.getInterleavedVertices());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SpaceIntoLevel6)->Unit(benchmark::kMicrosecond);

// The flat level-6 output sizes written once per iteration. The arrays are kept between
// iterations so that the figure is the writing alone, not the allocator's page handling.
void BM_FloorFlatLevel6(benchmark::State& state) {
    const Cubesphere sphere(1.0f, 6, false);
    const std::size_t vertexCount = sphere.getVertexCount();
    const std::size_t indexCount = sphere.getIndexCount();
    const std::size_t lineCount = sphere.getLineIndexCount();
    std::vector<float> vertices, normals, texCoords, interleaved;
    std::vector<unsigned int> indices, lineIndices;
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        vertices.assign(3 * vertexCount, value);
        normals.assign(3 * vertexCount, value);
        texCoords.assign(2 * vertexCount, value);
        indices.assign(indexCount, unsigned(value));
        lineIndices.assign(lineCount, unsigned(value));
        interleaved.assign(8 * vertexCount, value);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(normals.data());
        benchmark::DoNotOptimize(texCoords.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(lineIndices.data());
        benchmark::DoNotOptimize(interleaved.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        int64_t(state.iterations()) *
        int64_t(vertexCount * (3 + 3 + 2 + 8) * 4 + (indexCount + lineCount) * 4));
}
BENCHMARK(BM_FloorFlatLevel6)->Unit(benchmark::kMicrosecond);

}  // namespace
