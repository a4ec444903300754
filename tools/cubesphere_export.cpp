// cubesphere-export: writes the cube-sphere mesh as Wavefront OBJ, binary PLY, binary glTF or
// binary STL for other programs, and measures how evenly its grid divides the sphere. See usage
// below. The options are read here, and the tool's policy is here: its messages, exit statuses
// and stop-signal handlers. The checks, building, writing and measuring are the libraries'
// (checkExportPath and exportSphere in MeshExport.h, the cell report of CellQualityReport.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>

#include <cubesphere/Cubesphere.h>
#include <cubesphere/Grid.h>
#include <cubesphere/Lod.h>
#include <cubesphere/MeshExport.h>

#include "CellQualityReport.h"
#include "ExportNames.h"
#include "TemporaryFiles.h"
#include "TextSafety.h"

using cubesphere::allGrids;
using cubesphere::findGrid;
using cubesphere::formatCellQuality;
using cubesphere::formatCellQualityTable;
using cubesphere::getGridName;
using cubesphere::getMaterialPath;
using cubesphere::getMeshBuildName;
using cubesphere::Grid;
using cubesphere::MeshBuild;
using cubesphere::MeshCounts;
using cubesphere::MeshFormat;
using cubesphere::shellQuote;
using cubesphere::SphereOptions;

