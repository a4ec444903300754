#include <cubesphere/MeshExport.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects output in one large block and hands it to the C library a block at a time; numbers
// are formatted straight into the block.
class BlockWriter {
public:
    explicit BlockWriter(std::FILE* file) : file(file), block(blockSize) {}

    bool ok() const { return good; }

    void text(const char* s) { bytes(s, std::strlen(s)); }

    void bytes(const char* data, std::size_t size) {
        if (size > blockSize - used) {
            flush();
            if (size > blockSize) {
                write(data, size);
                return;
            }
        }
        std::memcpy(block.data() + used, data, size);
        used += size;
    }

    template <typename Number>
    void number(Number value) {
        // Room for the longest float or 64-bit integer, so that to_chars cannot run out.
        if (blockSize - used < 32) {
            flush();
        }
        char* start = block.data() + used;
        used += std::size_t(std::to_chars(start, start + 32, value).ptr - start);
    }

    void le32(std::uint32_t value) {
        const char four[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                              char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
        bytes(four, 4);
    }

    void le16(std::uint16_t value) {
        const char two[2] = {char(value & 0xFF), char((value >> 8) & 0xFF)};
        bytes(two, 2);
    }

    void le32(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        le32(bits);
    }

    void flush() {
        write(block.data(), used);
        used = 0;
    }

private:
    void write(const char* data, std::size_t size) {
        if (good && size > 0 && std::fwrite(data, 1, size, file) != size) {
            good = false;
        }
    }

    static constexpr std::size_t blockSize = 1 << 20;
    std::FILE* file;
    std::vector<char> block;
    std::size_t used = 0;
    bool good = true;
};

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

// v = 1 - t: OBJ and PLY readers put v = 0 on the picture's bottom row.
float upward(float t) {
    return 1.0f - t;
}

constexpr const char* materialName = "cubesphere";

void writeObj(const MeshArrays& mesh, const std::string& comment, const std::string& library,
              BlockWriter& out) {
    out.text("# ");
    out.text(comment.c_str());
    out.text("\n");
    if (!library.empty()) {
        out.text("mtllib ");
        out.text(library.c_str());
        out.text("\n");
    }
    struct Field {
        const char* tag;
        const float* values;
        int size;
    };
    for (const Field& field : {Field{"v ", mesh.positions, 3}, Field{"vn ", mesh.normals, 3},
                               Field{"vt ", mesh.texCoords, 2}}) {
        for (unsigned int m = 0; m < mesh.vertexCount; ++m) {
            const float* value = field.values + std::size_t(m) * field.size;
            out.text(field.tag);
            for (int k = 0; k < field.size; ++k) {
                if (k > 0) {
                    out.bytes(" ", 1);
                }
                out.number(field.size == 2 && k == 1 ? upward(value[k]) : value[k]);
            }
            out.bytes("\n", 1);
        }
    }
    if (!library.empty()) {
        out.text("usemtl ");
        out.text(materialName);
        out.text("\n");
    }
    for (unsigned int q = 0; q + 2 < mesh.indexCount; q += 3) {
        out.bytes("f", 1);
        for (int k = 0; k < 3; ++k) {
            const unsigned long long number = mesh.indices[q + k] + 1ULL;
            out.bytes(" ", 1);
            out.number(number);
            out.bytes("/", 1);
            out.number(number);
            out.bytes("/", 1);
            out.number(number);
        }
        out.bytes("\n", 1);
    }
}

// White, unlit by its own colour, so that the picture shows as it is.
void writeMaterial(const std::string& comment, const std::string& picture, BlockWriter& out) {
    out.text("# ");
    out.text(comment.c_str());
    out.text("\nnewmtl ");
    out.text(materialName);
    out.text("\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nd 1\nillum 1\nmap_Kd ");
    out.text(picture.c_str());
    out.text("\n");
}

void writePly(const MeshArrays& mesh, const std::string& comment, BlockWriter& out) {
    out.text("ply\nformat binary_little_endian 1.0\ncomment ");
    out.text(comment.c_str());
    out.text("\nelement vertex ");
    out.number(mesh.vertexCount);
    out.text(
        "\nproperty float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\n"
        "property float texture_u\nproperty float texture_v\n"
        "element face ");
    out.number(mesh.indexCount / 3);
    out.text("\nproperty list uchar uint vertex_indices\nend_header\n");

    for (unsigned int m = 0; m < mesh.vertexCount; ++m) {
        for (int k = 0; k < 3; ++k) {
            out.le32(mesh.positions[3 * std::size_t(m) + k]);
        }
        for (int k = 0; k < 3; ++k) {
            out.le32(mesh.normals[3 * std::size_t(m) + k]);
        }
        out.le32(mesh.texCoords[2 * std::size_t(m)]);
        out.le32(upward(mesh.texCoords[2 * std::size_t(m) + 1]));
    }
    for (unsigned int q = 0; q + 2 < mesh.indexCount; q += 3) {
        out.bytes("\3", 1);
        out.le32(std::uint32_t(mesh.indices[q]));
        out.le32(std::uint32_t(mesh.indices[q + 1]));
        out.le32(std::uint32_t(mesh.indices[q + 2]));
    }
}

// A JSON string literal of any text: quotes, backslashes and control characters escaped, other
// bytes (UTF-8 included) as they are.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (std::uint8_t(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(std::uint8_t(c)));
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// The double that a JSON reader gets back is the float itself, so bounds match the data exactly.
std::string jsonNumber(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof(text), double(value)).ptr);
}

