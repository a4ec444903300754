// MeshExport: the files read back hold exactly the mesh's numbers, and a failed export leaves
// nothing behind.
#include <cubesphere/MeshExport.h>

#include <gtest/gtest.h>
#include <unistd.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "BmpFiles.h"
#include "ClosedSurface.h"
#include "ExportNames.h"
#include "FolderSnapshot.h"
#include "TextSafety.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

using cubesphere::exportMesh;
using cubesphere::exportSphere;
using cubesphere::getMeshArrays;
using cubesphere::getMeshBuildName;
using cubesphere::getMeshFormat;
using cubesphere::Grid;
using cubesphere::MeshArrays;
using cubesphere::MeshBuild;
using cubesphere::MeshCounts;
using cubesphere::MeshFormat;
using cubesphere::SphereOptions;
using cubesphere::WeldedCubesphere;

namespace {

// Gives each test a folder of its own and deletes it afterwards. The tests work only inside dir,
// so the names found there tell whether an export left something behind.
class MeshExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name and the process id are both in the path, so tests running at the same
        // time in separate processes don't delete each other's files.
        dir = fs::path(::testing::TempDir()) /
              ("MeshExportTest." +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
               std::to_string(getpid()));
        // Process ids are reused, so a run that crashed may have left a folder of this name.
        // remove_all does nothing when the path doesn't exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // Runs after a failed ASSERT too, since that only returns from the test body.
    void TearDown() override { fs::remove_all(dir); }

    // The names directly inside dir, files and folders alike. A directory iterator promises no
    // order, so the set makes the result comparable with ==. A temporary file left by an export
    // shows up here as an extra name.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir;
};

// Reads in binary so that every byte and offset is the file's own. A file that can't be opened
// gives an empty string, not an error, so callers notice it through their size or content checks.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 32-bit number stored lowest byte first at offset at, whatever the byte order of the host. It
// goes from the highest byte down: 01 02 00 00 gives 0, 0, 2, then 2 * 256 + 1 = 513. The caller
// must make sure that at + 3 lies inside the string.
std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        // Without the cast a byte such as 0x80 could be a negative char, whose sign extension
        // would set all the higher bits of value.
        value = (value << 8) | std::uint8_t(bytes[at + k]);
    }
    return value;
}

// Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0f, not
// 1065353216.0f. Comparing the result with == therefore checks the stored float exactly.
float le32Float(const std::string& bytes, std::size_t at) {
    const std::uint32_t bits = le32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// One sphere to export and read back: the label for failure messages, then the arguments of the
// Cubesphere constructor.
struct MeshCase {
    const char* name;
    float radius;
    int subdivision;
    bool smooth;
};

// One smooth and one flat sphere. 0.3 has no exact binary form, so a text format that prints too
// few digits would read back as another float.
const MeshCase meshCases[] = {
    {"smooth level 1", 1.5f, 1, true},
    {"flat level 2", 0.3f, 2, false},
};

}  // namespace

// Only the ending of the last path component counts, and a name must stand before it:
// "a.obj/sphere", "sphere.obj/" and ".obj" are all unknown.
TEST(MeshFormat, ChosenByEndingInAnyCase) {
    const struct {
        const char* path;
        MeshFormat want;
    } cases[] = {
        {"sphere.obj", MeshFormat::obj},       {"out/Sphere.OBJ", MeshFormat::obj},
        {"sphere.ply", MeshFormat::ply},       {"a.b/sphere.Ply", MeshFormat::ply},
        {"sphere.glb", MeshFormat::glb},       {"sphere.GLB", MeshFormat::glb},
        {"sphere.stl", MeshFormat::stl},       {"sphere.gltf", MeshFormat::unknown},
        {"sphere", MeshFormat::unknown},       {"obj", MeshFormat::unknown},
        {".obj", MeshFormat::unknown},         {"sphere.obj/", MeshFormat::unknown},
        {"a.obj/sphere", MeshFormat::unknown}, {"", MeshFormat::unknown},
    };
    for (const auto& c : cases) {
        // Compared as int so that a failure prints plain numbers.
        EXPECT_EQ(int(getMeshFormat(c.path)), int(c.want)) << c.path;
    }
}

// The checks an export makes before anything else, which the export tool runs on its command
// line: the same words from checkExportPath and from exportMesh, each path quoted as a shell
// reads it back (plain, in single quotes, or $'...' for control characters), and no file.
TEST_F(MeshExportTest, PathCheckedBeforeWriting) {
    const std::string unknown = " (use .obj, .ply, .glb or .stl)";
    // clang-format off
    const struct { const char* name; std::string path; std::string picture; std::string want; } cases[] = {
        {"an OBJ with its picture", "sphere.obj", "grid.bmp", ""},
        {"a glb with its picture", "out/Sphere.GLB", "grid.bmp", ""},
        {"an STL", "sphere.stl", "", ""},
        {"an ending alone", ".obj", "", "the output .obj has an ending but no name: put one before it (sphere.obj)"},
        {"an ending alone in a folder", "out/.Ply", "", "the output out/.Ply has an ending but no name: put one before it (sphere.Ply)"},
        {"an unknown ending", "sphere.gltf", "", "unknown file ending of sphere.gltf" + unknown},
        {"no ending", "sphere", "", "unknown file ending of sphere" + unknown},
        {"a space in the path", "my ball.gltf", "", "unknown file ending of 'my ball.gltf'" + unknown},
        {"a quote in the path", "it's.gltf", "", "unknown file ending of 'it'\\''s.gltf'" + unknown},
        {"a line break in the path", "a\nb.txt", "", "unknown file ending of $'a\\nb.txt'" + unknown},
        {"a picture for a PLY", "sphere.ply", "grid.bmp", "a material goes with an OBJ or glTF file only, not sphere.ply"},
        {"a picture for an STL", "x y.stl", "grid.bmp", "a material goes with an OBJ or glTF file only, not 'x y.stl'"},
    };
    // clang-format on
    const Cubesphere sphere(1, 0, false);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(cubesphere::checkExportPath(c.path, c.picture, error), c.want.empty()) << c.name;
        EXPECT_EQ(error, c.want) << c.name;
        if (c.want.empty()) {
            continue;
        }
        std::string written;
        EXPECT_FALSE(
            exportMesh(getMeshArrays(sphere), (dir / c.path).string(), "", c.picture, written))
            << c.name;
        // The folder is part of the path exportMesh was given.
        const std::string folder = (dir / "").string();
        const std::size_t at = written.find(folder);
        if (at != std::string::npos) {
            written.erase(at, folder.size());
        }
        EXPECT_EQ(written, c.want) << c.name;
        EXPECT_TRUE(fs::is_empty(dir)) << c.name;
    }
}

