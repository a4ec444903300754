// BMP reading: Image::Bmp::read of 24-bit pictures the size of our textures and larger, beside
// stb_image's loader on the same files and the floor: one plain read of the file into a buffer
// and one copy of its pixel bytes. The files are written at start into a temporary folder with
// Image::Bmp::save (bottom row first, as most BMP files are) and removed at exit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Bmp.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

class Pictures {
public:
    Pictures() {
        folder = std::filesystem::temp_directory_path() /
                 ("cubesphere-bmp-bench-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        for (int side : {512, 2048}) {
            std::vector<unsigned char> pixels(std::size_t(side) * side * 3);
            std::uint32_t x = 12345;
            for (unsigned char& p : pixels)
                p = static_cast<unsigned char>((x = x * 1664525 + 1013904223) >> 24);
            Image::Bmp().save(path(side).c_str(), side, side, 3, pixels.data());
        }
    }
    ~Pictures() { std::filesystem::remove_all(folder); }
    std::string path(int side) const {
        return (folder / ("rgb24-" + std::to_string(side) + ".bmp")).string();
    }

private:
    std::filesystem::path folder;
};

const Pictures& pictures() {
    static const Pictures instance;
    return instance;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * state.range(0) * 3);
}

void BM_BmpRead(benchmark::State& state) {
    const std::string path = pictures().path(int(state.range(0)));
    for (auto _ : state) {
        Image::Bmp bmp;
        if (!bmp.read(path.c_str()))
            state.SkipWithError(bmp.getError());
        benchmark::DoNotOptimize(bmp.getDataRGB());
    }
    setBytes(state);
}
BENCHMARK(BM_BmpRead)->ArgName("side")->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

void BM_StbImageLoad(benchmark::State& state) {
    const std::string path = pictures().path(int(state.range(0)));
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &width, &height, &channels, 0);
        if (!pixels)
            state.SkipWithError(stbi_failure_reason());
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
    setBytes(state);
}
BENCHMARK(BM_StbImageLoad)->ArgName("side")->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

// What no reader can beat: the file read into a buffer with one call, its pixel bytes copied once.
void BM_FloorReadAndCopy(benchmark::State& state) {
    const std::string path = pictures().path(int(state.range(0)));
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        std::vector<unsigned char> bytes(std::size_t(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            state.SkipWithError("short read");
        std::fclose(file);
        std::vector<unsigned char> pixels(bytes.begin() + 54, bytes.end());
        benchmark::DoNotOptimize(pixels.data());
    }
    setBytes(state);
}
BENCHMARK(BM_FloorReadAndCopy)->ArgName("side")->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond);

}  // namespace