namespace {

const char* const usage =
    "usage: cubesphere-export [options]\n"
    "Writes the cube-sphere mesh as Wavefront OBJ, binary little-endian PLY, binary glTF 2.0\n"
    "or binary STL, and/or prints the cell quality of its grid.\n"
    "  -o, --output PATH      file to write; the ending .obj, .ply, .glb or .stl picks the\n"
    "                         format\n"
    "  -r, --radius R         radius, a float from 1.17549435e-38 (the smallest normal float;\n"
    "                         below it facets collapse) to 3.40282347e+38 (default 1)\n"
    "  -s, --subdivision N    level 0 to 10: 2^N x 2^N cells on each cube face (default 3)\n"
    "      --flat             four vertices and one normal per cell, as the demo draws it\n"
    "                         (default)\n"
    "      --smooth           grid points shared within a face, normals from the centre\n"
    "      --weld             the smooth build with every point shared between faces too: one\n"
    "                         closed surface (implies --smooth; what .stl always writes)\n"
    "      --material PICTURE the picture the sphere shows, a BMP file as a path from the\n"
    "                         output's folder (e.g. grid512.bmp): with .obj, a .mtl of the\n"
    "                         same name whose diffuse map it is; with .glb, the picture itself\n"
    "                         (8, 24 or 32 bits a pixel, a regular file) embedded as PNG with\n"
    "                         a material\n"
    "      --stats            print the cell quality of the level's grid: cell areas, edge and\n"
    "                         diagonal lengths, corner angles\n"
    "      --grid G           the grid of the mesh written and measured, in any case:\n"
    "                         equal-angle (the demo's, default), normalized, quadratic,\n"
    "                         spherified, equal-area or smooth-equal-area; all: with --stats\n"
    "                         only, the table of every grid at every level from 0 to the\n"
    "                         subdivision (10 unless given)\n"
    "      --lod-eye X,Y,Z    instead of one level, the patches a camera at X,Y,Z (in radii\n"
    "                         from the centre) selects, culling off: cells finer towards the\n"
    "                         eye, stitched where levels meet, one closed surface; each patch\n"
    "                         shows the whole picture once. With it:\n"
    "      --pixel-error P    the screen-space error bound in pixels (default 1)\n"
    "      --viewport W,H     the screen in pixels (default 1920,1080)\n"
    "      --fov DEGREES      the vertical field of view, above 0 and below 180 (default 45)\n"
    "      --patch-quads N    N x N quads a patch, a power of two 2 to 64 (default 16)\n"
    "      --relief           the procedural relief of the planet viewer (default: none)\n"
    "                         The finest level is 15 - log2 N: floats hold no finer cells.\n"
    "  -h, --help             print this text\n"
    "Coordinates: positions in the radius's unit, y up, triangles counter-clockwise seen from\n"
    "outside. Each cube face shows the whole picture once, upright seen from outside (+Y and -Y\n"
    "with their top edge towards -Z and +Z). OBJ and PLY texture coordinates have v = 0 at the\n"
    "picture's bottom row, glTF's (0, 0) is its top-left corner, as each format's readers\n"
    "expect; STL holds positions only. The welded mesh keeps the coordinates of the first face\n"
    "that holds a seam point, so along seams the picture is squeezed: texture it by direction.\n"
    "Without --stats an output file is needed; with both, the file is written and the figures\n"
    "printed. Each file written is reported on standard output with its counts. Options take\n"
    "their value as the next argument or after '=' (--radius=2).\n"
    "A file is replaced whole or not at all (an OBJ together with its material), keeps its\n"
    "mode, and is written through a symbolic link to the file it names; stopped by SIGINT,\n"
    "SIGTERM, SIGHUP or SIGXFSZ, the tool removes its unfinished file. Exit status: 0 done,\n"
    "1 a file could not be read or written, standard output could not be written or memory\n"
    "ran out, 2 a wrong command line, 128 + N stopped by signal N; every failure is one line\n"
    "on standard error.\n";

// Both values are promised to callers in the usage text, so scripts may depend on them.
constexpr int usageStatus = 2;
constexpr int fileStatus = 1;

struct Options {
    std::string output;
    SphereOptions sphere;
    bool smooth = false;
    bool flatGiven = false;
    bool weld = false;
    std::string material;
    bool stats = false;
    bool subdivisionGiven = false;
    bool everyGrid = false;  // --grid all
    bool help = false;
    bool lod = false;  // --lod-eye given: the stitched patches of a view
    cubesphere::LodSettings lodSettings;
    cubesphere::LodCamera lodCamera;
    double fovDegrees = 45;
};

// Hands the status back so that a caller can report and leave in one statement.
int fail(const std::string& message, int status) {
    std::fprintf(stderr, "cubesphere-export: %s\n", message.c_str());
    return status;
}

// Every report goes out at once and is checked, so that a full disk or a closed pipe on standard
// output is a failure with its line (SIGPIPE is ignored for that), not a silent success or a
// silent death after a file was replaced. False with errno set on failure.
bool writeOut(const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0;
    return std::fflush(stdout) == 0 && written;
}

// The line for a report that did not go out; before is what was done already ("wrote x.obj").
int failOut(const std::string& before = "") {
    const std::string reason = std::strerror(errno);
    return fail(
        (before.empty() ? "" : before + ", but ") + "cannot write to standard output: " + reason,
        fileStatus);
}

// A radius whose points are normal floats. Below the smallest normal float the points lose their
// precision: at 1e-42 a tenth of the level-10 facets have coinciding corners, at 1e-44 nearly all
// of them, and their normals are zero.
bool parseRadius(const std::string& text, float& radius) {
    float value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    // Refuses text that is no number or is out of range (ec), trailing characters as in "2cm" (ptr
    // short of end), "inf" and "nan", which from_chars itself accepts, and anything under the
    // smallest normal float, zero and negatives included. from_chars skips no blanks and takes no
    // plus sign, so "+2" fails too. radius keeps its old value on failure.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value) ||
        !(value >= std::numeric_limits<float>::min())) {
        return false;
    }
    radius = value;
    return true;
}

// ASCII letters in lower case: grid names are matched in any case, as file endings are.
std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return text;
}

bool parseSubdivision(const std::string& text, int& subdivision) {
    int value = 0;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, value);
    // "3.5" stops at the point and fails because ptr is not at the end; "-1" parses and fails the
    // range. subdivision is set only for an accepted level.
    if (result.ec != std::errc() || result.ptr != end || value < 0 ||
        value > Cubesphere::maxSubdivision) {
        return false;
    }
    subdivision = value;
    return true;
}

// "normalized, equal-angle, ..., smooth-equal-area".
std::string listGridNames() {
    std::string names;
    for (Grid grid : allGrids) {
        names += (names.empty() ? "" : ", ") + std::string(getGridName(grid));
    }
    return names;
}