std::string jsonVector(const float* values) {
    return "[" + jsonNumber(values[0]) + "," + jsonNumber(values[1]) + "," + jsonNumber(values[2]) +
           "]";
}

// The glTF JSON of one mesh of three vertex attributes and a triangle list, as buffer views 0
// to 3 of buffer 0 in that order.
std::string gltfJson(const MeshArrays& mesh, const std::string& comment) {
    float low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = high[k] = mesh.positions[k];
    }
    for (std::size_t f = 0; f < 3 * std::size_t(mesh.vertexCount); ++f) {
        low[f % 3] = std::min(low[f % 3], mesh.positions[f]);
        high[f % 3] = std::max(high[f % 3], mesh.positions[f]);
    }
    const std::size_t v = mesh.vertexCount;
    const std::size_t views[4][2] = {
        {0, 12 * v}, {12 * v, 12 * v}, {24 * v, 8 * v}, {32 * v, 4 * std::size_t(mesh.indexCount)}};
    std::string bufferViews;
    for (int k = 0; k < 4; ++k) {
        bufferViews += std::string(k > 0 ? "," : "") +
                       "{\"buffer\":0,\"byteOffset\":" + std::to_string(views[k][0]) +
                       ",\"byteLength\":" + std::to_string(views[k][1]) +
                       ",\"target\":" + (k < 3 ? "34962" : "34963") + "}";
    }
    const std::string count = std::to_string(v);
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":" + jsonString(comment) +
           "},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0,\"name\":\"cubesphere\"}],"
           "\"meshes\":[{\"name\":\"cubesphere\",\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3,\"mode\":4}]}],"
           "\"accessors\":["
           "{\"bufferView\":0,\"componentType\":5126,\"count\":" +
           count + ",\"type\":\"VEC3\",\"min\":" + jsonVector(low) +
           ",\"max\":" + jsonVector(high) +
           "},"
           "{\"bufferView\":1,\"componentType\":5126,\"count\":" +
           count +
           ",\"type\":\"VEC3\"},"
           "{\"bufferView\":2,\"componentType\":5126,\"count\":" +
           count +
           ",\"type\":\"VEC2\"},"
           "{\"bufferView\":3,\"componentType\":5125,\"count\":" +
           std::to_string(mesh.indexCount) +
           ",\"type\":\"SCALAR\"}],"
           "\"bufferViews\":[" +
           bufferViews +
           "],\"buffers\":[{\"byteLength\":" + std::to_string(views[3][0] + views[3][1]) + "}]}";
}

