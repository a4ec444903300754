// cubesphere-export run as a program: bad arguments get one line, a non-zero status and no file;
// every run leaves the files it touches as they were or replaced whole, stopped or not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <cubesphere/Cubesphere.h>
#include <cubesphere/Grid.h>
#include <cubesphere/WeldedCubesphere.h>

#include "BmpFiles.h"
#include "ClosedSurface.h"
#include "FolderSnapshot.h"

namespace fs = std::filesystem;
using FolderSnapshot::Snapshot;

using cubesphere::allGrids;
using cubesphere::getGridName;
using cubesphere::Grid;
using cubesphere::WeldedCubesphere;

namespace {

// What one run of the tool left behind. The fields are in the order in which run() fills them by
// brace initialisation, so a new field goes at the end or run() changes with it.
struct ToolRun {
    // The exit status, or -1 when the shell that run() started was itself ended by a signal. No
    // exit status is negative, so -1 cannot be mistaken for one.
    int status;
    std::string out;
    std::string err;
};

// In one read: the files of the higher levels are tens of megabytes.
std::string readFile(const fs::path& path) {
    // The stream opens at its end, so tellg() gives the file's size and the string gets its full
    // length before the single read. A file that cannot be opened gives size 0, and the seek and
    // read on the failed stream then do nothing: the result is an empty string, the same as for an
    // empty file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? std::size_t(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    return bytes;
}

// Makes one shell word of any string. Inside single quotes the shell takes every character as it
// stands except the single quote itself, so that one closes the quotes, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'. An empty string becomes '', which still reaches the
// tool as an argument; the empty -o case relies on that.
std::string quote(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Gives each test a folder of its own. The tool works in root/work, while its captured output and
// other helpers lie directly in root, so that listing() sees just what a run put into the working
// folder.
class ExportToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id are both part of the folder's name, so tests that run
        // at the same time in separate processes do not share files.
        root = fs::path(::testing::TempDir()) /
               ("ExportToolTest." +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
                std::to_string(getpid()));
        // A process id can come round again, and an aborted run does not reach TearDown, so
        // leftovers under the same name are cleared before the folders are made.
        fs::remove_all(root);
        // Makes root as well as work, since create_directories creates missing parents.
        fs::create_directories(root / "work");
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the tool in root/work, or in folder after the shell commands before (ulimit, umask);
    // its output is kept outside that folder.
    ToolRun run(const std::vector<std::string>& args, const fs::path& folder = {},
                const std::string& before = "", const char* tool = EXPORT_TOOL) const {
        // The command reads: cd FOLDER && BEFORE TOOL ARGS. The text in before goes in unquoted so
        // that the shell runs it; it has to end in a semicolon (ulimit -f 1000;) or be a prefix
        // that starts the tool itself (timeout 20). Since the cd comes first, a relative tool path
        // would be looked up from the new folder.
        std::string command = "cd " + quote((folder.empty() ? root / "work" : folder).string()) +
                              " && " + before + " " + quote(tool);
        for (const std::string& arg : args) {
            command += " " + quote(arg);
        }
        // The redirections belong to the last simple command, which is the tool or the wrapper
        // that starts it. What earlier commands such as mkfifo print goes to the test's own
        // streams and does not end up in err.
        command +=
            " >" + quote((root / "out.txt").string()) + " 2>" + quote((root / "err.txt").string());
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit status, hence the macros. Both files are
        // read after the shell has ended, and each run overwrites them, so the strings in the
        // result are the lasting copy.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(root / "out.txt"),
                readFile(root / "err.txt")};
    }

    // The relative paths of everything under root/work, folders included, at any depth. It
    // compares names, not contents; tests that care about bytes, modes or links use FolderSnapshot
    // instead.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "work")) {
            names.insert(fs::relative(entry.path(), root / "work").string());
        }
        return names;
    }

    // Set by SetUp and removed with everything in it by TearDown. Tests may put their own folders
    // beside work, as those with a snapshot for each case do.
    fs::path root;
};

}  // namespace

// Each case runs in the same folder, which has to stay as it was, so one case that left a file
// behind would also make the following ones fail.
TEST_F(ExportToolTest, BadArgumentsFailWithOneLineAndNoFile) {
    // A folder under an output file's name, for the last case. Because it exists from the start,
    // the listings are compared with the one taken here and not with an empty set.
    fs::create_directory(root / "work" / "taken.ply");
    const std::set<std::string> before = listing();
    // The common start of the radius messages; each case adds the refused text in quotes, exactly
    // as it was typed. The lower bound is the smallest normal float, so 1e-44, which a float can
    // hold only as a subnormal, is refused as well as 0.
    const std::string radiusRange =
        "radius must be a float from 1.17549435e-38 (smaller ones collapse the facets) to "
        "3.40282347e+38, not ";
    // The two statuses tell apart what went wrong: 2 when the arguments themselves are refused, 1
    // when they are valid but the file cannot be written, as with a missing folder.
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string message;
        int status;
    } cases[] = {
        {"no arguments",
         {},
         "nothing to do: give an output file (-o PATH) or --stats (see --help)",
         2},
        {"unknown option",
         {"--colour", "red", "-o", "s.obj"},
         "unknown option '--colour' (see --help)",
         2},
        {"value missing", {"-o", "s.obj", "--radius"}, "option --radius needs a value", 2},
        {"value on a flag", {"--flat=yes", "-o", "s.obj"}, "option --flat takes no value", 2},
        {"level above 10",
         {"-s", "11", "-o", "s.obj"},
         "subdivision must be a whole number from 0 to 10, not '11'",
         2},
        {"negative level",
         {"--subdivision=-1", "-o", "s.obj"},
         "subdivision must be a whole number from 0 to 10, not '-1'",
         2},
        {"level with junk",
         {"-s", "3x", "-o", "s.obj"},
         "subdivision must be a whole number from 0 to 10, not '3x'",
         2},
        {"zero radius", {"-r", "0", "-o", "s.obj"}, radiusRange + "'0'", 2},
        {"negative radius", {"-r", "-2", "-o", "s.obj"}, radiusRange + "'-2'", 2},
        {"radius not a number", {"-r", "nan", "-o", "s.obj"}, radiusRange + "'nan'", 2},
        {"infinite radius", {"-r", "inf", "-o", "s.obj"}, radiusRange + "'inf'", 2},
        {"radius beyond float", {"-r", "1e39", "-o", "s.obj"}, radiusRange + "'1e39'", 2},
        {"empty radius", {"--radius=", "-o", "s.obj"}, radiusRange + "''", 2},
        {"unknown grid",
         {"--stats", "--grid", "hex"},
         "grid must be normalized, equal-angle, quadratic, spherified, equal-area, "
         "smooth-equal-area or all, not 'hex'",
         2},
        {"every grid into one file",
         {"--stats", "--grid", "all", "-o", "s.obj"},
         "--grid all goes with --stats only: a file holds one grid",
         2},
        {"subnormal radius", {"-r", "1e-44", "-o", "s.stl"}, radiusRange + "'1e-44'", 2},
        {"radius just below the smallest normal float",
         {"-r", "1.1754942e-38", "-o", "s.stl"},
         radiusRange + "'1.1754942e-38'",
         2},
        {"empty output after =",
         {"--stats", "--output="},
         "option --output needs a file's path",
         2},
        {"empty output", {"-o", "", "-s", "1"}, "option -o needs a file's path", 2},
        {"an ending and no name",
         {"-o", ".obj"},
         "the output .obj has an ending but no name: put one before it (sphere.obj)",
         2},
        {"an ending and no name in a folder",
         {"-o", "out/.GLB"},
         "the output out/.GLB has an ending but no name: put one before it (sphere.GLB)",
         2},
        {"unknown ending with a space",
         {"-o", "my ball.gltf"},
         "unknown file ending of 'my ball.gltf' (use .obj, .ply, .glb or .stl)",
         2},
        {"unknown grid in capitals",
         {"--stats", "--grid", "HEX"},
         "grid must be normalized, equal-angle, quadratic, spherified, equal-area, "
         "smooth-equal-area or all, not 'HEX'",
         2},
        {"unknown ending",
         {"-o", "s.gltf"},
         "unknown file ending of s.gltf (use .obj, .ply, .glb or .stl)",
         2},
        {"no ending",
         {"-o", "sphere"},
         "unknown file ending of sphere (use .obj, .ply, .glb or .stl)",
         2},
        {"weld and flat",
         {"--weld", "--flat", "-o", "s.glb"},
         "--weld joins the smooth build's faces; it does not go with --flat",
         2},
        {"flat STL",
         {"--flat", "-o", "s.stl"},
         "an STL file holds the welded sphere, closed for printing: use --weld or leave out --flat "
         "and --smooth",
         2},
        {"smooth STL",
         {"-o", "s.stl", "--smooth"},
         "an STL file holds the welded sphere, closed for printing: use --weld or leave out --flat "
         "and --smooth",
         2},
        {"material of a PLY",
         {"--material", "grid512.bmp", "-o", "s.ply"},
         "a material goes with an OBJ or glTF file only, not s.ply",
         2},
        {"material without a picture",
         {"--material=", "-o", "s.obj"},
         "option --material needs a picture's path",
         2},
        {"missing folder",
         {"-o", "missing/s.obj"},
         "cannot write missing/s.obj: No such file or directory",
         1},
        {"missing folder with a space, quoted as the tool's own lines quote it",
         {"-o", "no such/s.obj"},
         "cannot write 'no such/s.obj': No such file or directory",
         1},
        {"target is a folder", {"-o", "taken.ply"}, "cannot write taken.ply: Is a directory", 1},
    };
    for (const auto& c : cases) {
        // The whole of standard error is compared, so a second line, a usage text or a warning
        // would fail the case just as a wrong message would.
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.err, "cubesphere-export: " + c.message + "\n") << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(listing(), before) << c.name;
    }
}