// The level-of-detail options, apart from the sphere's: the eye, the screen and the patches.
bool isLodOptionWithValue(const std::string& name) {
    return name == "--lod-eye" || name == "--pixel-error" || name == "--viewport" ||
           name == "--fov" || name == "--patch-quads";
}

// count comma-separated finite numbers, nothing else.
bool parseNumbers(const std::string& text, double* numbers, int count) {
    const char* at = text.data();
    const char* end = text.data() + text.size();
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (at == end || *at != ',') {
                return false;
            }
            ++at;
        }
        const std::from_chars_result result = std::from_chars(at, end, numbers[k]);
        if (result.ec != std::errc() || !std::isfinite(numbers[k])) {
            return false;
        }
        at = result.ptr;
    }
    return at == end;
}

std::string parseLodOption(const std::string& name, const std::string& value, Options& options) {
    double numbers[3];
    if (name == "--lod-eye") {
        if (!parseNumbers(value, numbers, 3)) {
            return "--lod-eye takes the eye as three numbers X,Y,Z in radii, not '" + value + "'";
        }
        cubesphere::LodCamera& camera = options.lodCamera;
        for (int c = 0; c < 3; ++c) {
            camera.eye[c] = numbers[c];
            camera.forward[c] = -numbers[c];
        }
        // Any up that is not along the view; culling is off, so only the distances count.
        camera.up[0] = numbers[1] - numbers[2];
        camera.up[1] = numbers[2] - numbers[0];
        camera.up[2] = numbers[0] - numbers[1] + 1;
        options.lod = true;
    } else if (name == "--pixel-error") {
        if (!parseNumbers(value, numbers, 1) || !(numbers[0] > 0)) {
            return "--pixel-error must be a number above 0, not '" + value + "'";
        }
        options.lodCamera.pixelError = numbers[0];
    } else if (name == "--viewport") {
        if (!parseNumbers(value, numbers, 2) || numbers[0] != std::floor(numbers[0]) ||
            numbers[1] != std::floor(numbers[1]) || !(numbers[0] >= 1 && numbers[0] <= 65536) ||
            !(numbers[1] >= 1 && numbers[1] <= 65536)) {
            return "--viewport takes W,H, whole numbers of pixels from 1 to 65536, not '" + value +
                   "'";
        }
        options.lodCamera.viewportWidth = int(numbers[0]);
        options.lodCamera.viewportHeight = int(numbers[1]);
    } else if (name == "--fov") {
        if (!parseNumbers(value, numbers, 1) || !(numbers[0] > 0 && numbers[0] < 180)) {
            return "--fov must be degrees above 0 and below 180, not '" + value + "'";
        }
        options.fovDegrees = numbers[0];
        options.lodCamera.verticalFov = numbers[0] * 3.14159265358979323846 / 180;
    } else if (name == "--patch-quads") {
        if (!parseNumbers(value, numbers, 1) || numbers[0] != std::floor(numbers[0]) ||
            !(numbers[0] >= 2 && numbers[0] <= 64) ||
            (unsigned(numbers[0]) & (unsigned(numbers[0]) - 1)) != 0) {
            return "--patch-quads must be a power of two from 2 to 64, not '" + value + "'";
        }
        options.lodSettings.shape.quads = unsigned(numbers[0]);
    } else {
        options.lodSettings.shape.relief.enabled = true;
    }
    return "";
}