// The glTF binary container: a 12-byte header, the JSON chunk padded with spaces to four bytes,
// the binary chunk (already a multiple of four bytes).
void writeGlb(const MeshArrays& mesh, const std::string& comment, BlockWriter& out) {
    std::string json = gltfJson(mesh, comment);
    json.resize((json.size() + 3) / 4 * 4, ' ');
    const std::size_t binary =
        32 * std::size_t(mesh.vertexCount) + 4 * std::size_t(mesh.indexCount);
    out.text("glTF");
    out.le32(std::uint32_t(2));
    out.le32(std::uint32_t(12 + 8 + json.size() + 8 + binary));
    out.le32(std::uint32_t(json.size()));
    out.text("JSON");
    out.bytes(json.data(), json.size());
    out.le32(std::uint32_t(binary));
    out.bytes("BIN\0", 4);
    for (const auto& [values, size] :
         {std::pair{mesh.positions, 3}, std::pair{mesh.normals, 3}, std::pair{mesh.texCoords, 2}}) {
        for (std::size_t f = 0; f < size * std::size_t(mesh.vertexCount); ++f) {
            out.le32(values[f]);
        }
    }
    for (unsigned int q = 0; q < mesh.indexCount; ++q) {
        out.le32(std::uint32_t(mesh.indices[q]));
    }
}

void writeStl(const MeshArrays& mesh, const std::string& comment, BlockWriter& out) {
    // Readers take a file that starts with "solid" for the text form.
    std::string header = comment.rfind("solid", 0) == 0 ? "# " + comment : comment;
    header.resize(80, ' ');
    out.bytes(header.data(), header.size());
    out.le32(std::uint32_t(mesh.indexCount / 3));
    for (unsigned int q = 0; q + 2 < mesh.indexCount; q += 3) {
        const float* corner[3] = {mesh.positions + 3 * std::size_t(mesh.indices[q]),
                                  mesh.positions + 3 * std::size_t(mesh.indices[q + 1]),
                                  mesh.positions + 3 * std::size_t(mesh.indices[q + 2])};
        double e1[3], e2[3];
        for (int k = 0; k < 3; ++k) {
            e1[k] = double(corner[1][k]) - corner[0][k];
            e2[k] = double(corner[2][k]) - corner[0][k];
        }
        const double normal[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                  e1[0] * e2[1] - e1[1] * e2[0]};
        const double length =
            std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (int k = 0; k < 3; ++k) {
            out.le32(length > 0 ? float(normal[k] / length) : 0.0f);
        }
        for (const float* p : corner) {
            out.le32(p[0]);
            out.le32(p[1]);
            out.le32(p[2]);
        }
        out.le16(0);
    }
}

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// One output file, written under a fresh name beside its target (opened exclusively, so that two
// writers never share it; 0666 less the umask, as any file the user creates) and renamed over
// the target by commit. Until then the target is untouched; a file never committed is removed.
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : path(path), target(path) {}
    ~PendingFile() { discard(); }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open(std::string& error) {
        std::random_device device;
        for (int attempt = 0; attempt < 16 && file == nullptr; ++attempt) {
            char suffix[32];
            std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", unsigned(device()));
            temporary = target;
            temporary += suffix;
            file = std::fopen(temporary.c_str(), "wbx");
            if (file == nullptr && errno != EEXIST) {
                break;
            }
        }
        if (file == nullptr) {
            error = describeErrno("cannot write", path, errno);
            temporary.clear();
            return false;
        }
        writer.emplace(file);
        return true;
    }

    BlockWriter& out() { return *writer; }

    // Flushes and closes; false with the message when any write failed.
    bool close(std::string& error) {
        writer->flush();
        const int writeError = writer->ok() ? 0 : errno;
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        if (!writer->ok() || !closed) {
            error = describeErrno("cannot write", path, writer->ok() ? errno : writeError);
            return false;
        }
        return true;
    }

    bool commit(std::string& error) {
        std::error_code renamed;
        std::filesystem::rename(temporary, target, renamed);
        if (renamed) {
            error = "cannot write " + path + ": " + renamed.message();
            return false;
        }
        temporary.clear();
        return true;
    }

private:
    void discard() {
        if (file != nullptr) {
            std::fclose(file);
            file = nullptr;
        }
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
    }

    std::string path;
    std::filesystem::path target;
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    std::optional<BlockWriter> writer;
};

}  // namespace