// Every number read back with strtof is the mesh's float itself (v = 1 - t), and face corners
// name the same vertex, normal and texture coordinate.
TEST_F(MeshExportTest, ObjReadsBackExactly) {
    for (const MeshCase& c : meshCases) {
        SCOPED_TRACE(c.name);
        const Cubesphere sphere(c.radius, c.subdivision, c.smooth);
        const fs::path path = dir / "sphere.obj";
        std::string error;
        // The comment holds three control characters, and each must come out as one space. A line
        // break written as it is would end the comment line and leave the rest to be read as an
        // OBJ statement.
        ASSERT_TRUE(exportMesh(sphere, path.string(), "made\rby\na\ftest", error)) << error;

        std::istringstream in(readFile(path));
        std::string line;
        // The comment line is taken off before the loop, which accepts nothing but v, vn, vt and
        // f. A second comment line would fail there.
        std::getline(in, line);
        EXPECT_EQ(line, "# made by a test");
        std::vector<float> fields[3];  // v, vn, vt as read
        std::vector<unsigned int> corners;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string tag;
            words >> tag;
            if (tag == "f") {
                std::string corner;
                while (words >> corner) {
                    unsigned int v = 0, t = 0, n = 0;
                    // sscanf returns 3 only when all three numbers were read, so a corner written
                    // as "5" or "5//5" fails here.
                    ASSERT_EQ(std::sscanf(corner.c_str(), "%u/%u/%u", &v, &t, &n), 3) << line;
                    EXPECT_TRUE(v == t && t == n) << line;
                    // OBJ counts vertices from 1, the index array from 0.
                    corners.push_back(v - 1);
                }
                continue;
            }
            // Any other tag gives -1 and stops the test, an empty line included. No picture is
            // passed, so a mtllib or usemtl line would be wrong here as well.
            const int field = tag == "v" ? 0 : tag == "vn" ? 1 : tag == "vt" ? 2 : -1;
            ASSERT_GE(field, 0) << "unexpected line: " << line;
            std::string number;
            while (words >> number) {
                fields[field].push_back(std::strtof(number.c_str(), nullptr));
            }
        }
        const unsigned int vertexCount = sphere.getVertexCount();
        // These must be ASSERTs: the loop below indexes the three lists by vertex and would read
        // past their ends if one were short.
        ASSERT_EQ(fields[0].size(), 3u * vertexCount);
        ASSERT_EQ(fields[1].size(), 3u * vertexCount);
        ASSERT_EQ(fields[2].size(), 2u * vertexCount);
        // Each record is eight floats: position, normal, then the two texture coordinates.
        const float* record = sphere.getInterleavedVertices();
        for (unsigned int m = 0; m < vertexCount; ++m) {
            for (int k = 0; k < 8; ++k) {
                // Finds float k of vertex m in the three separate lists. For m = 2, k = 4 is the
                // normal's y at fields[1][7], and k = 7 is the second texture coordinate at
                // fields[2][5].
                const float have = k < 3   ? fields[0][3 * m + k]
                                   : k < 6 ? fields[1][3 * m + k - 3]
                                           : fields[2][2 * m + k - 6];
                // The flipped coordinate is computed in float here, so the comparison is exact
                // only if the writer rounds 1 - t the same way.
                const float want = k == 7 ? 1.0f - record[8 * m + k] : record[8 * m + k];
                ASSERT_EQ(have, want) << "vertex " << m << " float " << k;
            }
        }
        // Compares the order of the triangles and of their corners too, so a changed winding
        // fails.
        EXPECT_EQ(corners, std::vector<unsigned int>(sphere.getIndices(),
                                                     sphere.getIndices() + sphere.getIndexCount()));
    }
}

// The header as other readers expect it, then the interleaved records and the triangles,
// little-endian, and nothing after them.
TEST_F(MeshExportTest, PlyReadsBackExactly) {
    for (const MeshCase& c : meshCases) {
        SCOPED_TRACE(c.name);
        const Cubesphere sphere(c.radius, c.subdivision, c.smooth);
        // The upper-case ending also takes the choice of format through exportMesh itself.
        const fs::path path = dir / "sphere.PLY";
        std::string error;
        ASSERT_TRUE(exportMesh(sphere, path.string(), "made by a test", error)) << error;

        const std::string bytes = readFile(path);
        // The counts make the header's length vary, so its size also serves as the offset where
        // the binary data starts.
        const std::string header =
            "ply\nformat binary_little_endian 1.0\ncomment made by a test\n"
            "element vertex " +
            std::to_string(sphere.getVertexCount()) +
            "\n"
            "property float x\nproperty float y\nproperty float z\n"
            "property float nx\nproperty float ny\nproperty float nz\n"
            "property float texture_u\nproperty float texture_v\n"
            "element face " +
            std::to_string(sphere.getTriangleCount()) +
            "\n"
            "property list uchar uint vertex_indices\nend_header\n";
        ASSERT_EQ(bytes.substr(0, header.size()), header);
        // A vertex is 8 floats of 4 bytes, 32 in all. A face is one count byte and three 4-byte
        // indices, 13 in all, with no padding between faces.
        const std::size_t vertexBytes = 32u * sphere.getVertexCount();
        ASSERT_EQ(bytes.size(), header.size() + vertexBytes + 13u * sphere.getTriangleCount());

        const float* record = sphere.getInterleavedVertices();
        for (std::size_t f = 0; f < 8u * sphere.getVertexCount(); ++f) {
            // f runs over all floats of all records, so f % 8 == 7 picks the last one of each
            // vertex, the only one that is flipped.
            const float want = f % 8 == 7 ? 1.0f - record[f] : record[f];
            ASSERT_EQ(le32Float(bytes, header.size() + 4 * f), want) << "float " << f;
        }
        const unsigned int* indices = sphere.getIndices();
        for (std::size_t t = 0; t < sphere.getTriangleCount(); ++t) {
            // Faces start at odd offsets as well, the second one 13 bytes after the first, which
            // is why the numbers are put together from bytes.
            const std::size_t at = header.size() + vertexBytes + 13 * t;
            ASSERT_EQ(bytes[at], '\3') << "triangle " << t;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(le32(bytes, at + 1 + 4 * k), indices[3 * t + k]) << "triangle " << t;
            }
        }
    }
}

