// cubesphere-export: writes the cube-sphere mesh as Wavefront OBJ or binary PLY for other
// programs, and measures how evenly its grid divides the sphere. See usage below.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <system_error>

#include "CellQuality.h"
#include "Cubesphere.h"
#include "Grids.h"
#include "MeshExport.h"

namespace {

const char* const usage =
    "usage: cubesphere-export [options]\n"
    "Writes the cube-sphere mesh as Wavefront OBJ or binary little-endian PLY, and/or prints\n"
    "the cell quality of its grid.\n"
    "  -o, --output PATH      file to write; the ending .obj or .ply picks the format\n"
    "  -r, --radius R         radius, a positive finite number (default 1)\n"
    "  -s, --subdivision N    level 0 to 10: 2^N x 2^N cells on each cube face (default 3)\n"
    "      --flat             four vertices and one normal per cell, as the demo draws it\n"
    "                         (default)\n"
    "      --smooth           grid points shared within a face, normals from the centre\n"
    "      --stats            print the cell quality of the level's grid: cell areas, edge and\n"
    "                         diagonal lengths, corner angles\n"
    "      --grid G           grid measured by --stats: equal-angle (the mesh's own, default),\n"
    "                         normalized, quadratic, spherified or equal-area; all: --stats\n"
    "                         prints the table of every grid at every level from 0 to the\n"
    "                         subdivision (10 unless given)\n"
    "  -h, --help             print this text\n"
    "Without --stats an output file is needed; with both, the file is written and the figures\n"
    "printed. Options take their value as the next argument or after '=' (--radius=2).\n";

constexpr int usageStatus = 2;
constexpr int fileStatus = 1;

struct Options {
    std::string output;
    float radius = 1.0f;
    int subdivision = 3;
    bool smooth = false;
    bool stats = false;
    bool subdivisionGiven = false;
    Grid grid = Grid::equalAngle;
    bool everyGrid = false;  // --grid all
    bool gridGiven = false;
    bool help = false;
};

int fail(const std::string& message, int status) {
    std::fprintf(stderr, "cubesphere-export: %s\n", message.c_str());
    return status;
}

bool parseRadius(const std::string& text, float& radius) {
    float value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) || !(value > 0)) {
        return false;
    }
    radius = value;
    return true;
}

bool parseSubdivision(const std::string& text, int& subdivision) {
    int value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end || value < 0 ||
        value > Cubesphere::maxSubdivision) {
        return false;
    }
    subdivision = value;
    return true;
}

// "normalized, equal-angle, ..., equal-area".
std::string listGridNames() {
    std::string names;
    for (Grid grid : allGrids) {
        names += (names.empty() ? "" : ", ") + std::string(getGridName(grid));
    }
    return names;
}

// Empty on success, else the one-line complaint.
std::string parseOptions(int argc, char** argv, Options& options) {
    for (int a = 1; a < argc; ++a) {
        std::string name = argv[a];
        std::string value;
        bool hasValue = false;
        const std::size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasValue = true;
        }
        const bool takesValue = name == "-o" || name == "--output" || name == "-r" ||
                                name == "--radius" || name == "-s" || name == "--subdivision" ||
                                name == "--grid";
        if (takesValue && !hasValue) {
            if (a + 1 >= argc) {
                return "option " + name + " needs a value";
            }
            value = argv[++a];
        } else if (!takesValue && hasValue) {
            return "option " + name + " takes no value";
        }

        if (name == "-h" || name == "--help") {
            options.help = true;
        } else if (name == "-o" || name == "--output") {
            options.output = value;
        } else if (name == "-r" || name == "--radius") {
            if (!parseRadius(value, options.radius)) {
                return "radius must be a positive finite number, not '" + value + "'";
            }
        } else if (name == "-s" || name == "--subdivision") {
            if (!parseSubdivision(value, options.subdivision)) {
                return "subdivision must be a whole number from 0 to " +
                       std::to_string(Cubesphere::maxSubdivision) + ", not '" + value + "'";
            }
            options.subdivisionGiven = true;
        } else if (name == "--flat" || name == "--smooth") {
            options.smooth = name == "--smooth";
        } else if (name == "--stats") {
            options.stats = true;
        } else if (name == "--grid") {
            options.everyGrid = value == "all";
            if (!options.everyGrid && !findGrid(value, options.grid)) {
                return "grid must be " + listGridNames() + " or all, not '" + value + "'";
            }
            options.gridGiven = true;
        } else {
            return "unknown option '" + name + "' (see --help)";
        }
    }
    if (options.help) {
        return "";
    }
    if (options.gridGiven && !options.stats) {
        return "--grid chooses the grid that --stats measures; the mesh always uses equal-angle";
    }
    if (!options.stats && options.output.empty()) {
        return "nothing to do: give an output file (-o PATH) or --stats (see --help)";
    }
    if (!options.output.empty() && getMeshFormat(options.output) == MeshFormat::unknown) {
        return "unknown file ending of " + options.output + " (use .obj or .ply)";
    }
    return "";
}