// The view's options go with --lod-eye only, and it with no option of one level's sphere.
std::string checkLodOptions(Options& options) {
    cubesphere::LodSettings& settings = options.lodSettings;
    cubesphere::PatchShape& shape = settings.shape;
    if (!options.lod) {
        const cubesphere::LodCamera defaults;
        if (options.lodCamera.pixelError != defaults.pixelError ||
            options.lodCamera.viewportWidth != defaults.viewportWidth ||
            options.lodCamera.viewportHeight != defaults.viewportHeight ||
            options.lodCamera.verticalFov != defaults.verticalFov || shape.quads != 16 ||
            shape.relief.enabled) {
            return "--pixel-error, --viewport, --fov, --patch-quads and --relief describe the "
                   "view of --lod-eye";
        }
        shape.relief.enabled = false;
        return "";
    }
    if (options.subdivisionGiven || options.flatGiven || options.smooth || options.weld ||
        options.stats || options.everyGrid) {
        return "--lod-eye writes the patches of a view: it does not go with --subdivision, "
               "--flat, --smooth, --weld or --stats";
    }
    if (options.output.empty()) {
        return "--lod-eye needs an output file (-o PATH)";
    }
    shape.radius = double(options.sphere.radius);
    shape.grid = options.sphere.grid;
    settings.culling = false;
    for (double& c : options.lodCamera.eye) {
        c *= shape.radius;
    }
    return "";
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
                                name == "--grid" || name == "--material" ||
                                isLodOptionWithValue(name);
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
            if (value.empty()) {
                return "option " + name + " needs a file's path";
            }
            options.output = value;
        } else if (name == "-r" || name == "--radius") {
            if (!parseRadius(value, options.sphere.radius)) {
                return "radius must be a float from 1.17549435e-38 (smaller ones collapse the "
                       "facets) to 3.40282347e+38, not '" +
                       value + "'";
            }
        } else if (name == "-s" || name == "--subdivision") {
            if (!parseSubdivision(value, options.sphere.subdivision)) {
                return "subdivision must be a whole number from 0 to " +
                       std::to_string(Cubesphere::maxSubdivision) + ", not '" + value + "'";
            }
            options.subdivisionGiven = true;
        } else if (name == "--flat" || name == "--smooth") {
            options.smooth = name == "--smooth";
            options.flatGiven = name == "--flat";
        } else if (name == "--weld") {
            options.weld = true;
        } else if (name == "--material") {
            if (value.empty()) {
                return "option --material needs a picture's path";
            }
            options.material = value;
        } else if (name == "--stats") {
            options.stats = true;
        } else if (isLodOptionWithValue(name) || name == "--relief") {
            const std::string refused = parseLodOption(name, value, options);
            if (!refused.empty()) {
                return refused;
            }
        } else if (name == "--grid") {
            options.everyGrid = lowerCase(value) == "all";
            if (!options.everyGrid && !findGrid(lowerCase(value), options.sphere.grid)) {
                return "grid must be " + listGridNames() + " or all, not '" + value + "'";
            }
        } else {
            return "unknown option '" + name + "' (see --help)";
        }
    }
    if (options.help) {
        return "";
    }
    const std::string lodRefused = checkLodOptions(options);
    if (!lodRefused.empty()) {
        return lodRefused;
    }
    if (options.everyGrid && !options.output.empty()) {
        return "--grid all goes with --stats only: a file holds one grid";
    }
    if (!options.stats && options.output.empty()) {
        return "nothing to do: give an output file (-o PATH) or --stats (see --help)";
    }
    // The ending and the picture's format as the library checks them, before any figure is
    // printed or any sphere built.
    std::string refused;
    if (!options.output.empty() &&
        !cubesphere::checkExportPath(options.output, options.material, refused)) {
        return refused;
    }
    const MeshFormat format = cubesphere::getMeshFormat(options.output);
    if (options.weld && options.flatGiven) {
        return "--weld joins the smooth build's faces; it does not go with --flat";
    }
    if (format == MeshFormat::stl && !options.weld) {
        if (options.flatGiven || options.smooth) {
            return "an STL file holds the welded sphere, closed for printing: use --weld or "
                   "leave out --flat and --smooth";
        }
        options.weld = true;
    }
    options.sphere.build = options.weld     ? MeshBuild::welded
                           : options.smooth ? MeshBuild::smooth
                                            : MeshBuild::flat;
    return "";
}

