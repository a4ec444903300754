// The benchmark program: every benchmark in bench/ in one run, printed as Google Benchmark's
// console table. The heading names the GL renderer. A row whose goal is set against a floor
// (what no implementation can beat, measured in the same run) also carries x_floor: its time
// per iteration over the floor's. The floors run after the rows that need them, so the table is
// held back and printed once every row is in.
//
// Google Benchmark's flags work as usual; with --benchmark_format other than console the
// library's own reporter prints, without x_floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "GLBench.h"

namespace {

using Run = benchmark::BenchmarkReporter::Run;

struct FloorPair {
    const char* row;
    const char* floor;
};

// Rows as function/arguments.
const FloorPair floorPairs[] = {
    {"BM_Rebuild/level:6/smooth:0", "BM_FloorFlatLevel6"},
    {"BM_SpaceIntoLevel6/path:0", "BM_FloorFlatLevel6Fresh"},
    {"BM_SpaceIntoLevel6/path:1", "BM_FloorFlatLevel6Fresh"},
    {"BM_SpaceIntoLevel6/path:2", "BM_FloorFlatLevel6Fresh"},
    {"BM_BmpRead/side:512", "BM_FloorReadAndCopy/side:512"},
    {"BM_BmpRead/side:2048", "BM_FloorReadAndCopy/side:2048"},
    {"BM_StbImageLoad/side:512", "BM_FloorReadAndCopy/side:512"},
    {"BM_StbImageLoad/side:2048", "BM_FloorReadAndCopy/side:2048"},
};

std::string rowName(const Run& run) {
    const benchmark::BenchmarkName& name = run.run_name;
    return name.args.empty() ? name.function_name : name.function_name + "/" + name.args;
}

// Google Benchmark's console table with x_floor added. Its reporters are the library's one way to
// change the table, so this is a subclass; it only holds the rows back and adds one counter.
class FloorTableReporter : public benchmark::ConsoleReporter {
public:
    explicit FloorTableReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        held.insert(held.end(), runs.begin(), runs.end());
    }

    void Finalize() override {
        // Seconds per iteration of the measured runs; with repetitions, the last one counts.
        std::map<std::string, double> seconds;
        for (const Run& run : held)
            if (measured(run))
                seconds[rowName(run)] = run.real_accumulated_time / double(run.iterations);
        for (Run& run : held) {
            if (!measured(run))
                continue;
            for (const FloorPair& pair : floorPairs) {
                const auto floor = seconds.find(pair.floor);
                if (rowName(run) == pair.row && floor != seconds.end() && floor->second > 0)
                    run.counters["x_floor"] =
                        run.real_accumulated_time / double(run.iterations) / floor->second;
            }
        }
        ConsoleReporter::ReportRuns(held);
        ConsoleReporter::Finalize();
    }

private:
    static bool measured(const Run& run) {
        return run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0;
    }

    std::vector<Run> held;
};

bool wantsConsole(int argc, char** argv) {
    const char flag[] = "--benchmark_format=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, sizeof flag - 1) == 0 &&
            std::strcmp(argv[i] + sizeof flag - 1, "console") != 0)
            return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool console = wantsConsole(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    const std::string renderer = glRendererName();
    benchmark::AddCustomContext("GL renderer",
                                renderer.empty() ? "none (no X display?)" : renderer);

    FloorTableReporter table(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                   : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(console ? &table : nullptr);
    benchmark::Shutdown();
    return 0;
}