// The options that make the same file again, for its first line.
std::string describeCommand(const Options& options) {
    char radius[32];
    const std::to_chars_result result =
        std::to_chars(radius, radius + sizeof(radius), options.radius);
    return "written by cubesphere-export; to regenerate: cubesphere-export --radius " +
           std::string(radius, result.ptr) + " --subdivision " +
           std::to_string(options.subdivision) + (options.smooth ? " --smooth" : " --flat") +
           " --output " + options.output;
}

void printStats(const Options& options) {
    const CellQuality quality =
        measureCellQuality(options.grid, options.subdivision, double(options.radius));
    const int cells = 1 << options.subdivision;
    std::printf("Cell quality: subdivision %d, %s grid, %d x %d cells per cube face, radius %g\n",
                options.subdivision, getGridName(options.grid), cells, cells,
                double(options.radius));
    std::printf("  cell area (spherical):      largest %.6g, smallest %.6g, ratio %.4f\n",
                quality.largestArea, quality.smallestArea, quality.areaRatio);
    std::printf("  cell area spread:           mean %.6g, standard deviation / mean %.4f\n",
                quality.meanArea, quality.areaSpread);
    std::printf("  edge length (great-circle): longest %.6g, shortest %.6g, ratio %.4f\n",
                quality.longestEdge, quality.shortestEdge, quality.edgeRatio);
    std::printf("  diagonal (great-circle):    longest %.6g, shortest %.6g, ratio %.4f\n",
                quality.longestDiagonal, quality.shortestDiagonal, quality.diagonalRatio);
    if (quality.cornerCount > 0) {
        // Every grid has 120 degrees at the cube corners, where three faces meet.
        std::printf(
            "  corner angle:               worst %.4f, mean %.4f degrees from 90 (the cube "
            "corners left out)\n",
            quality.worstAngleDeviation, quality.meanAngleDeviation);
    } else {
        std::printf("  corner angle:               no corner but the cube corners (120 degrees)\n");
    }
    std::fflush(stdout);
}

// One Markdown table, a row per grid and level; the README's table is this output.
void printStatsTable(const Options& options) {
    const int highest = options.subdivisionGiven ? options.subdivision : Cubesphere::maxSubdivision;
    std::printf(
        "Cell quality of every grid, levels 0 to %d (cubesphere-export --stats --grid all)\n"
        "\n"
        "| Grid | Level | Area ratio | Area spread | Edge ratio | Diagonal ratio | "
        "Worst angle | Mean angle |\n"
        "|---|---|---|---|---|---|---|---|\n",
        highest);
    for (Grid grid : allGrids) {
        for (int level = 0; level <= highest; ++level) {
            const CellQuality q = measureCellQuality(grid, level, double(options.radius));
            char angles[64] = "- | -";
            if (q.cornerCount > 0) {
                std::snprintf(angles, sizeof(angles), "%.3f | %.3f", q.worstAngleDeviation,
                              q.meanAngleDeviation);
            }
            std::printf("| %s | %d | %.4f | %.4f | %.4f | %.4f | %s |\n", getGridName(grid), level,
                        q.areaRatio, q.areaSpread, q.edgeRatio, q.diagonalRatio, angles);
        }
    }
    std::printf(
        "\nArea spread: standard deviation of the cell areas over their mean. Angles: "
        "degrees from 90,\nworst and mean over every cell corner but the cube corners.\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string complaint = parseOptions(argc, argv, options);
    if (!complaint.empty()) {
        return fail(complaint, usageStatus);
    }
    if (options.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (!options.output.empty()) {
        const Cubesphere sphere(options.radius, options.subdivision, options.smooth);
        std::string error;
        if (!exportMesh(sphere, options.output, describeCommand(options), error)) {
            return fail(error, fileStatus);
        }
    }
    if (options.stats && options.everyGrid) {
        printStatsTable(options);
    } else if (options.stats) {
        printStats(options);
    }
    return 0;
}