MeshFormat getMeshFormat(const std::string& path) {
    std::string ending = std::filesystem::path(path).extension().string();
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    const struct {
        const char* ending;
        MeshFormat format;
    } endings[] = {
        {".obj", MeshFormat::obj},
        {".ply", MeshFormat::ply},
        {".glb", MeshFormat::glb},
        {".stl", MeshFormat::stl},
    };
    for (const auto& e : endings) {
        if (ending == e.ending) {
            return e.format;
        }
    }
    return MeshFormat::unknown;
}

std::string getMaterialPath(const std::string& objPath) {
    return std::filesystem::path(objPath).replace_extension(".mtl").string();
}

MeshArrays getMeshArrays(const Cubesphere& sphere) {
    return {sphere.getVertices(),    sphere.getNormals(), sphere.getTexCoords(),
            sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount()};
}

MeshArrays getMeshArrays(const WeldedCubesphere& sphere) {
    return {sphere.getVertices(),    sphere.getNormals(), sphere.getTexCoords(),
            sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount()};
}

bool exportMesh(const MeshArrays& mesh, const std::string& path, const std::string& comment,
                const std::string& picture, std::string& error) {
    const MeshFormat format = getMeshFormat(path);
    if (format == MeshFormat::unknown) {
        error = "unknown file ending of " + path + " (use .obj, .ply, .glb or .stl)";
        return false;
    }
    if (!picture.empty() && format != MeshFormat::obj) {
        error = "a material goes with an OBJ file only, not " + path;
        return false;
    }
    if (format == MeshFormat::glb && mesh.vertexCount == 0) {
        error = "cannot write " + path + ": glTF has no empty mesh";
        return false;
    }
    const std::string line = oneLine(comment);
    std::string materialPath;
    PendingFile material(getMaterialPath(path));
    if (!picture.empty()) {
        materialPath = getMaterialPath(path);
        if (!material.open(error)) {
            return false;
        }
        writeMaterial(line, oneLine(picture), material.out());
        if (!material.close(error)) {
            return false;
        }
    }

    PendingFile file(path);
    if (!file.open(error)) {
        return false;
    }
    switch (format) {
        case MeshFormat::obj:
            writeObj(
                mesh, line,
                materialPath.empty() ? "" : std::filesystem::path(materialPath).filename().string(),
                file.out());
            break;
        case MeshFormat::ply:
            writePly(mesh, line, file.out());
            break;
        case MeshFormat::glb:
            writeGlb(mesh, line, file.out());
            break;
        case MeshFormat::stl:
            writeStl(mesh, line, file.out());
            break;
        case MeshFormat::unknown:
            break;
    }
    if (!file.close(error)) {
        return false;
    }
    // The material first, so that an OBJ naming it never appears without it.
    if (!picture.empty() && !material.commit(error)) {
        return false;
    }
    if (!file.commit(error)) {
        if (!picture.empty()) {
            std::error_code ignored;
            std::filesystem::remove(materialPath, ignored);
        }
        return false;
    }
    return true;
}

const char* getMeshBuildName(MeshBuild build) {
    switch (build) {
        case MeshBuild::flat:
            return "flat";
        case MeshBuild::smooth:
            return "smooth";
        case MeshBuild::welded:
            return "welded";
    }
    return "";
}

bool exportSphere(const SphereOptions& sphere, const std::string& path, const std::string& comment,
                  const std::string& picture, MeshCounts& written, std::string& error) {
    std::optional<Cubesphere> cubesphere;
    std::optional<WeldedCubesphere> welded;
    MeshArrays mesh;
    if (sphere.build == MeshBuild::welded) {
        mesh = getMeshArrays(welded.emplace(sphere.radius, sphere.subdivision, sphere.grid));
    } else {
        // No writer reads the interleaved records or the line indices.
        mesh = getMeshArrays(cubesphere.emplace(sphere.radius, sphere.subdivision,
                                                sphere.build == MeshBuild::smooth, sphere.grid,
                                                CubesphereArrays::surface));
    }
    if (!exportMesh(mesh, path, comment, picture, error)) {
        return false;
    }
    written.vertexCount = mesh.vertexCount;
    written.indexCount = mesh.indexCount;
    return true;
}