TEST_F(ExportToolTest, HelpAndStats) {
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix that
    // does not search the rest of the text. The same form is used throughout these tests.
    EXPECT_EQ(help.out.rfind("usage: cubesphere-export [options]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    // Mixes short and long options, and a value after = with values in the next argument, so both
    // ways of giving a value are covered by one successful run.
    const ToolRun stats = run({"--stats", "-s", "6", "--grid=normalized", "-r", "2"});
    // Subdivision 6 halves a face's edge six times: 2^6 = 64 cells a side, the 64 x 64 of the
    // expected heading. The prefix stops within the area figure, so its later digits are not fixed
    // here.
    EXPECT_EQ(stats.status, 0) << stats.err;
    // The figures themselves are pinned in CellQualityTest; here the lines and their rounding.
    EXPECT_EQ(stats.out.rfind("Cell quality: subdivision 6, normalized grid, 64 x 64 cells per "
                              "cube face, radius 2\n  cell area (spherical):      largest 0.0039",
                              0),
              0u)
        << stats.out;
    // Pieces of the remaining lines, looked for anywhere in the output. Those with a closing line
    // break also fix the number of decimals, since a further digit would stand before the break.
    for (const char* want :
         {"ratio 5.0307\n", "standard deviation / mean 0.3795\n", "ratio 2.0987\n",
          "  edge length (great-circle): ", "  diagonal (great-circle):    longest 0.0883",
          "  corner angle:               worst 29.4722, mean 9.9728 degrees from 90 (the cube "
          "corners left out)\n"}) {
        EXPECT_NE(stats.out.find(want), std::string::npos) << "want " << want << " in\n"
                                                           << stats.out;
    }
    // Neither run names an output file, so the working folder has to be empty after both.
    EXPECT_TRUE(listing().empty());
}

// Every grid at every level up to the one given, one Markdown row each, in the order of the grids.
TEST_F(ExportToolTest, StatsTableOfEveryGrid) {
    const ToolRun r = run({"--stats", "--grid", "all", "-s", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Cell quality of every grid, levels 0 to 2 (cubesphere-export --stats "
                          "--grid all)\n\n| Grid | Level | Area ratio | Area spread | Edge ratio | "
                          "Diagonal ratio | Worst angle | Mean angle |\n|---|",
                          0),
              0u)
        << r.out;
    std::vector<std::string> rows;
    // Each find stops at the line break before a row, and the row is cut from the character after
    // it up to the next break. The search then goes on from at + 1, so that the break that ends
    // this row can begin the next. The heading row counts as row 0; the separator line starts with
    // |- and no space, so it is passed over.
    for (std::size_t at = r.out.find("\n| "); at != std::string::npos;
         at = r.out.find("\n| ", at + 1)) {
        rows.push_back(r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1));
    }
    // One heading row, then levels 0, 1 and 2 of six grids: 1 + 6 * 3 = 19 rows. It has to be an
    // ASSERT because the cases below index into rows.
    ASSERT_EQ(rows.size(), 1 + 6 * 3u) << r.out;
    // clang-format off
    const struct { std::size_t row; const char* want; } cases[] = {
        {1, "| normalized | 0 | 1.0000 | 0.0000 | 1.0000 | 1.0000 | - | - |"},
        {3, "| normalized | 2 | 2.4720 | 0.3336 | 1.6821 | 1.8936 | 18.435 | 7.993 |"},
        {4, "| equal-angle | 0 |"},
        {15, "| equal-area | 2 | 1.0629 | 0.0255 | 1.4019 | 1.1710 | 22.610 | 6.430 |"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // A row's index is 1 + 3 * grid + level. Row 15 is thus 1 + 3 * 4 + 2: the fifth grid at
        // level 2. Comparing prefixes lets the equal-angle case check the name and level alone.
        EXPECT_EQ(rows[c.row].rfind(c.want, 0), 0u)
            << "have " << rows[c.row] << "\nwant " << c.want;
    }
    EXPECT_TRUE(listing().empty());
}

// The file's first line says how to make it again; --stats beside -o does both, and the tool
// reports what it wrote.
TEST_F(ExportToolTest, WritesTheFileItWasAskedFor) {
    // The ending in mixed case has to be recognised, and the name has to be kept as it was typed
    // in the file, in the report and in the regenerate line.
    const ToolRun r = run({"--smooth", "--radius=2.5", "-s", "2", "-o", "S.Obj", "--stats"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Cell quality: subdivision 2, equal-angle grid", 0), 0u) << r.out;
    // At level 2 a face has 5 x 5 vertices and 4 x 4 cells. The smooth build keeps six separate
    // faces: 6 * 25 = 150 vertices, 6 * 16 * 2 = 192 triangles and 3 * 192 = 576 indices. The
    // leading line break makes sure that the report stands on a line of its own after the
    // statistics.
    const std::string wrote =
        "\nwrote S.Obj: smooth build, subdivision 2, 150 vertices, 192 triangles, 576 indices\n";
    // Compares the end of the output. The min keeps the start position at 0 when the output is
    // shorter than the expected text; without it the subtraction would wrap round and substr would
    // throw instead of showing what was printed.
    EXPECT_EQ(r.out.substr(r.out.size() - std::min(r.out.size(), wrote.size())), wrote) << r.out;
    EXPECT_EQ(listing(), std::set<std::string>{"S.Obj"});
    const std::string text = readFile(root / "work" / "S.Obj");
    // The line does not echo the command: -s comes back as --subdivision, --radius=2.5 as two
    // words, and the options stand in the tool's own order. --stats is left out, as it does not
    // change the file.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "# written by cubesphere-export; to regenerate: cubesphere-export --radius 2.5 "
              "--subdivision 2 --smooth --output S.Obj");
    // A corner of the cube pushed out to the sphere has three equal coordinates, radius / sqrt(3):
    // 2.5 / 1.7320508 is about 1.44338. This shows that the radius reached the points and not just
    // the comment.
    EXPECT_NE(text.find("\nv 1.4433758 1.4433758 1.4433758\n"), std::string::npos);
}

// --weld (alone, after --smooth, or taken for an STL) writes the welded sphere; --material
// writes the OBJ's material file beside it.
TEST_F(ExportToolTest, WeldedAndTextured) {
    // The counts follow from the build. Welded has 6 * 4^level + 2 vertices: 8, 26 and 386 at
    // levels 0, 1 and 3. Flat gives each cell four vertices of its own: 6 * 4 = 24 at level 0. The
    // STL case names no build and gets the welded one, while the OBJ case names none and gets the
    // flat one.
    const struct {
        std::vector<std::string> args;
        std::string out;
        std::set<std::string> files;
    } cases[] = {
        {{"--weld", "-s", "1", "-o", "w.glb"},
         "wrote w.glb: welded build, subdivision 1, 26 vertices, 48 triangles, 144 indices\n",
         {"w.glb"}},
        {{"--smooth", "--weld", "-s", "3", "-o", "w.ply"},
         "wrote w.ply: welded build, subdivision 3, 386 vertices, 768 triangles, 2304 indices\n",
         {"w.ply"}},
        {{"-s", "0", "-o", "w.STL"},
         "wrote w.STL: welded build, subdivision 0, 8 vertices, 12 triangles, 36 indices\n",
         {"w.STL"}},
        {{"-s", "0", "-o", "t.obj", "--material", "grid512.bmp"},
         "wrote t.obj: flat build, subdivision 0, 24 vertices, 12 triangles, 36 indices\n"
         "wrote t.mtl: material with grid512.bmp\n",
         {"t.obj", "t.mtl"}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, so that the listing shows the files of this run alone and a
        // material file left by an earlier case could not pass for a new one.
        fs::remove_all(root / "work");
        fs::create_directories(root / "work");
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 0) << c.out << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(listing(), c.files) << c.out;
    }
    // Reads what the last case left in the folder, so the OBJ with a material has to stay last in
    // the table. The picture itself does not exist: for an OBJ its name is written, but the file
    // is not needed.
    const std::string obj = readFile(root / "work" / "t.obj");
    EXPECT_EQ(
        obj.rfind("# written by cubesphere-export; to regenerate: cubesphere-export --radius 1 "
                  "--subdivision 0 --flat --material grid512.bmp --output t.obj\nmtllib t.mtl\n",
                  0),
        0u)
        << obj.substr(0, 200);
}

namespace {

// The first `count` positions of an OBJ's v lines or of a PLY's vertex records (8 floats each).
std::vector<float> readPositions(const std::string& file, bool ply, std::size_t count) {
    // Gets fewer than 3 * count floats when the file holds fewer points, so callers check the size
    // before they index into it.
    std::vector<float> positions;
    if (ply) {
        // The records start right after the header's last line; 11 is the length of end_header
        // with its line break.
        const std::size_t start = file.find("end_header\n") + 11;
        // A record is 8 floats of 4 bytes, 32 in all, with the position first. The second
        // condition requires the whole record to lie within the file, so a file cut short ends the
        // loop and is not read past its end.
        for (std::size_t m = 0; m < count && start + 32 * (m + 1) <= file.size(); ++m) {
            float record[3];
            std::memcpy(record, file.data() + start + 32 * m, sizeof(record));
            positions.insert(positions.end(), record, record + 3);
        }
        return positions;
    }
    // The space after v keeps the vn and vt lines out, and the leading line break keeps out a v
    // inside a comment or a name. The search goes on one character after each match.
    for (std::size_t at = file.find("\nv ");
         at != std::string::npos && positions.size() < 3 * count; at = file.find("\nv ", at + 1)) {
        float x = 0, y = 0, z = 0;
        if (std::sscanf(file.c_str() + at, "\nv %f %f %f", &x, &y, &z) == 3) {
            positions.insert(positions.end(), {x, y, z});
        }
    }
    return positions;
}

}  // namespace

// --grid moves the written mesh onto that grid in every format: the report names the grid, the
// file's first line says how to make it again, and the +X face of an OBJ or PLY holds the grid's
// own points.
TEST_F(ExportToolTest, EveryGridInEveryFormat) {
    const float radius = 1.5f;
    const unsigned int n = 5;  // level 2
    for (Grid grid : allGrids) {
        const std::string name = getGridName(grid);
        // The tool names the grid in its report and in the regenerate line only when it is not the
        // default equal-angle one, so the expected text is empty there. The same string decides
        // below whether --grid is expected.
        const std::string said = grid == Grid::equalAngle ? "" : name + " grid, ";
        // The reference comes from the library: 3 doubles for each of the 5 x 5 points of one
        // face, at radius 1, since they are multiplied by the radius before they are compared.
        const std::vector<double> face = getFaceGrid(grid, n);
        for (const char* ending : {"obj", "ply", "glb", "stl"}) {
            const bool stl = std::string(ending) == "stl";
            const std::string file = "g." + std::string(ending);
            std::vector<std::string> args = {"--grid", name, "-s", "2", "-r", "1.5", "-o", file};
            // The STL case gives no build option, because an STL refuses --smooth and takes the
            // welded build by itself.
            if (!stl) {
                args.push_back("--smooth");
            }
            fs::remove_all(root / "work");
            fs::create_directories(root / "work");
            const ToolRun r = run(args);
            EXPECT_EQ(r.status, 0) << name << " " << ending << ": " << r.err;
            // The STL reports 6 * 16 + 2 = 98 vertices, the smooth formats 6 * 25 = 150. The
            // triangles are the same in both, as welding joins vertices and takes no cell away.
            EXPECT_EQ(r.out, "wrote " + file + ": " + (stl ? "welded" : "smooth") + " build, " +
                                 said + "subdivision 2, " + (stl ? "98" : "150") +
                                 " vertices, 192 triangles, 576 indices\n");
            EXPECT_EQ(listing(), std::set<std::string>{file}) << name;
            const std::string content = readFile(root / "work" / file);
            // For these two formats the check ends with the report and the listing; the text
            // search and the positions below are for OBJ and PLY.
            if (stl || std::string(ending) == "glb") {
                continue;
            }
            const bool ply = std::string(ending) == "ply";
            // In an OBJ the line is the first of the file, while a PLY has it further down in its
            // header, where it is found by the line break and the keyword before it.
            const std::string comment = ply ? "\ncomment written by" : "# written by";
            const std::size_t at = content.find(comment);
            ASSERT_NE(at, std::string::npos) << name << " " << ending;
            // The search for the end starts at at + 1 because in a PLY at itself is a line break;
            // starting at at would give an empty line.
            const std::string first = content.substr(at, content.find('\n', at + 1) - at);
            EXPECT_NE(first.find(" --smooth" + (said.empty() ? "" : " --grid " + name) +
                                 " --output " + file),
                      std::string::npos)
                << first;
            // The first 25 vertices of the file are one whole face, so 75 floats are compared. The
            // size check comes first, since the loop reads positions by the index of face.
            const std::vector<float> positions = readPositions(content, ply, n * n);
            ASSERT_EQ(positions.size(), face.size()) << name << " " << ending;
            for (std::size_t k = 0; k < face.size(); ++k) {
                EXPECT_NEAR(positions[k], face[k] * radius, 1e-6)
                    << name << " " << ending << ", float " << k;
            }
        }
    }
}

namespace {

// Puts four bytes together from the last down to the first, so the result does not depend on the
// machine's byte order: 01 02 00 00 gives 0x0201 = 513. The cast to an unsigned byte matters where
// char is signed, as a byte of 0x80 or more would otherwise set all the higher bits.
std::uint32_t readLe32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = (value << 8) | std::uint8_t(bytes[at + k]);
    }
    return value;
}

// The arrays a PLY of the tool's holds; texture coordinates as the file has them, (s, v = 1 - t).
struct PlyMesh {
    // Flat arrays in the layout of the library's own: 3 floats a vertex for positions and normals,
    // 2 for texture coordinates, so that they can be compared entry by entry.
    std::vector<float> positions, normals, texCoords;
    std::vector<unsigned int> indices;
};

// Empty arrays and a message when the file is not the tool's binary PLY.
PlyMesh readPly(const std::string& bytes, std::string& problem) {
    // Fills mesh as it goes, so a return with a problem found after the vertices were read has to
    // give a fresh PlyMesh; the earlier returns can hand back mesh, which is still empty there.
    PlyMesh mesh;
    unsigned long vertexCount = 0, faceCount = 0;
    const std::size_t vertexAt = bytes.find("\nelement vertex ");
    const std::size_t faceAt = bytes.find("\nelement face ");
    const std::size_t end = bytes.find("end_header\n");
    // The order of the conditions matters: the two sscanf calls add the found positions to the
    // start of the text, which is valid only once the npos tests before them have passed.
    if (vertexAt == std::string::npos || faceAt == std::string::npos || end == std::string::npos ||
        std::sscanf(bytes.c_str() + vertexAt, "\nelement vertex %lu", &vertexCount) != 1 ||
        std::sscanf(bytes.c_str() + faceAt, "\nelement face %lu", &faceCount) != 1) {
        problem = "no PLY header";
        return mesh;
    }
    const std::size_t start = end + 11;
    // A vertex takes 32 bytes and a face 13: one byte for the number of corners and three indices
    // of 4 bytes. With 8 vertices and 12 faces, 256 + 156 = 412 bytes have to follow the header.
    // Demanding the exact size here is what keeps the copies in both loops below within the
    // string.
    if (bytes.size() != start + 32 * vertexCount + 13 * faceCount) {
        problem = "file size " + std::to_string(bytes.size()) + " for " +
                  std::to_string(vertexCount) + " vertices and " + std::to_string(faceCount) +
                  " faces";
        return mesh;
    }
    for (std::size_t m = 0; m < vertexCount; ++m) {
        // One vertex as it is stored: position in floats 0 to 2, normal in 3 to 5 and texture
        // coordinates in 6 and 7.
        float record[8];
        std::memcpy(record, bytes.data() + start + 32 * m, sizeof(record));
        mesh.positions.insert(mesh.positions.end(), record, record + 3);
        mesh.normals.insert(mesh.normals.end(), record + 3, record + 6);
        mesh.texCoords.insert(mesh.texCoords.end(), record + 6, record + 8);
    }
    for (std::size_t t = 0; t < faceCount; ++t) {
        const std::size_t at = start + 32 * vertexCount + 13 * t;
        // The byte before a face's indices is its number of corners. The 13-byte step holds for
        // triangles alone, so another number would put all following faces out of place.
        if (bytes[at] != '\3') {
            problem = "face " + std::to_string(t) + " is not a triangle";
            return PlyMesh();
        }
        for (int k = 0; k < 3; ++k) {
            mesh.indices.push_back(readLe32(bytes, at + 1 + 4 * k));
        }
    }
    return mesh;
}

// Where two arrays first differ, or "" when they are equal bit for bit.
template <typename T>
std::string compareArrays(const char* name, const std::vector<T>& have, const T* want,
                          std::size_t wantSize) {
    // The sizes are compared first, so that the loop may index both arrays with the same k; want
    // is a bare pointer and carries no size of its own.
    if (have.size() != wantSize) {
        return std::string(name) + ": " + std::to_string(have.size()) + " values, want " +
               std::to_string(wantSize);
    }
    for (std::size_t k = 0; k < wantSize; ++k) {
        // Compares bytes, not values: 0 and -0 count as different although == calls them equal,
        // and two NaNs with the same bits count as equal although == does not.
        if (std::memcmp(&have[k], &want[k], sizeof(T)) != 0) {
            return std::string(name) + "[" + std::to_string(k) + "]: have " +
                   std::to_string(have[k]) + ", want " + std::to_string(want[k]);
        }
    }
    return "";
}

}  // namespace

// What the tool writes is the library's mesh itself: every build of every grid at levels 0 to 8,
// read back from the tool's PLY and held bit for bit against the library's own arrays (the
// writers' formats are held against the arrays in MeshExportTest).
TEST_F(ExportToolTest, FileHoldsTheLibrarysArrays) {
    const float radius = 1.5f;
    const char* const builds[] = {"--flat", "--smooth", "--weld"};
    for (Grid grid : allGrids) {
        // Six grids, nine levels and three builds make 162 runs of the tool, each followed by a
        // build of the same mesh in the test itself.
        for (int level = 0; level <= 8; ++level) {
            for (const char* build : builds) {
                const std::string name = std::string(getGridName(grid)) + " level " +
                                         std::to_string(level) + " " + build;
                const ToolRun r = run({"--grid", getGridName(grid), "-s", std::to_string(level),
                                       "-r", "1.5", build, "-o", "s.ply"});
                ASSERT_EQ(r.status, 0) << name << ": " << r.err;
                EXPECT_EQ(r.err, "") << name;  // a sanitizer's report included
                std::string problem;
                // Each run replaces the same s.ply, so it has to be read before the next run
                // starts. The status was asserted above; otherwise the file of the run before
                // could be taken for this one's.
                const PlyMesh have = readPly(readFile(root / "work" / "s.ply"), problem);
                ASSERT_EQ(problem, "") << name;

                std::vector<std::string> differences;
                // A generic lambda, because the two sphere classes are separate types that share
                // the names of their getters. It stores finished strings, which stay valid after
                // the sphere handed to it is gone.
                const auto compare = [&](const auto& sphere) {
                    const std::size_t v = sphere.getVertexCount();
                    std::vector<float> upward(sphere.getTexCoords(), sphere.getTexCoords() + 2 * v);
                    // The odd entries are the second coordinates, which the file holds turned
                    // round as 1 - t. They are computed in float like the rest of the array, since
                    // the comparison allows no rounding difference at all.
                    for (std::size_t m = 1; m < upward.size(); m += 2) {
                        upward[m] = 1.0f - upward[m];
                    }
                    differences = {
                        compareArrays("positions", have.positions, sphere.getVertices(), 3 * v),
                        compareArrays("normals", have.normals, sphere.getNormals(), 3 * v),
                        compareArrays("texture coordinates", have.texCoords, upward.data(),
                                      upward.size()),
                        compareArrays("indices", have.indices, sphere.getIndices(),
                                      std::size_t(sphere.getIndexCount()))};
                };
                if (std::string(build) == "--weld") {
                    // The sphere is a temporary that lives until compare returns, which covers all
                    // use of the pointers its getters give.
                    compare(WeldedCubesphere(radius, level, grid));
                } else {
                    compare(Cubesphere(radius, level, std::string(build) == "--smooth", grid));
                }
                // An empty string stands for an equal array, so a failure prints the first
                // differing entry of each array and not the arrays themselves.
                for (const std::string& difference : differences) {
                    EXPECT_EQ(difference, "") << name;
                }
            }
        }
    }
}

namespace {

// A 3 x 2 picture, bottom row first as BMP files store it: 24 bits a pixel, rows padded to 12
// bytes, or 16 bits (which glTF's PNG does not take from us).
std::string picture(int bits) {
    // BMP rows are padded to a multiple of 4 bytes. Three pixels take 9 bytes at 24 bits, padded
    // to 12, and 6 bytes at 16 bits, padded to 8; two rows make 24 or 16 bytes.
    const BmpFiles::Bytes pixels(2 * (bits == 24 ? 12 : 8), 0x80);
    const BmpFiles::Bytes file = BmpFiles::bmpFile(3, 2, bits, 0, pixels);
    return std::string(file.begin(), file.end());
}

// An 8-bit RLE8 picture of 64 x 64 pixels whose stream of 2 bytes cannot hold them.
const std::string rle8Picture = [] {
    const BmpFiles::Bytes file = BmpFiles::bmpFile(64, 64, 8, 1, {0, 1});
    return std::string(file.begin(), file.end());
}();

// A 2 x 1 32-bit BI_BITFIELDS picture: red 0x00FF0000, blue 0x000000FF, green as given.
std::string maskedPicture(std::uint32_t green) {
    // The order is red, green, blue, alpha. Of the greens the cases use, 0x00FFFF00 is 16 bits
    // wide, and 0x0001FE00 is 8 bits wide but reaches up to bit 16, which red also holds. The two
    // are refused at different steps, with different messages.
    const std::uint32_t masks[4] = {0x00FF0000, green, 0x000000FF, 0};
    const BmpFiles::Bytes file = BmpFiles::bmpFile(2, 1, 32, 3, BmpFiles::Bytes(8, 0x40), masks);
    return std::string(file.begin(), file.end());
}

// Common Linux file systems allow 255 bytes in a name, and with the 4 of the ending these names
// have 250, 255 and 256. The temporary file carries the target's name and a suffix, as the test
// that stops a write shows: 250 leaves five bytes for that suffix and 255 none, yet both names
// have to work.
const std::string name250 = std::string(246, 'n') + ".ply";
const std::string name255 = std::string(251, 'n') + ".ply";
const std::string name256 = std::string(252, 'n') + ".ply";

}  // namespace

// Each case in a fixture folder of its own, looked at before and after the run: every entry's
// kind, bytes, mode and link target. A failed run changes nothing; a successful one gives the
// files in `written` new contents and changes nothing else (no temporary file left, a link
// still a link, a replaced file with its old mode, a new one with 0666 less the umask 022).
TEST_F(ExportToolTest, FilesReplacedWholeOrNotAtAll) {
    using FolderSnapshot::file;
    using FolderSnapshot::folder;
    using FolderSnapshot::link;
    using Texts = std::vector<std::pair<std::string, std::string>>;  // entry, bytes
    const std::string controlName = " (the name holds a line break or another control character)";
    struct Case {
        const char* name;
        Snapshot fixture;
        std::vector<std::string> args;
        int status = 0;
        std::string err;  // after "cubesphere-export: "
        std::vector<std::string> written = {};
        Texts holds = {};
        Texts lacks = {};
        std::string before = "";  // shell commands before the run
    };
    // clang-format off
    const Case cases[] = {
        {"the material kept when the OBJ's place is a folder", {{"d.mtl", file("mine\n")}, {"d.obj", folder()}},
         {"-s", "1", "--material", "p.bmp", "-o", "d.obj"}, 1, "cannot write d.obj: Is a directory"},
        {"an OBJ and its material replaced together, modes kept", {{"d.obj", file("old\n", 0600)}, {"d.mtl", file("mine\n", 0640)}},
         {"-s", "0", "--material", "p.bmp", "-o", "d.obj"}, 0, "", {"d.obj", "d.mtl"},
         {{"d.obj", "\nmtllib d.mtl\n"}, {"d.mtl", "\nmap_Kd p.bmp\n"}}},
        {"a 0600 file stays 0600", {{"m.ply", file("old", 0600)}}, {"-s", "1", "-o", "m.ply"}, 0, "", {"m.ply"}},
        {"an executable file stays executable", {{"m.stl", file("old", 0751)}}, {"-s", "0", "-o", "m.stl"}, 0, "", {"m.stl"}},
        {"through a link to the file it names", {{"link.ply", link("real.ply")}, {"real.ply", file("old")}},
         {"-o", "link.ply"}, 0, "", {"real.ply"}},
        {"through a link into another folder", {{"out", folder()}, {"out/real.glb", file("old", 0600)}, {"link.glb", link("out/real.glb")}},
         {"-o", "link.glb"}, 0, "", {"out/real.glb"}},
        {"a dangling link: the file it names made", {{"link.stl", link("made.stl")}}, {"-s", "0", "-o", "link.stl"}, 0, "", {"made.stl"}},
        {"a link to a folder", {{"sub", folder()}, {"l.ply", link("sub")}}, {"-o", "l.ply"}, 1, "cannot write l.ply: Is a directory"},
        {"a loop of links", {{"a.ply", link("b.ply")}, {"b.ply", link("a.ply")}}, {"-o", "a.ply"}, 1,
         "cannot write a.ply: Too many levels of symbolic links"},
        {"a 250-character name", {}, {"-s", "0", "-o", name250}, 0, "", {name250}},
        {"a 255-character name over an old file", {{name255, file("old")}}, {"-s", "0", "-o", name255}, 0, "", {name255}},
        {"a 256-character name", {}, {"-s", "0", "-o", name256}, 1, "cannot write " + name256 + ": File name too long"},
        {"a line break in the OBJ's name, with a material", {}, {"--material", "p.bmp", "-o", "nl\nv 9 9 9.obj"}, 1,
         "cannot write $'nl\\nv 9 9 9.obj': an OBJ cannot name $'nl\\nv 9 9 9.mtl'" + controlName},
        {"a line break in the picture's name", {{"b.obj", file("old")}}, {"--material", "p\nv 9 9 9.bmp", "-o", "b.obj"}, 1,
         "cannot write b.obj: an OBJ cannot name $'p\\nv 9 9 9.bmp'" + controlName},
        {"a line break in the OBJ's name, no material", {}, {"-s", "0", "-o", "nl\nv 9 9 9.obj"}, 0, "", {"nl\nv 9 9 9.obj"},
         {}, {{"nl\nv 9 9 9.obj", "\nv 9 9 9"}}},
        {"a line break in the PLY's name", {}, {"-s", "0", "-o", "nl\nend_header\n.ply"}, 0, "", {"nl\nend_header\n.ply"},
         {{"nl\nend_header\n.ply", "\nproperty float x\n"}}, {{"nl\nend_header\n.ply", "\nend_header\n.ply"}}},
        {"a name that is not UTF-8 in a glb", {}, {"-s", "0", "-o", "\xff\xfe.glb"}, 0, "", {"\xff\xfe.glb"},
         {{"\xff\xfe.glb", "\"generator\":\"written by cubesphere-export"}}, {{"\xff\xfe.glb", "\xff\xfe"}}},
        {"a glb with its picture", {{"p.bmp", file(picture(24))}}, {"-s", "1", "--material", "p.bmp", "-o", "t.glb"}, 0, "", {"t.glb"},
         {{"t.glb", "\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"}]"}, {"t.glb", "\x89PNG\r\n\x1a\n"}}},
        {"a glb with a picture in its folder", {{"out", folder()}, {"out/p.bmp", file(picture(24))}},
         {"-s", "0", "--material", "p.bmp", "-o", "out/t.glb"}, 0, "", {"out/t.glb"}, {{"out/t.glb", "\x89PNG"}}},
        {"a glb whose picture is missing", {{"t.glb", file("old")}}, {"--material", "none.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture none.bmp: No such file or directory"},
        {"a glb with a 16-bit picture", {{"p.bmp", file(picture(16))}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot embed the picture p.bmp: a 16-bit BMP (8, 24 and 32 bits go into glTF)"},
        // Names that readers of an OBJ's mtllib and map_Kd lines would take for options or for
        // another name: written as a path they read, or refused.
        {"a picture named like an option", {{"b.obj", file("old")}}, {"-s", "0", "--material", "-s.bmp", "-o", "b.obj"}, 0, "", {"b.obj", "b.mtl"},
         {{"b.mtl", "\nmap_Kd ./-s.bmp\n"}}},
        {"a picture named like an option and its value", {}, {"-s", "0", "--material", "-clamp on.bmp", "-o", "b.obj"}, 0, "", {"b.obj", "b.mtl"},
         {{"b.mtl", "\nmap_Kd ./-clamp on.bmp\n"}}},
        {"an OBJ named like an option", {}, {"-s", "0", "--material", "p.bmp", "-o", "-x.obj"}, 0, "", {"-x.obj", "-x.mtl"},
         {{"-x.obj", "\nmtllib ./-x.mtl\n"}}},
        {"two spaces in the picture's name", {{"b.obj", file("old")}, {"b.mtl", file("mine")}}, {"--material", "my  grid.bmp", "-o", "b.obj"}, 1,
         "cannot write b.obj: an OBJ cannot name 'my  grid.bmp' (the name holds two spaces in a row, which readers read as one)"},
        {"an option inside the picture's name", {{"b.obj", file("old")}}, {"--material", "grid -clamp on.bmp", "-o", "b.obj"}, 1,
         "cannot write b.obj: an OBJ cannot name 'grid -clamp on.bmp' (a word of the name starts with '-', which readers take for an option)"},
        // A picture that is not a regular file is refused before it is opened or read: a FIFO
        // would block for good, /dev/zero never end (timeout's 124 if either did).
        {"a FIFO as the picture", {{"t.glb", file("old")}}, {"--material", "../p.fifo", "-o", "t.glb"}, 1,
         "cannot read the picture ../p.fifo: it is a FIFO, not a BMP file", {}, {}, {}, "mkfifo ../p.fifo && timeout 20"},
        {"a link to a FIFO as the picture", {{"t.glb", file("old")}, {"p.bmp", link("../q.fifo")}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: it is a FIFO, not a BMP file", {}, {}, {}, "mkfifo ../q.fifo && timeout 20"},
        {"a device as the picture", {{"t.glb", file("old")}, {"p.bmp", link("/dev/zero")}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: it is a character device, not a BMP file", {}, {}, {}, "timeout 20"},
        {"a folder as the picture", {{"t.glb", file("old")}, {"p.bmp", folder()}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: it is a folder, not a BMP file"},
        // The reader's own sentences, as it writes them.
        {"a picture cut short", {{"t.glb", file("old")}, {"p.bmp", file("BM")}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: BMP header is truncated."},
        {"an RLE8 picture cut short", {{"t.glb", file("old")}, {"p.bmp", file(rle8Picture)}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: RLE8 data is too short for the image."},
        {"a mask of 16 bits", {{"t.glb", file("old")}, {"p.bmp", file(maskedPicture(0x00FFFF00))}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot read the picture p.bmp: Unsupported BI_BITFILEDS mode."},
        {"a 32-bit picture whose masks overlap", {{"t.glb", file("old")}, {"p.bmp", file(maskedPicture(0x0001FE00))}}, {"--material", "p.bmp", "-o", "t.glb"}, 1,
         "cannot embed the picture p.bmp: its BI_BITFIELDS masks are not separate runs of at most 8 bits within its 32 bits "
         "(red 0x00ff0000, green 0x0001fe00, blue 0x000000ff, alpha 0x00000000)"},
        {"the file size limit", {{"big.glb", file("old", 0600)}}, {"-s", "6", "-o", "big.glb"}, 128 + SIGXFSZ,
         "stopped by SIGXFSZ (the file size limit); the unfinished file was removed, nothing replaced",
         {}, {}, {}, "ulimit -f 1000;"},
        {"the file size limit, SIGXFSZ ignored", {{"big.glb", file("old", 0600)}}, {"-s", "6", "-o", "big.glb"}, 1,
         "cannot write big.glb: File too large", {}, {}, {}, "ulimit -f 1000; trap '' XFSZ;"},
        {"the material's file size limit", {{"d.mtl", file("mine\n")}}, {"-s", "6", "--material", "p.bmp", "-o", "d.obj"}, 128 + SIGXFSZ,
         "stopped by SIGXFSZ (the file size limit); the unfinished file was removed, nothing replaced",
         {}, {}, {}, "ulimit -f 1000;"},
    };
    // clang-format on
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, directly in root. A path such as ../p.fifo in a case
        // therefore lies outside the folder that is compared, so the FIFO does not count as a
        // change.
        const fs::path place = root / ("case" + std::to_string(index++));
        FolderSnapshot::make(place, c.fixture);
        const Snapshot before = FolderSnapshot::take(place);
        // Every entry of the fixture has to be there, and nothing more. A parent folder that a
        // case uses but does not list would show up here, before the tool runs.
        ASSERT_EQ(before.size(), c.fixture.size()) << before;
        // The umask is set in each run so that the expected mode does not depend on the caller's.
        // The case's own commands come after it and stand directly before the tool.
        const ToolRun r = run(c.args, place, "umask 022; " + c.before);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err.empty() ? "" : "cubesphere-export: " + c.err + "\n");
        const Snapshot after = FolderSnapshot::take(place);
        // The expected state starts as the old one and takes over new entries just for the names
        // in written. A failed run has none, so the same comparison then demands an unchanged
        // folder; a leftover temporary file fails it in either case.
        Snapshot want = before;
        for (const std::string& name : c.written) {
            const auto was = before.find(name);
            const auto now = after.find(name);
            // An ASSERT, because now is dereferenced in the lines below. For an output given
            // through a link, written names the file at the link's end, so the link itself still
            // has to match its old entry.
            ASSERT_NE(now, after.end()) << name << " not written:" << after;
            EXPECT_EQ(now->second.kind, FolderSnapshot::Kind::file) << name;
            // A replaced file keeps its mode, such as 0600 or 0751. A new one gets 0666 without
            // the bits of umask 022, which is 0644.
            EXPECT_EQ(now->second.mode, was == before.end() ? 0644u : was->second.mode) << name;
            EXPECT_FALSE(now->second.bytes.empty()) << name;
            if (was != before.end()) {
                // The old bytes are a short text such as old, so equal contents would mean that
                // the file was not replaced although the run reported success.
                EXPECT_NE(now->second.bytes, was->second.bytes) << name;
            }
            // Takes the new entry as it is, so the comparison below says nothing more about this
            // file: its kind, mode and contents are checked by the lines above. For a file that
            // did not exist before, this adds the entry.
            want[name] = now->second;
        }
        EXPECT_EQ(after, want) << "\nhave" << after << "\nwant" << want;
        for (const auto& [name, text] : c.holds) {
            EXPECT_NE(FolderSnapshot::readBytes(place / name).find(text), std::string::npos)
                << name << " lacks " << text;
        }
        // Texts that must not occur, such as the raw line break of a file name, which would turn
        // the rest of the name into a line of its own in the OBJ or PLY.
        for (const auto& [name, text] : c.lacks) {
            EXPECT_EQ(FolderSnapshot::readBytes(place / name).find(text), std::string::npos)
                << name << " holds " << text;
        }
    }
}

// Standard output that fails, a full disk (/dev/full) or a pipe whose reader is gone (as after
// `| head -c1`): status 1 and one line, never a silent success or a death by SIGPIPE. Figures
// that cannot be shown stop the run before any file is replaced; a report that cannot be shown
// after the files were written says which were.
TEST_F(ExportToolTest, StandardOutputFailuresAreOneLine) {
    using FolderSnapshot::file;
    enum Output { full, closedPipe };
    const std::string noSpace = "cannot write to standard output: No space left on device";
    const std::string brokenPipe = "cannot write to standard output: Broken pipe";
    struct Case {
        const char* name;
        Output output;
        std::vector<std::string> args;
        std::string err;  // after "cubesphere-export: "
        std::vector<std::string> written = {};
    };
    // clang-format off
    const Case cases[] = {
        {"--help into a full disk", full, {"--help"}, noSpace},
        {"--stats into a full disk", full, {"--stats", "-s", "2"}, noSpace},
        {"--stats --grid all into a full disk", full, {"--stats", "--grid", "all", "-s", "1"}, noSpace},
        {"--stats and a file into a full disk", full, {"--stats", "-s", "1", "-o", "b.ply"}, noSpace},
        {"--help into a closed pipe", closedPipe, {"--help"}, brokenPipe},
        {"--stats and a file into a closed pipe", closedPipe, {"--stats", "-s", "1", "-o", "b.ply"}, brokenPipe},
        {"the report of a file into a full disk", full, {"-s", "1", "-o", "b.ply"}, "wrote b.ply, but " + noSpace, {"b.ply"}},
        {"the report of a file into a closed pipe", closedPipe, {"-s", "1", "-o", "b.ply"}, "wrote b.ply, but " + brokenPipe, {"b.ply"}},
        {"the report of an OBJ and its material into a closed pipe", closedPipe, {"-s", "0", "--material", "p.bmp", "-o", "b.obj"},
         "wrote b.obj and b.mtl, but " + brokenPipe, {"b.obj", "b.mtl"}},
    };
    // clang-format on
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path place = root / ("out" + std::to_string(index++));
        // All three possible outputs exist beforehand in every case, so a file replaced by a run
        // that should have stopped earlier shows as a change.
        FolderSnapshot::make(place, {{"b.ply", file("old ply", 0600)},
                                     {"b.obj", file("old obj")},
                                     {"b.mtl", file("old mtl")}});
        const Snapshot before = FolderSnapshot::take(place);
        int out = -1;
        int ends[2] = {-1, -1};
        if (c.output == full) {
            // On Linux /dev/full accepts being opened for writing and fails each write with
            // ENOSPC, which gives the error of a full disk without filling one.
            out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else {
            // The close-on-exec flag keeps the pipe's descriptors out of the child; the copy that
            // dup2 makes as its standard output does not carry the flag and stays open.
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            close(ends[0]);  // no reader: every write fails with EPIPE
            out = ends[1];
        }
        ASSERT_GE(out, 0);
        // The exec puts the tool in the shell's place, so the status that waitpid gives is the
        // tool's own. If a shell stayed in between, it could turn a death by SIGPIPE into an
        // ordinary exit status, and the check for it below would miss it.
        std::string command = "cd " + quote(place.string()) + " && exec " + quote(EXPORT_TOOL);
        for (const std::string& arg : c.args) {
            command += " " + quote(arg);
        }
        // Redirects standard error alone. Standard output is the descriptor set up by the spawn
        // actions, which the shell passes on to the tool.
        command += " 2>" + quote((root / "err.txt").string());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Runs in the child before /bin/sh starts and makes the prepared descriptor its standard
        // output. The test's own standard output is left alone.
        posix_spawn_file_actions_adddup2(&actions, out, 1);
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(
            posix_spawn(&child, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ),
            0);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copy by now; the parent's is closed so that the cases do not pile
        // up open descriptors.
        close(out);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Tells a normal exit from a death by a signal: without handling of its own, a program
        // that writes to a pipe with no reader is ended by SIGPIPE.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(readFile(root / "err.txt"), "cubesphere-export: " + c.err + "\n");
        const Snapshot after = FolderSnapshot::take(place);
        Snapshot want = before;
        for (const std::string& name : c.written) {
            // The names in written are all part of the fixture, so at() finds them in before. In
            // the cases with an empty list nothing is taken over, and the folder has to be
            // unchanged.
            EXPECT_NE(after.at(name).bytes, before.at(name).bytes) << name;
            want[name] = after.at(name);
        }
        EXPECT_EQ(after, want) << "\nhave" << after << "\nwant" << want;
    }
}

// A real child process writing a level-9 glb (239 MB) over an older file, stopped once its
// temporary file holds 8 MB: it removes that file, says so in one line and ends with 128 + the
// signal; the folder is as it was.
TEST_F(ExportToolTest, StoppedMidWriteLeavesTheFolderAsItWas) {
    // The three usual stop signals and SIGXFSZ, which is sent here by hand, so no size limit has
    // to be set for it.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path place = root / ("signal" + std::to_string(signal));
        // The tool is given link.glb, which leads to big.glb. The run thus also shows that the
        // temporary file is made under the name of the link's target and that the link survives
        // the stop.
        FolderSnapshot::make(place, {{"big.glb", FolderSnapshot::file("old", 0600)},
                                     {"link.glb", FolderSnapshot::link("big.glb")}});
        const Snapshot before = FolderSnapshot::take(place);
        const std::string output = (place / "link.glb").string();
        const std::string errors = (root / "err.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened in the child as its standard error. The tool is started directly and not through
        // a shell, so that kill reaches the tool itself and waitpid reports its own status.
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The output path holds the whole folder, since no cd comes before the tool here.
        const char* argv[] = {EXPORT_TOOL, "-s", "9", "-o", output.c_str(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(
            posix_spawn(&child, EXPORT_TOOL, &actions, nullptr, const_cast<char**>(argv), environ),
            0);
        posix_spawn_file_actions_destroy(&actions);
        std::string temporary;
        // Looks about once a millisecond, up to 60000 times, so a tool that writes nothing ends
        // the wait after a minute or somewhat more. The loop ends as soon as a name is found.
        for (int poll = 0; poll < 60000 && temporary.empty(); ++poll) {
            for (const fs::directory_entry& entry : fs::directory_iterator(place)) {
                std::error_code ignored;
                const std::string name = entry.path().filename().string();
                // The length test comes first because compare would throw on a position past the
                // end, and size() - 4 wraps round for shorter names. The size asked for, 8 << 20 =
                // 8388608 bytes, shows that writing is well under way while most of the file is
                // still to come.
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0 &&
                    fs::file_size(entry.path(), ignored) >= (8u << 20)) {
                    temporary = name;
                }
            }
            if (temporary.empty()) {
                usleep(1000);
            }
        }
        // If the wait ran out, temporary is empty and this check fails. It is an EXPECT and not an
        // ASSERT, so the child is still signalled and waited for and does not outlive the test.
        EXPECT_EQ(temporary.rfind("big.glb.", 0), 0u) << "no temporary file seen: " << temporary;
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The tool has to exit by itself after cleaning up. Had the signal ended it by its default
        // action, WIFEXITED would be false.
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        // The number a shell would report for a death by the signal: SIGINT is 2 and gives 130,
        // SIGTERM is 15 and gives 143.
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        // sigabbrev_np gives the name without its prefix, INT for SIGINT, so SIG is put before it.
        // SIGXFSZ is spelled out because its line also explains the signal.
        const std::string name = signal == SIGXFSZ ? "SIGXFSZ (the file size limit)"
                                                   : std::string("SIG") + sigabbrev_np(signal);
        EXPECT_EQ(readFile(errors), "cubesphere-export: stopped by " + name +
                                        "; the unfinished file was removed, nothing replaced\n");
        // Equal snapshots mean that the temporary file is gone, big.glb still holds its old bytes
        // and mode 0600, and link.glb is still a link.
        EXPECT_EQ(FolderSnapshot::take(place), before);
    }
}

// Grid names in any case, as file endings are; the smallest radius that keeps the points normal
// floats is taken.
TEST_F(ExportToolTest, GridNamesInAnyCase) {
    // clang-format off
    const struct { std::vector<std::string> args; std::string out; } cases[] = {
        {{"--grid", "Equal-Area", "-s", "0", "-o", "a.PLY"}, "wrote a.PLY: flat build, equal-area grid, subdivision 0, 24 vertices, 12 triangles, 36 indices\n"},
        {{"--grid=NORMALIZED", "--weld", "-s", "1", "-o", "n.stl"}, "wrote n.stl: welded build, normalized grid, subdivision 1, 26 vertices, 48 triangles, 144 indices\n"},
        {{"--grid", "EQUAL-angle", "-r", "1.17549435e-38", "-s", "0", "-o", "e.glb"}, "wrote e.glb: flat build, subdivision 0, 24 vertices, 12 triangles, 36 indices\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        // The reports show the grid in the tool's own lower-case spelling whatever was typed, and
        // leave it out for the default, which EQUAL-angle has to be recognised as.
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // The word all is not a grid's name but goes through the same option, so it has to be accepted
    // in any case too.
    const ToolRun table = run({"--stats", "--grid", "All", "-s", "0"});
    EXPECT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.rfind("Cell quality of every grid, levels 0 to 0", 0), 0u) << table.out;
}

// The "regenerate with" line pasted into bash in the file's folder makes the same file again
// (STL is left out: its 80-byte header holds only the start of the line),
// byte for byte, whatever the names hold: it names the file, not the folder the tool ran in,
// and quotes every word that needs it (single quotes, or $'...' for line breaks and bytes that
// are not UTF-8, so that the line stays one line of printable ASCII).
TEST_F(ExportToolTest, RegenerateLinePastesBack) {
    // Holds a single quote and spaces, the characters that make quoting necessary. No such file is
    // made: an OBJ's material file just names its picture.
    const std::string picture = "it's a picture.bmp";
    // clang-format off
    const struct { std::string folder; std::string file; std::vector<std::string> more; std::string quoted; } cases[] = {
        {"out dir", "my ball.obj", {"--material", picture}, "--material 'it'\\''s a picture.bmp' --output 'my ball.obj'"},
        {"out", "nl\nv 9 9 9.ply", {"--smooth"}, "--output $'nl\\nv 9 9 9.ply'"},
        {"out", "b\xe4ll.ply", {"--weld"}, "--output $'b\\xe4ll.ply'"},
        {"out", "\xff\"x\".glb", {"--grid", "Spherified"}, "--grid spherified --output $'\\xff\"x\".glb'"},
        {"o", "plain-name_1.obj", {}, "--output plain-name_1.obj"},
    };
    // clang-format on
    fs::create_directories(root / "bin");
    // The regenerate line calls the tool by its plain name, so the link gives it that name in a
    // folder that is put on the PATH below, wherever the built program lies.
    fs::create_symlink(EXPORT_TOOL, root / "bin" / "cubesphere-export");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path folder = root / "work" / c.folder;
        fs::create_directories(folder);
        // The first run is started in root/work and names the file through its folder, while the
        // pasted line runs inside that folder. The difference would show if the line recorded the
        // path as it was given.
        std::vector<std::string> args = {"-s", "1", "-r", "0.75", "-o", c.folder + "/" + c.file};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const ToolRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string first = readFile(folder / c.file);
        const std::string intro = "to regenerate: ";
        std::size_t at = first.find(intro);
        ASSERT_NE(at, std::string::npos) << first.substr(0, 200);
        // Moves from the start of the intro to the first character of the command itself.
        at += intro.size();
        // In an OBJ or PLY the command ends with its line. A glb keeps it in a JSON string, so the
        // cut goes to the next closing brace first and is then trimmed back to the string's last
        // quote.
        std::string line = first.substr(
            at,
            first.find_first_of(c.file.find(".glb") != std::string::npos ? "}" : "\n", at) - at);
        if (c.file.find(".glb") != std::string::npos) {
            // The JSON string's escapes undone: the line holds no control characters, so only
            // \" and \\ occur, and the string ends at its closing quote.
            line = line.substr(0, line.rfind('"'));
            // A backslash is dropped and the character after it is taken as it stands; ++k steps
            // over it so that it is not looked at twice. The file's \\xff\"x\" thus becomes
            // \xff"x", which is what the expected quoted text holds.
            std::string unescaped;
            for (std::size_t k = 0; k < line.size(); ++k) {
                unescaped += line[k] == '\\' ? line[++k] : line[k];
            }
            line = unescaped;
        }
        EXPECT_NE(line.find(c.quoted), std::string::npos) << line;
        // The folder the tool ran in is a matter of this machine, so a line that held it could not
        // be used elsewhere.
        EXPECT_EQ(line.find(root.string()), std::string::npos) << line;
        for (const char ch : line) {
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F)
                << "byte " << int(std::uint8_t(ch)) << " in " << line;
        }
        // Moved out of the way, so that the pasted command has to create the file anew; were it
        // left in place, a command that wrote nothing would pass the comparison.
        fs::rename(folder / c.file, root / "first");
        if (c.more.size() == 2 && c.more[0] == "--material") {
            // The material file goes too, so the pasted command starts without either of the files
            // it has to write.
            fs::remove(folder / fs::path(c.file).replace_extension(".mtl"));
        }
        // The line is quoted as one word for the outer shell and unpacked by bash, since plain sh
        // need not know the $'...' form. $PATH stands outside the quotes, so the outer shell
        // expands it and bash itself is still found.
        const std::string paste = "cd " + quote(folder.string()) +
                                  " && PATH=" + quote((root / "bin").string()) + ":$PATH bash -c " +
                                  quote(line) + " >/dev/null";
        EXPECT_EQ(std::system(paste.c_str()), 0) << line;
        // Compared inside EXPECT_TRUE, so that a failure prints the command and not two whole,
        // partly binary files.
        EXPECT_TRUE(readFile(folder / c.file) == readFile(root / "first")) << line;
    }
}

// Out of memory, in a build or in reading the picture, under an address-space limit (ulimit -v,
// in KiB) and with the tool built without sanitizers: one line, status 1, and the folder with
// its older files as it was.
TEST_F(ExportToolTest, OutOfMemoryIsOneLineAndLeavesTheFolderAsItWas) {
    // A 4096 x 4096 24-bit picture, 48 MB of pixels that the reader holds twice; sparse, so that
    // it takes no disk.
    const BmpFiles::Bytes header = BmpFiles::bmpFile(4096, 4096, 24, 0, {});
    // clang-format off
    const struct { const char* name; int limit; std::vector<std::string> args; std::string err; } cases[] = {
        {"the level-10 welded build", 250000, {"-s", "10", "--weld", "-o", "x.ply"},
         "not enough memory to build the level-10 welded sphere for x.ply"},
        {"the level-10 flat build", 600000, {"-s", "10", "-o", "x.glb"},
         "not enough memory to build the level-10 flat sphere for x.glb"},
        {"the level-9 smooth build", 60000, {"-s", "9", "--smooth", "-o", "x.obj", "--material", "p.bmp"},
         "not enough memory to build the level-9 smooth sphere for x.obj"},
        {"the glb's picture", 60000, {"-s", "1", "-o", "x.glb", "--material", "big.bmp"},
         "cannot read the picture big.bmp: Not enough memory for the BMP picture."},
    };
    // clang-format on
    const fs::path place = root / "memory";
    // An older file stands under each output name, and one in the place of the OBJ's material, so
    // that a run that failed too late would be seen to have replaced something.
    FolderSnapshot::make(place, {{"x.ply", FolderSnapshot::file("old", 0600)},
                                 {"x.glb", FolderSnapshot::file("old", 0640)},
                                 {"x.obj", FolderSnapshot::file("old")},
                                 {"x.mtl", FolderSnapshot::file("mine")}});
    // Taken before the link to the picture is made, which is why the loop removes that entry from
    // each later snapshot before it compares.
    const Snapshot before = FolderSnapshot::take(place);
    // The stream is a temporary: it is closed at the end of this statement, so the header is in
    // the file before the next line extends it.
    std::ofstream(root / "big.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    // Extends the file by 4096 * 4096 * 3 = 50331648 bytes without writing them. A row of 12288
    // bytes is already a multiple of 4, so no padding has to be added.
    fs::resize_file(root / "big.bmp", header.size() + 4096u * 4096u * 3u);
    fs::create_symlink(root / "big.bmp", place / "big.bmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit holds for the shell and for the tool it starts. For the level-10 welded build
        // 250000 KiB are about 256 MB, while 6291458 vertices with positions and normals take 151
        // MB and 12582912 triangles another 151 MB.
        const ToolRun r = run(c.args, place, "ulimit -v " + std::to_string(c.limit) + ";",
                              UNSANITIZED_EXPORT_TOOL);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "cubesphere-export: " + c.err + "\n");
        EXPECT_EQ(r.out, "");
        Snapshot after = FolderSnapshot::take(place);
        after.erase("big.bmp");
        EXPECT_EQ(after, before);
    }
    // The same tool with room enough writes the file.
    const ToolRun r =
        run({"-s", "2", "-o", "x.glb"}, place, "ulimit -v 250000;", UNSANITIZED_EXPORT_TOOL);
    // The counterpart to the cases above: it shows that the tool can start and work under such a
    // limit, so the failures come from the size of what was asked for.
    EXPECT_EQ(r.status, 0) << r.err;
}

// Of a picture file the export reads no more than the BMP reader can use: a 3 x 2 picture padded
// with a sparse hole to 8 GiB is embedded under a 200 MB address-space limit, where reading the
// whole file could not be.
TEST_F(ExportToolTest, APicturePaddedToGigabytesCostsWhatItsPictureDoes) {
    const fs::path place = root / "padded";
    FolderSnapshot::make(place, {{"p.bmp", FolderSnapshot::file(picture(24))}});
    // The cast comes before the shift because 8 << 30 does not fit an int. The added part is a
    // hole, so the file takes hardly any disk space.
    fs::resize_file(place / "p.bmp", std::uintmax_t(8) << 30);
    const ToolRun r = run({"-s", "1", "--material", "p.bmp", "-o", "t.glb"}, place,
                          "ulimit -v 200000;", UNSANITIZED_EXPORT_TOOL);
    EXPECT_EQ(r.status, 0) << r.err;
    // The first bytes of a PNG's signature: the picture was really embedded and not dropped to
    // save memory.
    EXPECT_NE(readFile(place / "t.glb").find("\x89PNG"), std::string::npos);
}

namespace {

// The corners of a binary STL's triangles, three positions each.
std::vector<float> readStlCorners(const std::string& file) {
    std::vector<float> corners;
    std::uint32_t count = 0;
    // A binary STL starts with an 80-byte header and a 4-byte number of triangles. A shorter file
    // has no number to read and gives no corners.
    if (file.size() < 84)
        return corners;
    std::memcpy(&count, file.data() + 80, 4);
    // Stops at the stated number or at the last whole record, whichever comes first, so a wrong
    // number does not lead past the end of the file.
    for (std::size_t t = 0; t < count && 84 + 50 * (t + 1) <= file.size(); ++t) {
        float record[9];
        // Each record is 50 bytes: a normal of 12 bytes, three corners of 36 and 2 more bytes. The
        // 12 skips the normal, which the surface check does not need.
        std::memcpy(record, file.data() + 84 + 50 * t + 12, sizeof(record));
        corners.insert(corners.end(), record, record + 9);
    }
    return corners;
}

}  // namespace

// --lod-eye: the view's stitched patches, welded by position as mesh tools weld an STL, are one
// closed surface whose cells are finer towards the eye, for eyes far and near, over a face's
// centre, a cube edge and a cube corner, on every grid, with the relief and without.
TEST_F(ExportToolTest, LodEyeWritesOneClosedSurface) {
    // clang-format off
    const struct { const char* eye; const char* extra; } views[] = {
        {"7.3,0,0",                 ""},
        {"0,2,2",                   "--relief"},
        {"-0.5773505,0.5773505,0.5773505", "--patch-quads=4"},
    };
    // clang-format on
    for (Grid grid : allGrids)
        for (const auto& view : views) {
            // A 4-pixel bound: a sixteenth of the patches, every level from the eye outwards.
            std::vector<std::string> args = {"--lod-eye",       view.eye,          "--grid",
                                             getGridName(grid), "--pixel-error=4", "-o",
                                             "view.stl"};
            // An empty extra is left out, since run() would quote it into an empty argument and
            // the tool would get one word more than meant.
            if (*view.extra)
                args.push_back(view.extra);
            const ToolRun r = run(args);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out.rfind("wrote view.stl: ", 0), 0u) << r.out;
            std::vector<float> corners = readStlCorners(readFile(root / "work" / "view.stl"));
            // An STL repeats every corner, so each one becomes a vertex of its own and the index
            // list is just 0, 1, 2 and so on. Which corners are the same point is then decided by
            // position alone.
            std::vector<unsigned int> order(corners.size() / 3);
            for (unsigned int k = 0; k < order.size(); ++k)
                order[k] = k;
            // The number of corners is passed twice, as the number of vertices and as that of
            // indices, because the two are equal in such a list.
            SurfaceReport report =
                describeSurface(corners.data(), order.size(), order.data(), order.size());
            // A crack between two patches of different levels would leave edges with a triangle on
            // one side only, and the surface would not count as closed.
            EXPECT_TRUE(report.closedSphere())
                << getGridName(grid) << ", eye " << view.eye << ": " << report;
        }
}

// All of these are mistakes in the arguments, so each ends with status 2 and before any file is
// made. The first cases refuse single values by form or range; the later ones refuse options that
// do not go together, such as view options without --lod-eye.
TEST_F(ExportToolTest, LodOptionsRefuseBadValues) {
    const std::set<std::string> before = listing();
    // clang-format off
    const struct { std::vector<std::string> args; std::string message; } cases[] = {
        {{"--lod-eye", "1,2", "-o", "v.obj"}, "--lod-eye takes the eye as three numbers X,Y,Z in radii, not '1,2'"},
        {{"--lod-eye", "1,2,nan", "-o", "v.obj"}, "--lod-eye takes the eye as three numbers X,Y,Z in radii, not '1,2,nan'"},
        {{"--lod-eye", "1,2,3,", "-o", "v.obj"}, "--lod-eye takes the eye as three numbers X,Y,Z in radii, not '1,2,3,'"},
        {{"--lod-eye=2,0,0", "--pixel-error", "0", "-o", "v.obj"}, "--pixel-error must be a number above 0, not '0'"},
        {{"--lod-eye=2,0,0", "--viewport", "1920", "-o", "v.obj"}, "--viewport takes W,H, whole numbers of pixels from 1 to 65536, not '1920'"},
        {{"--lod-eye=2,0,0", "--viewport", "0.5,2", "-o", "v.obj"}, "--viewport takes W,H, whole numbers of pixels from 1 to 65536, not '0.5,2'"},
        {{"--lod-eye=2,0,0", "--fov", "180", "-o", "v.obj"}, "--fov must be degrees above 0 and below 180, not '180'"},
        {{"--lod-eye=2,0,0", "--patch-quads", "1", "-o", "v.obj"}, "--patch-quads must be a power of two from 2 to 64, not '1'"},
        {{"--lod-eye=2,0,0", "--patch-quads", "48", "-o", "v.obj"}, "--patch-quads must be a power of two from 2 to 64, not '48'"},
        {{"--lod-eye=2,0,0", "-s", "3", "-o", "v.obj"}, "--lod-eye writes the patches of a view: it does not go with --subdivision, --flat, --smooth, --weld or --stats"},
        {{"--lod-eye=2,0,0", "--stats"}, "--lod-eye writes the patches of a view: it does not go with --subdivision, --flat, --smooth, --weld or --stats"},
        {{"--lod-eye=2,0,0"}, "--lod-eye needs an output file (-o PATH)"},
        {{"--fov", "30", "-o", "v.obj"}, "--pixel-error, --viewport, --fov, --patch-quads and --relief describe the view of --lod-eye"},
        {{"--relief", "-o", "v.obj"}, "--pixel-error, --viewport, --fov, --patch-quads and --relief describe the view of --lod-eye"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "cubesphere-export: " + c.message + "\n");
        EXPECT_EQ(listing(), before) << c.message;
    }
}
