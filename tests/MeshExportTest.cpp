// MeshExport: the files read back hold exactly the mesh's numbers, and a failed export leaves
// nothing behind.
#include "MeshExport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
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
        {"sphere.obj", MeshFormat::obj},
        {"out/Sphere.OBJ", MeshFormat::obj},
        {"sphere.ply", MeshFormat::ply},
        {"a.b/sphere.Ply", MeshFormat::ply},
        {"sphere.stl", MeshFormat::unknown},
        {"sphere", MeshFormat::unknown},
        {"obj", MeshFormat::unknown},
        {".obj", MeshFormat::unknown},
        {"sphere.obj/", MeshFormat::unknown},
        {"a.obj/sphere", MeshFormat::unknown},
        {"", MeshFormat::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(int(getMeshFormat(c.path)), int(c.want)) << c.path;
    }
}

// Every number read back with strtof is the mesh's float itself, and face corners name the same
// vertex, normal and texture coordinate.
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
                ASSERT_EQ(have, record[8 * m + k]) << "vertex " << m << " float " << k;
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
            "property float s\nproperty float t\n"
            "element face " +
            std::to_string(sphere.getTriangleCount()) +
            "\n"
            "property list uchar uint vertex_indices\nend_header\n";
        ASSERT_EQ(bytes.substr(0, header.size()), header);
        const std::size_t vertexBytes = 32u * sphere.getVertexCount();
        ASSERT_EQ(bytes.size(), header.size() + vertexBytes + 13u * sphere.getTriangleCount());

        const float* record = sphere.getInterleavedVertices();
        for (std::size_t f = 0; f < 8u * sphere.getVertexCount(); ++f) {
            ASSERT_EQ(le32Float(bytes, header.size() + 4 * f), record[f]) << "float " << f;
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

// Each failure is one line naming the path, and the folder looks as it did before.
TEST_F(MeshExportTest, FailureLeavesNothingBehind) {
    fs::create_directory(dir / "taken.obj");
    const struct {
        const char* name;
        std::string path;
        std::string want;
    } cases[] = {
        {"missing folder", (dir / "missing" / "sphere.obj").string(),
         "cannot write " + (dir / "missing" / "sphere.obj").string() +
             ": No such file or directory"},
        {"target is a folder", (dir / "taken.obj").string(),
         "cannot write " + (dir / "taken.obj").string() + ": Is a directory"},
        {"unknown ending", (dir / "sphere.stl").string(),
         "unknown file ending of " + (dir / "sphere.stl").string() + " (use .obj or .ply)"},
    };
    const Cubesphere sphere(1, 2, false);
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(exportMesh(sphere, c.path, "", error)) << c.name;
        EXPECT_EQ(error, c.want) << c.name;
        EXPECT_EQ(listing(), std::set<std::string>{"taken.obj"}) << c.name;
        EXPECT_TRUE(fs::is_empty(dir / "taken.obj")) << c.name;
    }
}