// The old content is one long run of a letter that an OBJ without a material doesn't contain. If
// the new text were written over the start of the old file, the rest of that run would remain and
// be found.
TEST_F(MeshExportTest, ReplacesAnOlderFileWhole) {
    const fs::path path = dir / "sphere.obj";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the export starts.
    std::ofstream(path) << std::string(100000, 'x');
    std::string error;
    ASSERT_TRUE(exportMesh(Cubesphere(1, 0, true), path.string(), "new", error)) << error;
    const std::string text = readFile(path);
    EXPECT_EQ(text.rfind("# new\n", 0), 0u);
    EXPECT_EQ(text.find('x'), std::string::npos);
    EXPECT_EQ(listing(), std::set<std::string>{"sphere.obj"});
}

// The container, the JSON that names the four accessors and their bounds, and the binary chunk
// holding positions, normals, texture coordinates (t as it is: glTF's (0, 0) is the top left)
// and indices. The readers' own verdict is in tests/export.
TEST_F(MeshExportTest, GlbHoldsTheArraysInOneBuffer) {
    // Both kinds of mesh go through the same checks, since getMeshArrays accepts either. The
    // spheres are named variables and outlive the arrays taken from them.
    const WeldedCubesphere welded(2.0f, 1);
    const Cubesphere flat(0.5f, 1, false);
    for (const MeshArrays& mesh : {getMeshArrays(welded), getMeshArrays(flat)}) {
        const fs::path path = dir / "sphere.glb";
        std::string error;
        ASSERT_TRUE(exportMesh(mesh, path.string(), "made by \"a\" test\\", "", error)) << error;
        const std::string bytes = readFile(path);
        // 12 bytes of file header and two chunk headers of 8 bytes are the least a .glb with both
        // chunks can have. The reads at fixed offsets below rely on it.
        ASSERT_GE(bytes.size(), 28u);
        EXPECT_EQ(bytes.substr(0, 4), "glTF");
        EXPECT_EQ(le32(bytes, 4), 2u);
        // The header's length field counts the whole file, itself included.
        EXPECT_EQ(le32(bytes, 8), bytes.size());
        // The JSON chunk's length stands at 12, its type at 16 and its text at 20. The length
        // includes the padding that keeps the next chunk on a multiple of 4.
        const std::uint32_t jsonSize = le32(bytes, 12);
        EXPECT_EQ(jsonSize % 4, 0u);
        EXPECT_EQ(bytes.substr(16, 4), "JSON");
        const std::string json = bytes.substr(20, jsonSize);
        // Where the binary chunk's own header starts; its data follows 8 bytes later.
        const std::size_t bin = 20 + jsonSize;
        const std::size_t v = mesh.vertexCount, i = mesh.indexCount;
        // 12 bytes of position, 12 of normal and 8 of texture coordinates make 32 bytes a vertex;
        // each index takes 4.
        ASSERT_EQ(le32(bytes, bin), 32 * v + 4 * i);
        // The length is given because the type ends in a zero byte, at which a plain string
        // literal would stop.
        EXPECT_EQ(bytes.substr(bin + 4, 4), std::string("BIN\0", 4));
        ASSERT_EQ(bytes.size(), bin + 8 + 32 * v + 4 * i);

        // The trailing comma keeps a count such as 26 from matching the start of 260.
        const std::string count = "\"count\":" + std::to_string(v) + ",";
        // The JSON is searched as text, not parsed, so these pieces fix the writer's spacing and
        // key order too. The first one shows the quotes and the backslash of the comment escaped.
        // 5126 is glTF's code for float and 5125 the one for unsigned int.
        for (const std::string& want : std::vector<std::string>{
                 std::string("{\"asset\":{\"version\":\"2.0\",\"generator\":\"made by \\\"a\\\" "
                             "test\\\\\"}"),
                 "\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3",
                 "{\"bufferView\":0,\"componentType\":5126," + count +
                     "\"type\":\"VEC3\",\"min\":[",
                 "{\"bufferView\":2,\"componentType\":5126," + count + "\"type\":\"VEC2\"}",
                 "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(i) +
                     ",\"type\":\"SCALAR\"}",
                 "\"buffers\":[{\"byteLength\":" + std::to_string(32 * v + 4 * i) + "}]}"}) {
            EXPECT_NE(json.find(want), std::string::npos) << "want " << want << " in\n" << json;
        }
        const float* arrays[3] = {mesh.positions, mesh.normals, mesh.texCoords};
        const std::size_t sizes[3] = {3, 3, 2};
        // Runs on through all three arrays and then the indices, so a gap between two arrays would
        // shift everything after it and fail.
        std::size_t at = bin + 8;
        for (int a = 0; a < 3; ++a) {
            for (std::size_t f = 0; f < sizes[a] * v; ++f, at += 4) {
                ASSERT_EQ(le32Float(bytes, at), arrays[a][f]) << "array " << a << " float " << f;
            }
        }
        // at now stands just behind the last texture coordinate.
        for (std::size_t q = 0; q < i; ++q, at += 4) {
            ASSERT_EQ(le32(bytes, at), mesh.indices[q]) << "index " << q;
        }
    }
}

// Read back as a printer's slicer reads it, welded by exact position: one closed surface at
// every level, each facet's normal the unit normal of its corners, outward.
TEST_F(MeshExportTest, StlOfTheWeldedSphereIsClosed) {
    for (int level = 0; level <= 6; ++level) {
        SCOPED_TRACE("subdivision " + std::to_string(level));
        const WeldedCubesphere sphere(1.5f, level);
        const fs::path path = dir / "sphere.stl";
        std::string error;
        ASSERT_TRUE(exportMesh(getMeshArrays(sphere), path.string(), "solid test", "", error))
            << error;
        const std::string bytes = readFile(path);
        // Readers commonly take a file that begins with "solid" for the text form of STL, so the
        // comment mustn't stand at the very start.
        EXPECT_EQ(bytes.substr(0, 12), "# solid test") << "a binary STL starting with solid";
        // The number of triangles follows the 80-byte header, and the facets start at 84. Both
        // checks below are ASSERTs because the loop trusts this number for its reads.
        const std::uint32_t triangles = le32(bytes, 80);
        ASSERT_EQ(triangles, sphere.getTriangleCount());
        ASSERT_EQ(bytes.size(), 84 + 50 * std::size_t(triangles));
        std::vector<float> corners;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            // A facet is 12 floats, the normal and then three corners, and 2 more bytes: 50 in
            // all.
            const std::size_t at = 84 + 50 * std::size_t(t);
            float f[12];
            for (int k = 0; k < 12; ++k) {
                f[k] = le32Float(bytes, at + 4 * k);
            }
            ASSERT_EQ(bytes.substr(at + 48, 2), std::string(2, '\0'));
            const float* n = f;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f) << "facet " << t;
            // The sphere is centred on the origin, so its first corner is also a direction
            // outward. A positive dot product means that the normal points the same way.
            EXPECT_GT(n[0] * f[3] + n[1] * f[4] + n[2] * f[5], 0.0f) << "facet " << t;
            // Keeps the nine corner coordinates and drops the normal, which describeSurface isn't
            // given.
            corners.insert(corners.end(), f + 3, f + 12);
        }
        // STL has no shared vertices, so each corner is a vertex of its own and the index list
        // simply counts 0, 1, 2 and so on. Neighbouring facets join only where their corners are
        // equal in position.
        std::vector<unsigned int> soup(corners.size() / 3);
        for (unsigned int q = 0; q < soup.size(); ++q) {
            soup[q] = q;
        }
        const SurfaceReport surface =
            describeSurface(corners.data(), soup.size(), soup.data(), soup.size());
        EXPECT_TRUE(surface.closedSphere()) << surface;
        // If one vertex had been written with different bits in two facets, it would count as two
        // points here.
        EXPECT_EQ(surface.points, sphere.getVertexCount());
    }
}