// The options that make the same file again, for its first line: to be pasted in the file's
// folder, so it names the file and not the folder it was written from (a path can be long and
// private), each word quoted for the shell.
std::string describeCommand(const Options& options) {
    const SphereOptions& sphere = options.sphere;
    // Room enough: to_chars gives the shortest digits that read back as the same float, so even
    // 1.17549435e-38 takes 14 characters. They are not terminated, hence the string built from two
    // pointers below.
    char radius[32];
    const std::to_chars_result result =
        std::to_chars(radius, radius + sizeof(radius), sphere.radius);
    // For a welded level-3 sphere of radius 2 in out/ball.ply on the default grid the command
    // reads: cubesphere-export --radius 2 --subdivision 3 --weld --output ball.ply. --stats is
    // left out because it does not affect the file. The grid is left out when it is the
    // equal-angle one, so a change of the default grid would make the commands in existing files
    // build another mesh.
    return "written by cubesphere-export; to regenerate: cubesphere-export --radius " +
           std::string(radius, result.ptr) + " --subdivision " +
           std::to_string(sphere.subdivision) + " --" +
           (sphere.build == MeshBuild::welded ? "weld" : getMeshBuildName(sphere.build)) +
           (sphere.grid == Grid::equalAngle ? ""
                                            : " --grid " + std::string(getGridName(sphere.grid))) +
           (options.material.empty() ? "" : " --material " + shellQuote(options.material)) +
           " --output " + shellQuote(std::filesystem::path(options.output).filename().string());
}

bool printStats(const Options& options) {
    const SphereOptions& sphere = options.sphere;
    return writeOut(formatCellQuality(sphere.grid, sphere.subdivision, double(sphere.radius)));
}

// The Markdown table of every grid; the table in docs/grids.md is this output.
bool printStatsTable(const Options& options) {
    const int highest =
        options.subdivisionGiven ? options.sphere.subdivision : Cubesphere::maxSubdivision;
    return writeOut("Cell quality of every grid, levels 0 to " + std::to_string(highest) +
                    " (cubesphere-export --stats --grid all)\n\n" +
                    formatCellQualityTable(highest, double(options.sphere.radius)));
}

// Writes the mesh asked for and reports what the file holds.
int writeMesh(const Options& options) {
    const SphereOptions& sphere = options.sphere;
    MeshCounts written;
    std::string error;
    if (!cubesphere::exportSphere(sphere, options.output, describeCommand(options),
                                  options.material, written, error)) {
        return fail(error, fileStatus);
    }
    const std::string grid = sphere.grid == Grid::equalAngle
                                 ? std::string()
                                 : std::string(getGridName(sphere.grid)) + " grid, ";
    const std::string shown = shellQuote(options.output);
    std::string report = "wrote " + shown + ": " + getMeshBuildName(sphere.build) + " build, " +
                         grid + "subdivision " + std::to_string(sphere.subdivision) + ", " +
                         std::to_string(written.vertexCount) + " vertices, " +
                         std::to_string(written.indexCount / 3) + " triangles, " +
                         std::to_string(written.indexCount) + " indices\n";
    std::string done = "wrote " + shown;
    if (!options.material.empty() && cubesphere::getMeshFormat(options.output) == MeshFormat::obj) {
        const std::string material = shellQuote(getMaterialPath(options.output));
        report += "wrote " + material + ": material with " + shellQuote(options.material) + "\n";
        done += " and " + material;
    }
    return writeOut(report) ? 0 : failOut(done);
}

// A number in the shortest form that reads back as the same double.
std::string formatNumber(double value) {
    char text[32];
    const std::to_chars_result result = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, result.ptr);
}

std::string describeLodCommand(const Options& options) {
    const cubesphere::LodCamera& camera = options.lodCamera;
    const cubesphere::PatchShape& shape = options.lodSettings.shape;
    std::string eye;
    for (double c : camera.eye) {
        eye += (eye.empty() ? "" : ",") + formatNumber(c / shape.radius);
    }
    return "written by cubesphere-export; to regenerate: cubesphere-export --radius " +
           formatNumber(double(options.sphere.radius)) + " --lod-eye " + eye + " --pixel-error " +
           formatNumber(camera.pixelError) + " --viewport " + std::to_string(camera.viewportWidth) +
           "," + std::to_string(camera.viewportHeight) + " --fov " +
           formatNumber(options.fovDegrees) + " --patch-quads " + std::to_string(shape.quads) +
           (shape.relief.enabled ? " --relief" : "") +
           (shape.grid == Grid::equalAngle ? ""
                                           : " --grid " + std::string(getGridName(shape.grid))) +
           (options.material.empty() ? "" : " --material " + shellQuote(options.material)) +
           " --output " + shellQuote(std::filesystem::path(options.output).filename().string());
}

