// MeshExport: the files read back hold exactly the mesh's numbers, and a failed export leaves
// nothing behind.
#include <cubesphere/MeshExport.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include "ClosedSurface.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class MeshExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::path(::testing::TempDir()) /
              ("MeshExportTest." +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "." +
               std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::set<std::string> listing() const {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path dir;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int k = 3; k >= 0; --k) {
        value = (value << 8) | std::uint8_t(bytes[at + k]);
    }
    return value;
}

float le32Float(const std::string& bytes, std::size_t at) {
    const std::uint32_t bits = le32(bytes, at);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

struct MeshCase {
    const char* name;
    float radius;
    int subdivision;
    bool smooth;
};

const MeshCase meshCases[] = {
    {"smooth level 1", 1.5f, 1, true},
    {"flat level 2", 0.3f, 2, false},
};

}  // namespace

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
        EXPECT_EQ(int(getMeshFormat(c.path)), int(c.want)) << c.path;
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
        ASSERT_TRUE(exportMesh(sphere, path.string(), "made by\na test", error)) << error;

        std::istringstream in(readFile(path));
        std::string line;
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
                    ASSERT_EQ(std::sscanf(corner.c_str(), "%u/%u/%u", &v, &t, &n), 3) << line;
                    EXPECT_TRUE(v == t && t == n) << line;
                    corners.push_back(v - 1);
                }
                continue;
            }
            const int field = tag == "v" ? 0 : tag == "vn" ? 1 : tag == "vt" ? 2 : -1;
            ASSERT_GE(field, 0) << "unexpected line: " << line;
            std::string number;
            while (words >> number) {
                fields[field].push_back(std::strtof(number.c_str(), nullptr));
            }
        }
        const unsigned int vertexCount = sphere.getVertexCount();
        ASSERT_EQ(fields[0].size(), 3u * vertexCount);
        ASSERT_EQ(fields[1].size(), 3u * vertexCount);
        ASSERT_EQ(fields[2].size(), 2u * vertexCount);
        const float* record = sphere.getInterleavedVertices();
        for (unsigned int m = 0; m < vertexCount; ++m) {
            for (int k = 0; k < 8; ++k) {
                const float have = k < 3   ? fields[0][3 * m + k]
                                   : k < 6 ? fields[1][3 * m + k - 3]
                                           : fields[2][2 * m + k - 6];
                const float want = k == 7 ? 1.0f - record[8 * m + k] : record[8 * m + k];
                ASSERT_EQ(have, want) << "vertex " << m << " float " << k;
            }
        }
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
        const fs::path path = dir / "sphere.PLY";
        std::string error;
        ASSERT_TRUE(exportMesh(sphere, path.string(), "made by a test", error)) << error;

        const std::string bytes = readFile(path);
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
        const std::size_t vertexBytes = 32u * sphere.getVertexCount();
        ASSERT_EQ(bytes.size(), header.size() + vertexBytes + 13u * sphere.getTriangleCount());

        const float* record = sphere.getInterleavedVertices();
        for (std::size_t f = 0; f < 8u * sphere.getVertexCount(); ++f) {
            const float want = f % 8 == 7 ? 1.0f - record[f] : record[f];
            ASSERT_EQ(le32Float(bytes, header.size() + 4 * f), want) << "float " << f;
        }
        const unsigned int* indices = sphere.getIndices();
        for (std::size_t t = 0; t < sphere.getTriangleCount(); ++t) {
            const std::size_t at = header.size() + vertexBytes + 13 * t;
            ASSERT_EQ(bytes[at], '\3') << "triangle " << t;
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(le32(bytes, at + 1 + 4 * k), indices[3 * t + k]) << "triangle " << t;
            }
        }
    }
}