// With a picture the OBJ names a material file beside it that shows the picture; the file
// opens textured in viewers that follow mtllib.
TEST_F(MeshExportTest, ObjWithItsMaterial) {
    const fs::path path = dir / "ball.obj";
    std::string error;
    // The picture isn't in the folder, and the export must still succeed: an OBJ only names its
    // picture, through the material file, while a .glb has to read it.
    ASSERT_TRUE(exportMesh(getMeshArrays(Cubesphere(1, 0, true)), path.string(), "made",
                           "grid512.bmp", error))
        << error;
    EXPECT_EQ(listing(), (std::set<std::string>{"ball.mtl", "ball.obj"}));
    EXPECT_EQ(readFile(dir / "ball.mtl"),
              "# made\nnewmtl cubesphere\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
              "map_Kd grid512.bmp\n");
    const std::string obj = readFile(path);
    // mtllib must come straight after the comment, before the first vertex.
    EXPECT_EQ(obj.rfind("# made\nmtllib ball.mtl\nv ", 0), 0u) << obj.substr(0, 40);
    const std::size_t use = obj.find("\nusemtl cubesphere\n");
    ASSERT_NE(use, std::string::npos);
    // The first face must follow the usemtl line directly. The search for a face begins with a
    // line break, which is the one that ends the usemtl line, hence the length without the final
    // "\n".
    EXPECT_EQ(obj.find("\nf "), use + std::string("\nusemtl cubesphere").size());
}

// exportSphere writes what exportMesh writes of the library's own build, in every build and
// format, and reports the file's counts.
TEST_F(MeshExportTest, SphereFileIsTheBuildsFile) {
    const SphereOptions spheres[] = {
        {1.25f, 3, MeshBuild::flat, Grid::equalArea},
        {1.25f, 3, MeshBuild::smooth, Grid::quadratic},
        {0.5f, 2, MeshBuild::welded, Grid::equalAngle},
        {1.0f, 0, MeshBuild::flat, Grid::normalized},
    };
    for (const SphereOptions& sphere : spheres) {
        // The two builds are different types, so each has an optional and one of them is filled
        // per round. They are declared outside the expression so that the sphere lives as long as
        // mesh is used.
        std::optional<Cubesphere> cubesphere;
        std::optional<WeldedCubesphere> welded;
        const MeshArrays mesh =
            sphere.build == MeshBuild::welded
                ? getMeshArrays(welded.emplace(sphere.radius, sphere.subdivision, sphere.grid))
                : getMeshArrays(cubesphere.emplace(sphere.radius, sphere.subdivision,
                                                   sphere.build == MeshBuild::smooth, sphere.grid));
        for (const char* ending : {".obj", ".ply", ".glb", ".stl"}) {
            const std::string name = std::string(getMeshBuildName(sphere.build)) + " " +
                                     getGridName(sphere.grid) + " " + ending;
            std::string error;
            ASSERT_TRUE(exportMesh(mesh, (dir / ("want" + std::string(ending))).string(), "made",
                                   "", error))
                << name << ": " << error;
            MeshCounts written;
            ASSERT_TRUE(exportSphere(sphere, (dir / ("have" + std::string(ending))).string(),
                                     "made", "", written, error))
                << name << ": " << error;
            EXPECT_EQ(written.vertexCount, mesh.vertexCount) << name;
            EXPECT_EQ(written.indexCount, mesh.indexCount) << name;
            // A plain == inside EXPECT_TRUE, since EXPECT_EQ would print both files whole when
            // they differ.
            EXPECT_TRUE(readFile(dir / ("have" + std::string(ending))) ==
                        readFile(dir / ("want" + std::string(ending))))
                << name;
        }
    }
    // Numbers that the export wouldn't produce by chance, to show that a failure doesn't write to
    // the counts.
    MeshCounts untouched{7, 9};
    std::string error;
    EXPECT_FALSE(
        exportSphere(SphereOptions(), (dir / "no" / "s.ply").string(), "", "", untouched, error));
    EXPECT_EQ(error,
              "cannot write " + (dir / "no" / "s.ply").string() + ": No such file or directory");
    EXPECT_EQ(untouched.vertexCount, 7u);
}

