/*
 * Checks the generated pictures in memory first, then as the files that a separate program writes.
 * The cube-map tests turn face coordinates into a direction with cubeFaceDirection and feed it to
 * glLookup, a second implementation of the mapping, so an error in one shows up against the other.
 * The program tests start the tool through a shell, collect its exit status and both output
 * streams, and compare its BMP files byte for byte with what the Pictures functions return. Tests
 * share no variables; names on disk carry the process id.
 */
#include "Pictures.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bmp.h"

namespace {

// A point on the cube map: faces 0 to 5 are +x, -x, +y, -y, +z, -z, and s and t run from 0 to 1
// across a face.
struct FaceCoord {
    int face;
    float s;
    float t;
};

// OpenGL's cube-map lookup: the face of the major axis, then (sc / |ma| + 1) / 2 and
// (tc / |ma| + 1) / 2 with sc and tc from the cube-map face table of OpenGL.
FaceCoord glLookup(float x, float y, float z) {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    float sc, tc, ma;
    // Ties go to x, then y, so a direction exactly on a cube edge still gets one face. The
    // direction must not be zero, since ma divides below. For example (1, 0.5, -0.2) picks face 0
    // with sc = 0.2 and tc = -0.5, which gives s = 0.6 and t = 0.25.
    if (ax >= ay && ax >= az) {
        ma = ax;
        face = x > 0 ? 0 : 1;
        sc = x > 0 ? -z : z;
        tc = -y;
    } else if (ay >= az) {
        ma = ay;
        face = y > 0 ? 2 : 3;
        sc = x;
        tc = y > 0 ? z : -z;
    } else {
        ma = az;
        face = z > 0 ? 4 : 5;
        sc = z > 0 ? x : -x;
        tc = -y;
    }
    return {face, (sc / ma + 1) / 2, (tc / ma + 1) / 2};
}

TEST(Pictures, FaceDirectionsAreWhereOpenGLLooksThemUp) {
    // All values lie strictly inside the face: at 0 or 1 two axes would be equally long and the
    // lookup could name the neighbouring face instead.
    const float coords[] = {0.1f, 0.3f, 0.5f, 0.8f, 0.95f};
    for (int face = 0; face < 6; ++face) {
        for (float s : coords) {
            for (float t : coords) {
                const Pictures::Direction d = Pictures::cubeFaceDirection(face, s, t);
                const FaceCoord have = glLookup(d.x, d.y, d.z);
                // The lookup divides by the major axis, so the length of the direction does not
                // matter; the tolerance only absorbs float rounding.
                EXPECT_TRUE(have.face == face && std::fabs(have.s - s) < 1e-5f &&
                            std::fabs(have.t - t) < 1e-5f)
                    << "direction (" << d.x << ", " << d.y << ", " << d.z << ") looks up face "
                    << have.face << " (" << have.s << ", " << have.t << "), want face " << face
                    << " (" << s << ", " << t << ")";
            }
        }
    }
}

// Across every edge of every face, the texel just over the edge on the neighbouring face (found
// with OpenGL's lookup) has nearly the colour of the edge texel: a face turned or mirrored the
// wrong way, or stored under the wrong number, shows a jump along whole edges.
TEST(Pictures, CubemapFacesJoinWithoutSeams) {
    const int n = 128;
    std::vector<std::vector<unsigned char>> faces;
    for (int face = 0; face < 6; ++face) {
        faces.push_back(Pictures::makeCubemapFace(face, n));
        // Three bytes a texel, 49152 for n = 128. This has to stop the test on a mismatch, because
        // texel() indexes without a bounds check.
        ASSERT_EQ(faces.back().size(), 3u * n * n);
    }
    auto texel = [&](int face, int col, int row) { return &faces[face][3 * (row * n + col)]; };
    const char* edgeNames[] = {"top", "bottom", "left", "right"};
    for (int face = 0; face < 6; ++face) {
        for (int edge = 0; edge < 4; ++edge) {
            double sum = 0;
            for (int k = 0; k < n; ++k) {
                // Edges 0 and 1 hold the row fixed while k walks the columns; edges 2 and 3 hold
                // the column fixed while k walks the rows.
                const int col = edge == 2 ? 0 : edge == 3 ? n - 1 : k;
                const int row = edge == 0 ? 0 : edge == 1 ? n - 1 : k;
                // Half a texel beyond the edge.
                const float s = edge == 2 ? -0.5f / n : edge == 3 ? 1 + 0.5f / n : (col + 0.5f) / n;
                // Only the coordinate across the edge leaves 0..1, for example t = -0.5 / 128 at
                // the top. The one along the edge stays at a texel centre, so even at a corner the
                // direction passes over a single edge.
                const float t = edge == 0 ? -0.5f / n : edge == 1 ? 1 + 0.5f / n : (row + 0.5f) / n;
                const Pictures::Direction d = Pictures::cubeFaceDirection(face, s, t);
                const FaceCoord other = glLookup(d.x, d.y, d.z);
                // Holds only if cubeFaceDirection extrapolates past 0..1 rather than clamping; on
                // the same face the comparison below would say nothing about the seam.
                ASSERT_NE(other.face, face);
                // A coordinate of exactly 1 would give index n, one past the last texel, hence the
                // min.
                const int ocol = std::min(n - 1, static_cast<int>(other.s * n));
                const int orow = std::min(n - 1, static_cast<int>(other.t * n));
                const unsigned char* a = texel(face, col, row);
                const unsigned char* b = texel(other.face, ocol, orow);
                for (int c = 0; c < 3; ++c) {
                    sum += std::abs(a[c] - b[c]);
                }
            }
            // Averages 384 channel differences, so one texel that is off by 255 in one channel
            // adds just 0.66, while a mismatch along the whole edge passes the limit.
            const double mean = sum / (3.0 * n);
            EXPECT_LT(mean, 3.0) << "face " << face << ", " << edgeNames[edge]
                                 << " edge: mean colour step " << mean << ", want below 3";
        }
    }
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One finished run of the tool: status is the exit code, or -1 when the shell did not exit
// normally.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

ToolRun runTool(const std::string& arguments) {
    // ctest runs the tests of this file in parallel processes: each needs files of its own.
    const std::string base = testing::TempDir() + "make_pictures_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(getpid());
    // The arguments go to the shell as they are, so the caller quotes paths, and an unquoted "a b"
    // arrives as two arguments. A later run in the same test overwrites the two output files.
    const std::string command = std::string("'") + MAKE_PICTURES + "' " + arguments + " >" + base +
                                ".out 2>" + base + ".err";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code, and WEXITSTATUS has meaning only after
    // WIFEXITED. The call waits for the command, so both files are complete when they are read.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(base + ".out"),
            readFile(base + ".err")};
}

// The files, read back the way the demo reads them, hold the generated pictures with the top
// row first: the demo uploads that row as t = 0.
TEST(MakePictures, WritesTheSevenPicturesSilently) {
    const std::string dir = testing::TempDir() + "make_pictures_out_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    const ToolRun run = runTool("'" + dir + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");

    struct Case {
        std::string name;
        std::vector<unsigned char> want;
    };
    // The grid and the six faces make the seven pictures, each 512 * 512 * 3 = 786432 bytes.
    std::vector<Case> cases = {{"grid512.bmp", Pictures::makeGrid(512)}};
    for (int face = 0; face < 6; ++face) {
        cases.push_back(
            {"cubemap" + std::to_string(face) + ".bmp", Pictures::makeCubemapFace(face, 512)});
    }
    for (const Case& c : cases) {
        Image::Bmp bmp;
        ASSERT_TRUE(bmp.read((dir + "/" + c.name).c_str())) << c.name << ": " << bmp.getError();
        EXPECT_EQ(bmp.getWidth(), 512) << c.name;
        EXPECT_EQ(bmp.getHeight(), 512) << c.name;
        EXPECT_EQ(bmp.getBitCount(), 24) << c.name;
        // Must come before std::equal, which takes no end for the second range and would read past
        // a shorter bitmap.
        ASSERT_EQ(bmp.getDataSize(), static_cast<int>(c.want.size())) << c.name;
        EXPECT_TRUE(std::equal(c.want.begin(), c.want.end(), bmp.getDataRGB()))
            << c.name << ": pixels differ from the generated picture";
    }
}

TEST(MakePictures, ReportsFailureInOneLine) {
    struct Case {
        const char* name;
        std::string arguments;
        int wantStatus;
        bool wantOut;
        int wantErrLines;
    };
    // Asking for help is a success that writes to stdout; each wrong call exits with 1, leaves
    // stdout empty and writes one line to stderr.
    const Case cases[] = {
        {"help", "--help", 0, true, 0},
        {"no argument", "", 1, false, 1},
        {"two arguments", "a b", 1, false, 1},
        {"missing folder", "'" + testing::TempDir() + "no/such/folder'", 1, false, 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments);
        // Counts newline characters, so a message without a final newline would count as 0 lines.
        const int errLines = static_cast<int>(std::count(run.err.begin(), run.err.end(), '\n'));
        // The ! binds tighter than ==, so this compares "something was printed" with wantOut.
        EXPECT_TRUE(run.status == c.wantStatus && !run.out.empty() == c.wantOut &&
                    errLines == c.wantErrLines)
            << c.name << ": have status " << run.status << ", stdout \"" << run.out
            << "\", stderr \"" << run.err << "\"; want status " << c.wantStatus << ", "
            << (c.wantOut ? "usage on stdout" : "no stdout") << ", " << c.wantErrLines
            << " line(s) on stderr";
    }
}

}  // namespace