TEST_F(MeshExportTest, ReplacesAnOlderFileWhole) {
    const fs::path path = dir / "sphere.obj";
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
    const WeldedCubesphere welded(2.0f, 1);
    const Cubesphere flat(0.5f, 1, false);
    for (const MeshArrays& mesh : {getMeshArrays(welded), getMeshArrays(flat)}) {
        const fs::path path = dir / "sphere.glb";
        std::string error;
        ASSERT_TRUE(exportMesh(mesh, path.string(), "made by \"a\" test\\", "", error)) << error;
        const std::string bytes = readFile(path);
        ASSERT_GE(bytes.size(), 28u);
        EXPECT_EQ(bytes.substr(0, 4), "glTF");
        EXPECT_EQ(le32(bytes, 4), 2u);
        EXPECT_EQ(le32(bytes, 8), bytes.size());
        const std::uint32_t jsonSize = le32(bytes, 12);
        EXPECT_EQ(jsonSize % 4, 0u);
        EXPECT_EQ(bytes.substr(16, 4), "JSON");
        const std::string json = bytes.substr(20, jsonSize);
        const std::size_t bin = 20 + jsonSize;
        const std::size_t v = mesh.vertexCount, i = mesh.indexCount;
        ASSERT_EQ(le32(bytes, bin), 32 * v + 4 * i);
        EXPECT_EQ(bytes.substr(bin + 4, 4), std::string("BIN\0", 4));
        ASSERT_EQ(bytes.size(), bin + 8 + 32 * v + 4 * i);

        const std::string count = "\"count\":" + std::to_string(v) + ",";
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
        std::size_t at = bin + 8;
        for (int a = 0; a < 3; ++a) {
            for (std::size_t f = 0; f < sizes[a] * v; ++f, at += 4) {
                ASSERT_EQ(le32Float(bytes, at), arrays[a][f]) << "array " << a << " float " << f;
            }
        }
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
        EXPECT_EQ(bytes.substr(0, 12), "# solid test") << "a binary STL starting with solid";
        const std::uint32_t triangles = le32(bytes, 80);
        ASSERT_EQ(triangles, sphere.getTriangleCount());
        ASSERT_EQ(bytes.size(), 84 + 50 * std::size_t(triangles));
        std::vector<float> corners;
        for (std::uint32_t t = 0; t < triangles; ++t) {
            const std::size_t at = 84 + 50 * std::size_t(t);
            float f[12];
            for (int k = 0; k < 12; ++k) {
                f[k] = le32Float(bytes, at + 4 * k);
            }
            ASSERT_EQ(bytes.substr(at + 48, 2), std::string(2, '\0'));
            const float* n = f;
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-6f) << "facet " << t;
            EXPECT_GT(n[0] * f[3] + n[1] * f[4] + n[2] * f[5], 0.0f) << "facet " << t;
            corners.insert(corners.end(), f + 3, f + 12);
        }
        std::vector<unsigned int> soup(corners.size() / 3);
        for (unsigned int q = 0; q < soup.size(); ++q) {
            soup[q] = q;
        }
        const SurfaceReport surface =
            describeSurface(corners.data(), soup.size(), soup.data(), soup.size());
        EXPECT_TRUE(surface.closedSphere()) << surface;
        EXPECT_EQ(surface.points, sphere.getVertexCount());
    }
}

// With a picture the OBJ names a material file beside it that shows the picture; the file
// opens textured in viewers that follow mtllib.
TEST_F(MeshExportTest, ObjWithItsMaterial) {
    const fs::path path = dir / "ball.obj";
    std::string error;
    ASSERT_TRUE(exportMesh(getMeshArrays(Cubesphere(1, 0, true)), path.string(), "made",
                           "grid512.bmp", error))
        << error;
    EXPECT_EQ(listing(), (std::set<std::string>{"ball.mtl", "ball.obj"}));
    EXPECT_EQ(readFile(dir / "ball.mtl"),
              "# made\nnewmtl cubesphere\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\n"
              "map_Kd grid512.bmp\n");
    const std::string obj = readFile(path);
    EXPECT_EQ(obj.rfind("# made\nmtllib ball.mtl\nv ", 0), 0u) << obj.substr(0, 40);
    const std::size_t use = obj.find("\nusemtl cubesphere\n");
    ASSERT_NE(use, std::string::npos);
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
            EXPECT_TRUE(readFile(dir / ("have" + std::string(ending))) ==
                        readFile(dir / ("want" + std::string(ending))))
                << name;
        }
    }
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
    const struct {
        const char* name;
        std::string path;
        std::string picture;
        std::string want;
        bool empty = false;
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
         "a material goes with an OBJ file only, not " + (dir / "sphere.ply").string()},
        {"material into a folder", (dir / "taken.obj").string(), "grid.bmp",
         "cannot write " + (dir / "taken.obj").string() + ": Is a directory"},
        {"empty glTF", (dir / "empty.glb").string(), "",
         "cannot write " + (dir / "empty.glb").string() + ": glTF has no empty mesh", true},
    };
    const Cubesphere sphere(1, 2, false);
    const Cubesphere empty(1, -1, false);
    for (const auto& c : cases) {
        std::string error;
        const MeshArrays mesh = getMeshArrays(c.empty ? empty : sphere);
        EXPECT_FALSE(exportMesh(mesh, c.path, "", c.picture, error)) << c.name;
        EXPECT_EQ(error, c.want) << c.name;
        EXPECT_EQ(listing(), std::set<std::string>{"taken.obj"}) << c.name;
        EXPECT_TRUE(fs::is_empty(dir / "taken.obj")) << c.name;
    }
}