// Each failure is one line naming the path, and the folder looks as it did before.
TEST_F(MeshExportTest, FailureLeavesNothingBehind) {
    fs::create_directory(dir / "taken.obj");
    enum Mesh { sphereMesh, emptyMesh, largeMesh };
    const struct {
        const char* name;
        std::string path;
        std::string picture;
        std::string want;
        Mesh mesh = sphereMesh;
    } cases[] = {
        {"missing folder", (dir / "missing" / "sphere.obj").string(), "",
         "cannot write " + (dir / "missing" / "sphere.obj").string() +
             ": No such file or directory"},
        {"target is a folder", (dir / "taken.obj").string(), "",
         "cannot write " + (dir / "taken.obj").string() + ": Is a directory"},
        {"unknown ending", (dir / "sphere.gltf").string(), "",
         "unknown file ending of " + (dir / "sphere.gltf").string() +
             " (use .obj, .ply, .glb or .stl)"},
        {"material of a PLY", (dir / "sphere.ply").string(), "grid.bmp",
         "a material goes with an OBJ or glTF file only, not " + (dir / "sphere.ply").string()},
        {"material into a folder", (dir / "taken.obj").string(), "grid.bmp",
         "cannot write " + (dir / "taken.obj").string() + ": Is a directory"},
        {"empty glTF", (dir / "empty.glb").string(), "",
         "cannot write " + (dir / "empty.glb").string() + ": the mesh has no triangles", emptyMesh},
        {"glTF beyond 32 bits", (dir / "large.glb").string(), "",
         "cannot write " + (dir / "large.glb").string() + ": a .glb file holds at most 4 GiB",
         largeMesh},
    };
    const Cubesphere sphere(1, 2, false);
    const Cubesphere empty(1, -1, false);
    // 3 x 2^29 index entries, 6 GiB on their own: a count only, the writer must refuse before
    // reading.
    MeshArrays large = getMeshArrays(sphere);
    large.indexCount = 3u << 29;
    for (const auto& c : cases) {
        std::string error;
        const MeshArrays mesh = c.mesh == largeMesh   ? large
                                : c.mesh == emptyMesh ? getMeshArrays(empty)
                                                      : getMeshArrays(sphere);
        EXPECT_FALSE(exportMesh(mesh, c.path, "", c.picture, error)) << c.name;
        EXPECT_EQ(error, c.want) << c.name;
        EXPECT_EQ(listing(), std::set<std::string>{"taken.obj"}) << c.name;
        EXPECT_TRUE(fs::is_empty(dir / "taken.obj")) << c.name;
    }
}

// Arrays that would make a writer read out of bounds, or a file that its readers refuse (glTF's
// validator: an index past the vertices, a number that is not finite, a normal not of unit
// length; an accessor or an STL without triangles; admesh: an STL facet without area), are
// refused with one line, and the old file at the path stays as it was. A normal off by less than
// the validator's tolerance is written, and so are a zero normal and a triangle without area in
// a format whose readers take them.
TEST_F(MeshExportTest, BadArraysAreRefused) {
    const Cubesphere sphere(1, 0, true);  // 24 vertices, 36 indices
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    enum Array { positions, normals, texCoords, indices, counts, noNormals, collapsed };
    struct Case {
        const char* name;
        const char* file;
        Array array;
        std::size_t at = 0;  // which number of the array
        double value = 0;    // what it becomes; for counts, the index count
        std::string want;    // after "cannot write PATH: "; empty: written
        bool vertexless = false;
    };
    // clang-format off
    const Case cases[] = {
        {"no triangles", "e.stl", counts, 0, 0, "the mesh has no triangles"},
        {"no vertices", "e.glb", counts, 0, 36, "the mesh has no triangles", true},
        {"a triangle cut short", "c.ply", counts, 0, 35, "35 indices are not whole triangles (three indices each)"},
        {"an index past the vertices", "i.stl", indices, 7, 24, "index 7 names vertex 24, past the mesh's 24 vertices"},
        {"the primitive restart index", "r.glb", indices, 35, 4294967295.0, "index 35 names vertex 4294967295, past the mesh's 24 vertices"},
        {"normals missing", "n.obj", noNormals, 0, 0, "the mesh's normals are missing (a null pointer)"},
        {"a position not a number", "p.glb", positions, 16, nan, "vertex 5's position is not finite"},
        {"an infinite position", "q.stl", positions, 0, -inf, "vertex 0's position is not finite"},
        {"an infinite texture coordinate", "t.obj", texCoords, 47, inf, "vertex 23's texture coordinate is not finite"},
        {"a normal not a number", "m.ply", normals, 2, nan, "vertex 0's normal is not finite"},
        {"a zero normal in glTF", "z.glb", normals, 3, 0, "vertex 1's normal is not of unit length, as glTF requires"},
        {"a zero normal in PLY, whose readers take it", "z.ply", normals, 3, 0, ""},
        {"a normal of length 0.9", "s.glb", normals, 0, 0.9 * 0.57735026918962573, "vertex 0's normal is not of unit length, as glTF requires"},
        {"a normal off by less than glTF's tolerance", "w.glb", normals, 0, 1.0001 * 0.57735026918962573, ""},
        {"an STL facet with two corners at one vertex", "d.stl", collapsed, 6, 0, "triangle 2 has no area (its corners lie on one line), so its facet has no normal"},
        {"the same triangle in OBJ, whose readers take it", "d.obj", collapsed, 6, 0, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> arrays[3] = {
            {sphere.getVertices(), sphere.getVertices() + 3 * sphere.getVertexCount()},
            {sphere.getNormals(), sphere.getNormals() + 3 * sphere.getVertexCount()},
            {sphere.getTexCoords(), sphere.getTexCoords() + 2 * sphere.getVertexCount()}};
        std::vector<unsigned int> triangles(sphere.getIndices(),
                                            sphere.getIndices() + sphere.getIndexCount());
        MeshArrays mesh = getMeshArrays(sphere);
        if (c.array == counts) {
            mesh.indexCount = unsigned(c.value);
            mesh.vertexCount = c.vertexless ? 0 : mesh.vertexCount;
        } else if (c.array == indices) {
            triangles[c.at] = unsigned(c.value);
        } else if (c.array == collapsed) {
            triangles[c.at + 1] = triangles[c.at];
        } else if (c.array != noNormals) {
            arrays[c.array][c.at] = float(c.value);
            // The normal scaled whole, so that only its length is wrong.
            for (std::size_t k = 1; c.array == normals && k < 3 && !std::isnan(c.value); ++k) {
                arrays[normals][c.at / 3 * 3 + k] = float(c.value);
            }
        }
        if (c.array != counts) {
            mesh.positions = arrays[positions].data();
            mesh.normals = c.array == noNormals ? nullptr : arrays[normals].data();
            mesh.texCoords = arrays[texCoords].data();
            mesh.indices = triangles.data();
        }
        const fs::path place = dir / c.file;
        FolderSnapshot::make(dir, {{c.file, FolderSnapshot::file("old", 0600)}});
        const FolderSnapshot::Snapshot before = FolderSnapshot::take(dir);
        std::string error;
        EXPECT_EQ(exportMesh(mesh, place.string(), "", "", error), c.want.empty()) << error;
        if (c.want.empty()) {
            EXPECT_NE(readFile(place), "old");
        } else {
            EXPECT_EQ(error, "cannot write " + place.string() + ": " + c.want);
            EXPECT_EQ(FolderSnapshot::take(dir), before) << FolderSnapshot::take(dir);
        }
        fs::remove(place);
    }
}

// exportSphere refuses what the export tool refuses on its command line, and for the same
// reasons: a radius below the smallest normal float collapses the facets (at 0 every one is a
// point), one that is not finite writes no numbers, a level below 0 is an empty mesh; the old
// file and the counts stay as they were.
TEST_F(MeshExportTest, BadSphereOptionsAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string radius =
        "the radius must be a float from 1.17549435e-38 to 3.40282347e+38, not ";
    // clang-format off
    const struct { const char* name; SphereOptions sphere; std::string want; } cases[] = {
        {"a radius not a number", {nan, 1}, radius + "nan"},
        {"an infinite radius", {inf, 1}, radius + "inf"},
        {"a radius of 0", {0.0f, 1}, radius + "0"},
        {"a negative radius", {-1.0f, 1}, radius + "-1"},
        {"a subnormal radius", {1e-40f, 1}, radius + "1e-40"},
        {"level -1", {1.0f, -1}, "the subdivision must be from 0 to 10, not -1"},
        {"level 11", {1.0f, 11}, "the subdivision must be from 0 to 10, not 11"},
        {"no such build", {1.0f, 1, MeshBuild(7)}, "unknown build 7"},
        {"no such grid", {1.0f, 1, MeshBuild::smooth, Grid(99)}, "unknown grid 99"},
    };
    // clang-format on
    for (const char* file : {"ball.stl", "ball.glb", "ball.obj"}) {
        FolderSnapshot::make(dir, {{file, FolderSnapshot::file("old", 0640)}});
        const FolderSnapshot::Snapshot before = FolderSnapshot::take(dir);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " into " + file);
            MeshCounts untouched{7, 9};
            std::string error;
            EXPECT_FALSE(exportSphere(c.sphere, (dir / file).string(), "", "", untouched, error));
            EXPECT_EQ(error, "cannot write " + (dir / file).string() + ": " + c.want);
            EXPECT_EQ(untouched.vertexCount, 7u);
            EXPECT_EQ(FolderSnapshot::take(dir), before);
        }
        fs::remove(dir / file);
    }
}

