// Memory of an export: cubesphere-export writes the level-10 sphere as .glb in a child process,
// and its peak resident memory (wait4's ru_maxrss, the figure /usr/bin/time -v reports) is set
// against the bytes of the file it wrote. Goal: peak_x_file within 1.1, in every build and grid.
// Each run writes up to 956 MB into the temporary folder and removes it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ExportCase {
    const char* label;
    std::vector<std::string> options;
};

const ExportCase exportCases[] = {
    {"flat", {"--flat"}},
    {"flat, equal-area grid", {"--flat", "--grid", "equal-area"}},
    {"smooth", {"--smooth"}},
    {"welded", {"--weld"}},
};

void BM_ExportPeakMemory(benchmark::State& state) {
    const ExportCase& c = exportCases[state.range(0)];
    const char* folder = std::getenv("TMPDIR");
    const std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                             "/cubesphere_bench." + std::to_string(getpid()) + ".glb";
    std::vector<std::string> words = {EXPORT_TOOL, "--subdivision", "10", "--output", path};
    words.insert(words.end(), c.options.begin(), c.options.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    long peakKilobytes = 0;
    long long fileBytes = 0;
    for (auto _ : state) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        if (spawned != 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("cubesphere-export failed");
            break;
        }
        peakKilobytes = usage.ru_maxrss;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fseek(file, 0, SEEK_END);
            fileBytes = std::ftell(file);
            std::fclose(file);
        }
        std::remove(path.c_str());
    }
    if (fileBytes > 0) {
        state.counters["peak_MB"] = double(peakKilobytes) * 1024 / 1e6;
        state.counters["file_MB"] = double(fileBytes) / 1e6;
        state.counters["peak_x_file"] = double(peakKilobytes) * 1024 / double(fileBytes);
    }
    state.SetLabel(c.label);
}
BENCHMARK(BM_ExportPeakMemory)
    ->DenseRange(0, 3)
    ->ArgName("case")
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
