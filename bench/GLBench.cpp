// The program's GL costs on a real OpenGL 3.3 core context (under Xvfb, Mesa's llvmpipe): the
// start-up to the first frame, the font load, the SPACE path into level 6 and one frame per
// level. Every timing ends with glFinish, so the GPU's share (here the CPU rasteriser's) is in
// it, and is wall-clock time: llvmpipe draws on threads of its own while this one waits.
//
// All but the start-up share one program, started once by the program's own startUp on a hidden
// window and kept until the process ends. The start-up is timed in fresh child processes forked
// before that program exists, because a start-up happens once per process: a second one in the
// same process would find the text renderer's GL names of the first context (built once per
// object) and the driver already loaded.
#include <glad/gl.h>
// glad's header comes first: it provides the GL declarations that GLFW would otherwise include.
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Application.h"
#include "CoutCapture.h"
#include "GLBench.h"
#include "fontCourier20.h"

namespace {

// Runs work(result) in a forked child and copies `result` back through a pipe. The child ends
// with _exit: it flushes none of the output buffers it inherited and destroys none of the
// globals. False when the work failed or the child died.
template <typename Result, typename Work>
bool runInChild(Result& result, Work work) {
    static_assert(std::is_trivially_copyable<Result>::value, "sent as bytes");
    std::cout.flush();
    std::fflush(nullptr);
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (child == 0) {
        close(ends[0]);
        Result own{};
        const bool done = work(own);
        const bool sent = done && write(ends[1], &own, sizeof own) == ssize_t(sizeof own);
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    Result received{};
    std::size_t got = 0;
    while (got < sizeof received) {
        const ssize_t n =
            read(ends[0], reinterpret_cast<char*>(&received) + got, sizeof received - got);
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != sizeof received || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    result = received;
    return true;
}

const char notStarted[] = "the program did not start (no X display? run scripts/bench.sh)";

// The program's startUp with its window hidden: a hint given after glfwInit lasts until the next
// window is made, and startUp's own glfwInit then does nothing.
bool startUpHidden() {
    glfwInit();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    char name[] = "cubesphere_bench";
    char* argv[] = {name, nullptr};
    return startUp(1, argv);
}

// The textures are read from the working directory, as the program reads them.
bool enterDataFolder(benchmark::State& state) {
    if (chdir(CUBESPHERE_DATA_DIR) == 0)
        return true;
    state.SkipWithError("cannot enter the data folder " CUBESPHERE_DATA_DIR);
    return false;
}

// The shared program, after start-up and one frame (llvmpipe builds a shader's machine code at
// its first draw). Swap interval 0: waiting for vertical sync would hide the cost of a frame.
bool openProgram(benchmark::State& state) {
    static bool failed = false;
    if (window)
        return true;
    if (failed) {
        state.SkipWithError(notStarted);
        return false;
    }
    if (!enterDataFolder(state))
        return false;
    CoutCapture capture;
    if (!startUpHidden()) {
        failed = true;
        std::cerr << capture.text();
        state.SkipWithError(notStarted);
        return false;
    }
    glfwSwapInterval(0);
    frame();
    glFinish();
    return true;
}

// Back to the start-up level, for the benchmarks that come after.
void restoreStartUpLevel() {
    sphere.setSubdivision(subdivision);
    initVBO();
}

struct Seconds {
    double value;
};

// From initSharedMem to the first frame drawn (window, context, loader, GL state, programs,
// buffers, font, callbacks, textures, projection, first frame), each time in a new process, as
// the program pays it. The time is the child's own clock; the CPU column is this process's wait.
void BM_StartUpToFirstFrame(benchmark::State& state) {
    if (window) {
        state.SkipWithError("must run before the other GL benchmarks open their program");
        return;
    }
    if (!enterDataFolder(state))
        return;
    for (auto _ : state) {
        Seconds seconds{};
        const bool ok = runInChild(seconds, [](Seconds& result) {
            CoutCapture capture;
            const auto begin = std::chrono::steady_clock::now();
            const bool started = startUpHidden();
            if (started) {
                frame();
                glFinish();
            }
            result.value =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            if (!started) {
                std::cerr << capture.text();
                return false;
            }
            shutDown();
            return true;
        });
        if (!ok) {
            state.SkipWithError(notStarted);
            break;
        }
        state.SetIterationTime(seconds.value);
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond);

// The font as start-up loads it: a new object, so its text program is built too (GLSL compile
// and link; the machine code comes at the first draw, in the frame).
void BM_FontLoad(benchmark::State& state) {
    if (!openProgram(state))
        return;
    std::optional<BitmapFontData> font;
    for (auto _ : state) {
        font.emplace();
        font->loadFont(fontCourier20, bitmapCourier20);
        glFinish();
        state.PauseTiming();
        font.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FontLoad)->UseRealTime()->Unit(benchmark::kMicrosecond);

// What SPACE does into level 6 on the path a user takes, 5 -> 6 -> 0 -> 1 -> ... -> 5 -> 6 (levels
// 0 to 5 built and uploaded untimed): the flat level-6 rebuild into freshly allocated arrays and
// its upload into the same buffer names. bytes_per_second counts the bytes uploaded.
void BM_SpaceIntoLevel6Upload(benchmark::State& state) {
    if (!openProgram(state))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        for (int level = 0; level <= 5; ++level) {
            sphere.setSubdivision(level);
            initVBO();
        }
        glFinish();
        state.ResumeTiming();
        sphere.setSubdivision(6);
        initVBO();
        glFinish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) *
                            (int64_t(sphere.getInterleavedVertexSize()) + sphere.getIndexSize()));
    restoreStartUpLevel();
}
BENCHMARK(BM_SpaceIntoLevel6Upload)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The CPU share that the cell areas add to every upload (SPACE, G): the level-6 flat mesh's
// relative cell areas, into a vector that keeps its storage between runs.
void BM_RelativeCellAreasLevel6(benchmark::State& state) {
    const Cubesphere mesh(1, 6, false);
    std::vector<float> areas;
    for (auto _ : state) {
        computeRelativeCellAreas(mesh, areas);
        benchmark::DoNotOptimize(areas.data());
    }
    state.counters["cells"] = double(mesh.getIndexCount() / 6);
}
BENCHMARK(BM_RelativeCellAreasLevel6)->Unit(benchmark::kMicrosecond);

// Frames of the 1500 x 500 window at one level, swap included, after one untimed frame.
void timeFrames(benchmark::State& state, int level) {
    sphere.setSubdivision(level);
    initVBO();
    frame();
    glFinish();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = 3.0 * sphere.getTriangleCount();  // per frame, three views
}

// One frame at level 6 with the middle sphere coloured by cell area (H), against BM_Frame's.
void BM_FrameAreaColouringLevel6(benchmark::State& state) {
    if (!openProgram(state))
        return;
    areaColouring = true;
    timeFrames(state, 6);
    areaColouring = false;
    restoreStartUpLevel();
}
BENCHMARK(BM_FrameAreaColouringLevel6)->UseRealTime()->Unit(benchmark::kMillisecond);

// One frame at each level SPACE cycles through.
void BM_Frame(benchmark::State& state) {
    if (!openProgram(state))
        return;
    timeFrames(state, int(state.range(0)));
    restoreStartUpLevel();
}
BENCHMARK(BM_Frame)->DenseRange(0, 6)->ArgName("level")->UseRealTime()->Unit(
    benchmark::kMillisecond);

struct RendererName {
    char text[128];
};

}  // namespace

std::string glRendererName() {
    RendererName name{};
    const bool ok = runInChild(name, [](RendererName& result) {
        if (!glfwInit())
            return false;
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* probe = glfwCreateWindow(16, 16, "", nullptr, nullptr);
        bool loaded = false;
        if (probe) {
            glfwMakeContextCurrent(probe);
            loaded = gladLoadGL(glfwGetProcAddress) != 0;
        }
        if (loaded)
            std::snprintf(result.text, sizeof result.text, "%s",
                          reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        glfwTerminate();
        return loaded;
    });
    return ok ? name.text : "";
}