// The names an OBJ writes, its material file's and its picture's, read back by assimp and by
// three.js's OBJLoader and MTLLoader as the files they are (tests/export checks those readers
// themselves): "./" before a name that starts with '-' or a space; no file at all for a name that
// a reader would take for another (they split at spaces, search every word for options, keep
// one space or none, and decode UTF-8).
TEST_F(MeshExportTest, ObjNamesAsItsReadersReadThem) {
    const std::string refused = "an OBJ cannot name ";
    // clang-format off
    const struct { const char* name; std::string file; std::string picture; std::string want; } cases[] = {
        {"a plain name", "ball.obj", "grid512.bmp", "mtllib ball.mtl|map_Kd grid512.bmp"},
        {"a picture like an option", "ball.obj", "-s.bmp", "mtllib ball.mtl|map_Kd ./-s.bmp"},
        {"a picture like an option and its value", "ball.obj", "-clamp on.bmp", "mtllib ball.mtl|map_Kd ./-clamp on.bmp"},
        {"a picture after a space", "ball.obj", " grid.bmp", "mtllib ball.mtl|map_Kd ./ grid.bmp"},
        {"an OBJ like an option", "-o.obj", "grid.bmp", "mtllib ./-o.mtl|map_Kd grid.bmp"},
        {"single spaces and UTF-8", "my b\xC3\xA4ll.obj", "my grid.bmp", "mtllib my b\xC3\xA4ll.mtl|map_Kd my grid.bmp"},
        {"an absolute picture", "ball.obj", "/p/-s.bmp", "mtllib ball.mtl|map_Kd /p/-s.bmp"},
        {"two spaces", "ball.obj", "my  grid.bmp", refused + "'my  grid.bmp' (the name holds two spaces in a row, which readers read as one)"},
        {"a space at the end", "ball.obj", "grid.bmp ", refused + "'grid.bmp ' (the name ends in a space, which readers drop)"},
        {"an option after a space", "ball.obj", "grid -s 2 2 2.bmp", refused + "'grid -s 2 2 2.bmp' (a word of the name starts with '-', which readers take for an option)"},
        {"a no-break space", "ball.obj", "grid\xC2\xA0" "1.bmp", refused + "$'grid\\xc2\\xa01.bmp' (the name holds a space other than U+0020, which readers read as a plain one)"},
        {"an ideographic space in the OBJ's name", "ball\xE3\x80\x80.obj", "grid.bmp", refused + "$'ball\\xe3\\x80\\x80.mtl' (the name holds a space other than U+0020, which readers read as a plain one)"},
        {"Latin-1", "ball.obj", "gr\xFC" "n.bmp", refused + "$'gr\\xfcn.bmp' (the name is not UTF-8, which readers decode as another name)"},
        {"a tab", "ball.obj", "a\tb.bmp", refused + "$'a\\tb.bmp' (the name holds a line break or another control character)"},
    };
    // clang-format on
    const Cubesphere sphere(1, 0, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FolderSnapshot::make(dir, {{"ball.obj", FolderSnapshot::file("old obj")},
                                   {"ball.mtl", FolderSnapshot::file("old mtl")}});
        const FolderSnapshot::Snapshot before = FolderSnapshot::take(dir);
        const fs::path path = dir / c.file;
        std::string error;
        const bool written = exportMesh(getMeshArrays(sphere), path.string(), "", c.picture, error);
        if (c.want.rfind(refused, 0) == 0) {
            EXPECT_FALSE(written);
            EXPECT_EQ(error,
                      "cannot write " + cubesphere::shellQuote(path.string()) + ": " + c.want);
            EXPECT_EQ(FolderSnapshot::take(dir), before) << FolderSnapshot::take(dir);
        } else {
            ASSERT_TRUE(written) << error;
            const std::size_t bar = c.want.find('|');
            const std::string obj = readFile(path);
            const std::string mtl = readFile(cubesphere::getMaterialPath(path.string()));
            EXPECT_NE(obj.find("\n" + c.want.substr(0, bar) + "\n"), std::string::npos)
                << obj.substr(0, 200);
            EXPECT_NE(mtl.find("\n" + c.want.substr(bar + 1) + "\n"), std::string::npos) << mtl;
        }
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

// The generator string is valid UTF-8 JSON whatever bytes the comment held: well-formed UTF-8
// kept, every byte outside it U+FFFD (RFC 3629's rules: no overlong forms, no surrogates,
// nothing above U+10FFFF), control characters one line as in the other formats.
TEST_F(MeshExportTest, GltfTextIsValidUtf8) {
    // U+FFFD in UTF-8. One stands for each bad byte, not for each bad sequence, so the three bytes
    // of the surrogate give three. The literal "\xE2\x82" "a" is in two parts because the a is a
    // hex digit and would otherwise belong to the escape.
    const std::string r = "\xEF\xBF\xBD";
    // clang-format off
    const struct { const char* name; std::string comment; std::string want; } cases[] = {
        {"ASCII", "ball", "ball"},
        {"two-byte letter", "b\xC3\xA4ll", "b\xC3\xA4ll"},
        {"four-byte emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"Latin-1 byte", "b\xE4ll", "b" + r + "ll"},
        {"lone continuation", "\x80", r},
        {"overlong slash", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
        {"cut short at the end", "a\xE2\x82", "a" + r + r},
        {"cut short by ASCII", "\xE2\x82" "a", r + r + "a"},
        {"line break and quote", "a\n\"b\"", "a \\\"b\\\""},
    };
    // clang-format on
    const Cubesphere sphere(1, 0, true);
    for (const auto& c : cases) {
        const fs::path path = dir / "ball.glb";
        std::string error;
        ASSERT_TRUE(exportMesh(getMeshArrays(sphere), path.string(), c.comment, "", error))
            << error;
        const std::string bytes = readFile(path);
        const std::string json = bytes.substr(20, le32(bytes, 12));
        // The closing quote and brace are part of the search, so extra text after the comment
        // would fail as well.
        const std::string want = "\"generator\":\"" + c.want + "\"}";
        EXPECT_NE(json.find(want), std::string::npos) << c.name << ": " << json.substr(0, 80);
    }
}

// The picture embedded in the .glb is the BMP's, read from the output's folder: decoded again
// by stb_image, every pixel red first and top row first, grey for 8 bits and RGB for 24 and 32
// (a BI_RGB pixel's fourth byte is unused: the picture is opaque); a BMP of another bit count or
// none at all fails, and nothing is written.
TEST_F(MeshExportTest, GlbEmbedsItsPictureAsPng) {
    // A 3 x 2 picture: pixel k of the file's first stored row has bytes 10k, 10k + 1, ...;
    // the second stored row 100 + 10k, ...
    const auto stored = [](int bits) {
        const int channels = bits / 8;
        const int stride = (3 * channels + 3) / 4 * 4;
        BmpFiles::Bytes pixels(2 * stride, 0);
        for (int row = 0; row < 2; ++row) {
            for (int k = 0; k < 3 * channels; ++k) {
                pixels[row * stride + k] =
                    static_cast<unsigned char>(100 * row + 10 * (k / channels) + k % channels);
            }
        }
        return pixels;
    };
    // clang-format off
    const struct { const char* name; int bits; int height; int channels; std::vector<int> want; } cases[] = {
        // Bottom-up (positive height): the second stored row is the top one.
        {"24 bits", 24, 2, 3, {102, 101, 100, 112, 111, 110, 122, 121, 120, 2, 1, 0, 12, 11, 10, 22, 21, 20}},
        {"24 bits top-down", 24, -2, 3, {2, 1, 0, 12, 11, 10, 22, 21, 20, 102, 101, 100, 112, 111, 110, 122, 121, 120}},
        {"32 bits, the fourth byte unused", 32, 2, 3, {102, 101, 100, 112, 111, 110, 122, 121, 120, 2, 1, 0, 12, 11, 10, 22, 21, 20}},
        {"8 bits as grey", 8, 2, 1, {100, 110, 120, 0, 10, 20}},
    };
    // clang-format on
    fs::create_directory(dir / "out");
    const Cubesphere sphere(1, 1, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpFiles::Bytes bmp = BmpFiles::bmpFile(3, c.height, c.bits, 0, stored(c.bits));
        std::ofstream(dir / "out" / "p.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
        const fs::path path = dir / "out" / "ball.glb";
        std::string error;
        ASSERT_TRUE(exportMesh(getMeshArrays(sphere), path.string(), "", "p.bmp", error)) << error;
        const std::string bytes = readFile(path);
        const std::string json = bytes.substr(20, le32(bytes, 12));
        const std::size_t binary = 20 + json.size() + 8;
        const std::size_t offset = 32 * sphere.getVertexCount() + 4 * sphere.getIndexCount();
        const std::string view =
            "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":";
        const std::size_t at = json.find(view);
        ASSERT_NE(at, std::string::npos) << json;
        const std::size_t length = std::stoul(json.substr(at + view.size()));
        ASSERT_LE(binary + offset + length, bytes.size());
        EXPECT_EQ(le32(bytes, binary - 8) % 4, 0u);
        for (const char* want :
             {"\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},"
              "\"indices\":3,\"material\":0,",
              "\"baseColorTexture\":{\"index\":0}", "\"textures\":[{\"sampler\":0,\"source\":0}]",
              "\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"}]"}) {
            EXPECT_NE(json.find(want), std::string::npos) << want << " not in " << json;
        }
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(
            reinterpret_cast<const unsigned char*>(bytes.data() + binary + offset), int(length),
            &width, &height, &channels, 0);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(width, 3);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(std::vector<int>(pixels, pixels + width * height * channels), c.want);
        stbi_image_free(pixels);
    }
    fs::remove(dir / "out" / "ball.glb");
    const BmpFiles::Bytes bmp16 = BmpFiles::bmpFile(3, 2, 16, 0, BmpFiles::Bytes(16, 7));
    std::ofstream(dir / "out" / "p16.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bmp16.data()), std::streamsize(bmp16.size()));
    const std::string out = (dir / "out" / "ball.glb").string();
    const struct {
        const char* picture;
        std::string want;
    } failures[] = {
        {"p16.bmp", "cannot embed the picture " + (dir / "out" / "p16.bmp").string() +
                        ": a 16-bit BMP (8, 24 and 32 bits go into glTF)"},
        {"none.bmp", "cannot read the picture " + (dir / "out" / "none.bmp").string() +
                         ": No such file or directory"},
    };
    for (const auto& f : failures) {
        std::string error;
        EXPECT_FALSE(exportMesh(getMeshArrays(sphere), out, "", f.picture, error));
        EXPECT_EQ(error, f.want);
        EXPECT_FALSE(fs::exists(out));
    }
}

// A BI_BITFIELDS picture's channels are where its masks say, whatever their order and width,
// each scaled to 8 bits (a 5-bit 31 is 255, 16 is 132), and an alpha mask makes it RGBA. The
// 40-byte header holds no alpha mask: the four bytes after its three are the pixels. A mask
// set that is not separate runs of bits within the pixel is refused with its masks, and nothing
// is written. Wanted values worked out by hand from the masks.
TEST_F(MeshExportTest, GlbPictureChannelsAsItsMasksSay) {
    const std::uint32_t bgra[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::uint32_t rgba[4] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    const std::uint32_t argb[4] = {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF};
    const std::uint32_t rgb555[4] = {0x7C00, 0x03E0, 0x001F, 0};
    const std::uint32_t rgb332[4] = {0xE0, 0x1C, 0x03, 0};
    const std::uint32_t overlap[4] = {0x00FF0000, 0x0001FE00, 0x000000FF, 0};
    const std::uint32_t gap[4] = {0x00FF0000, 0x0000FF00, 0x00000F0F, 0};
    const std::uint32_t outside[4] = {0xFF000000, 0x0000FF00, 0x000000FF, 0};
    struct Case {
        const char* name;
        int bits;
        const std::uint32_t* masks;
        std::uint32_t infoSize;
        std::vector<std::uint32_t> pixels;  // the two pixels of a 2 x 1 picture, as numbers
        int channels;                       // 0: refused
        std::vector<int> want;              // the PNG's bytes, or the refusal's masks
        std::string refusal = "";
    };
    // clang-format off
    const Case cases[] = {
        {"blue, green, red, alpha", 32, bgra, 108, {0x80112233, 0xFF445566}, 4, {0x11, 0x22, 0x33, 0x80, 0x44, 0x55, 0x66, 0xFF}},
        {"red, green, blue, alpha", 32, rgba, 108, {0x80112233, 0xFF445566}, 4, {0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF}},
        {"alpha first", 32, argb, 124, {0x80112233, 0xFF445566}, 4, {0x22, 0x11, 0x80, 0x33, 0x55, 0x44, 0xFF, 0x66}},
        {"the alpha mask of a 40-byte header is not one", 32, bgra, 40, {0x80112233, 0xFF445566}, 3, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {"5 bits each", 32, rgb555, 56, {0x7FFF, 0x4210}, 3, {255, 255, 255, 132, 132, 132}},
        {"3, 3 and 2 bits in 24", 24, rgb332, 40, {0xE0, 0x1D}, 3, {255, 0, 0, 0, 255, 85}},
        {"overlapping masks", 32, overlap, 40, {0, 0}, 0, {}, "red 0x00ff0000, green 0x0001fe00, blue 0x000000ff, alpha 0x00000000"},
        {"a mask with a gap", 32, gap, 40, {0, 0}, 0, {}, "red 0x00ff0000, green 0x0000ff00, blue 0x00000f0f, alpha 0x00000000"},
        {"a mask past 24 bits", 24, outside, 40, {0, 0}, 0, {}, "red 0xff000000, green 0x0000ff00, blue 0x000000ff, alpha 0x00000000"},
    };
    // clang-format on
    const Cubesphere sphere(1, 0, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int bytes = c.bits / 8;
        BmpFiles::Bytes stored((2 * bytes + 3) / 4 * 4, 0);
        for (int p = 0; p < 2; ++p) {
            for (int k = 0; k < bytes; ++k) {
                stored[p * bytes + k] = static_cast<unsigned char>(c.pixels[p] >> (8 * k));
            }
        }
        BmpFiles::Bytes bmp = BmpFiles::bmpFile(2, 1, c.bits, 3, stored, c.masks);
        BmpFiles::put32(bmp, 14, c.infoSize);
        FolderSnapshot::make(
            dir, {{"ball.glb", FolderSnapshot::file("old")},
                  {"p.bmp", FolderSnapshot::file(std::string(bmp.begin(), bmp.end()))}});
        const FolderSnapshot::Snapshot before = FolderSnapshot::take(dir);
        const fs::path path = dir / "ball.glb";
        std::string error;
        const bool written = exportMesh(getMeshArrays(sphere), path.string(), "", "p.bmp", error);
        if (c.channels == 0) {
            EXPECT_FALSE(written);
            EXPECT_EQ(error, "cannot embed the picture " + (dir / "p.bmp").string() +
                                 ": its BI_BITFIELDS masks are not separate runs of at most 8 bits "
                                 "within its " +
                                 std::to_string(c.bits) + " bits (" + c.refusal + ")");
            EXPECT_EQ(FolderSnapshot::take(dir), before);
            continue;
        }
        ASSERT_TRUE(written) << error;
        const std::string file = readFile(path);
        const std::size_t png = file.find("\x89PNG");
        ASSERT_NE(png, std::string::npos);
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels =
            stbi_load_from_memory(reinterpret_cast<const unsigned char*>(file.data() + png),
                                  int(file.size() - png), &width, &height, &channels, 0);
        ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(std::vector<int>(pixels, pixels + width * height * channels), c.want);
        stbi_image_free(pixels);
    }
}

// The OBJ's place taken by a folder after both files were written and before they replace the
// old ones (by a second thread, once the OBJ's temporary file appears): the material already
// put in place goes back to the user's file, bytes and mode, and no other file is left.
TEST_F(MeshExportTest, MaterialPutBackWhenTheObjCannotBeReplaced) {
    // The folder starts with a material file only, whose unusual mode shows whether permissions
    // come back along with the bytes.
    FolderSnapshot::make(dir, {{"d.mtl", FolderSnapshot::file("mine\n", 0640)}});
    const Cubesphere sphere(1, 7, false);  // a 40 MB OBJ: time enough to see its temporary
    std::atomic<bool> stop = false;
    // Polls the folder without pausing, to catch the short time between the temporary file's
    // appearance and its renaming. The prefix ends in a dot, so it matches the temporary but not
    // d.obj itself.
    std::thread taker([&] {
        while (!stop) {
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                const std::string name = entry.path().filename().string();
                if (name.rfind("d.obj.", 0) == 0) {
                    fs::create_directory(dir / "d.obj");
                    return;
                }
            }
        }
    });
    std::string error;
    const bool written =
        exportMesh(getMeshArrays(sphere), (dir / "d.obj").string(), "", "p.bmp", error);
    // Set before the join: if the temporary was never seen, the thread is still looping and the
    // join would wait forever.
    stop = true;
    taker.join();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write " + (dir / "d.obj").string() + ": Is a directory");
    const FolderSnapshot::Snapshot want = {{"d.mtl", FolderSnapshot::file("mine\n", 0640)},
                                           {"d.obj", FolderSnapshot::folder()}};
    EXPECT_EQ(FolderSnapshot::take(dir), want) << FolderSnapshot::take(dir);
}