// Selects, stitches and writes the view's patches and reports what the file holds.
int writeLodMesh(const Options& options) {
    cubesphere::LodMesh mesh;
    std::string error;
    if (!cubesphere::buildLodMesh(options.lodSettings, options.lodCamera, mesh, error)) {
        return fail(error, fileStatus);
    }
    const cubesphere::MeshArrays arrays{mesh.positions.data(), mesh.normals.data(),
                                        mesh.texCoords.data(), unsigned(mesh.positions.size() / 3),
                                        mesh.indices.data(),   unsigned(mesh.indices.size())};
    if (!cubesphere::exportMesh(arrays, options.output, describeLodCommand(options),
                                options.material, error)) {
        return fail(error, fileStatus);
    }
    int coarsest = cubesphere::maxCellLevel, finest = 0;
    for (const cubesphere::Cell& cell : mesh.cells) {
        coarsest = cell.level < coarsest ? cell.level : coarsest;
        finest = cell.level > finest ? cell.level : finest;
    }
    const Grid grid = options.lodSettings.shape.grid;
    std::printf(
        "wrote %s: %zu stitched patches, %slevels %d to %d, %u vertices, %zu triangles\n",
        shellQuote(options.output).c_str(), mesh.cells.size(),
        grid == Grid::equalAngle ? "" : (std::string(getGridName(grid)) + " grid, ").c_str(),
        coarsest, finest, arrays.vertexCount, mesh.indices.size() / 3);
    if (!options.material.empty() && cubesphere::getMeshFormat(options.output) == MeshFormat::obj) {
        std::printf("wrote %s: material with %s\n",
                    shellQuote(getMaterialPath(options.output)).c_str(),
                    shellQuote(options.material).c_str());
    }
    std::fflush(stdout);
    return 0;
}

int run(int argc, char** argv) {
    Options options;
    options.lodSettings.shape.relief.enabled = false;
    const std::string complaint = parseOptions(argc, argv, options);
    if (!complaint.empty()) {
        return fail(complaint, usageStatus);
    }
    if (options.help) {
        return writeOut(usage) ? 0 : failOut();
    }
    // Figures that cannot be shown stop the run before any file is replaced.
    if (options.stats && !(options.everyGrid ? printStatsTable(options) : printStats(options))) {
        return failOut();
    }
    if (options.lod) {
        return writeLodMesh(options);
    }
    if (!options.output.empty()) {
        return writeMesh(options);
    }
    return 0;
}

// Appends text to the fixed buffer of n bytes at *end; async-signal-safe.
void appendText(char* buffer, std::size_t n, std::size_t& end, const char* text) {
    for (; *text != '\0' && end + 1 < n; ++text) {
        buffer[end++] = *text;
    }
    buffer[end] = '\0';
}

// Only async-signal-safe calls: the library's removal of its temporary files, one write, _exit.
void onStopSignal(int signal) {
    const bool removed = cubesphere::removeTemporaryFiles();
    const char* name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "SIGXFSZ (the file size limit)";
    char line[160];
    std::size_t end = 0;
    appendText(line, sizeof(line), end, "cubesphere-export: stopped by ");
    appendText(line, sizeof(line), end, name);
    appendText(line, sizeof(line), end,
               removed ? "; the unfinished file was removed, nothing replaced\n" : "\n");
    const ssize_t ignored = write(STDERR_FILENO, line, end);
    (void)ignored;
    _exit(128 + signal);
}

// From now on the stop signals remove the unfinished file, say so and end with 128 + the
// signal's number. Each handler holds off the others, so that one line is printed.
void removeTemporaryFilesOnSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : cubesphere::stopSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : cubesphere::stopSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored; an ignored
        // SIGXFSZ makes the write fail with EFBIG, which the writers report.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace

// The libraries' builds and writers report running out of memory themselves; anything else that
// runs out (the figures, the options) ends here with one line, before any file was begun.
int main(int argc, char** argv) {
    removeTemporaryFilesOnSignals();
    signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory", fileStatus);
    }
}
