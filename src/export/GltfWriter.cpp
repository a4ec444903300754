#include "GltfWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "TextSafety.h"

namespace cubesphere {

namespace {

// glTF's numbers, OpenGL's enums by value, as the glTF 2.0 JSON schema lists them.
constexpr int arrayBuffer = 34962;              // bufferView.target ARRAY_BUFFER: vertex attributes
constexpr int elementArrayBuffer = 34963;       // bufferView.target ELEMENT_ARRAY_BUFFER: indices
constexpr int componentFloat = 5126;            // accessor.componentType FLOAT
constexpr int componentUnsignedInt = 5125;      // accessor.componentType UNSIGNED_INT
constexpr int modeTriangles = 4;                // primitive.mode TRIANGLES
constexpr int filterLinear = 9729;              // sampler.magFilter LINEAR
constexpr int filterLinearMipmapLinear = 9987;  // sampler.minFilter LINEAR_MIPMAP_LINEAR
constexpr int wrapClampToEdge = 33071;          // sampler.wrapS, wrapT CLAMP_TO_EDGE

// The binary container: a header of magic, version and length, then
// chunks of length, type and data.
constexpr char glbMagic[] = "glTF";
constexpr std::uint32_t glbVersion = 2;
constexpr char jsonChunk[] = "JSON";
constexpr char binaryChunk[] = "BIN";  // with its terminating zero, the four bytes "BIN\0"
constexpr std::size_t headerSize = 12;
constexpr std::size_t chunkHeaderSize = 8;

std::size_t padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

// A JSON string literal of any bytes: quotes, backslashes and control characters escaped,
// well-formed UTF-8 as it is, and each byte that is not part of it U+FFFD, the replacement
// character, so that the JSON is valid UTF-8 whatever the text held.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = utf8Length(text, at);
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (std::uint8_t(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof(escape), "\\u%04x", unsigned(std::uint8_t(c)));
            quoted += escape;
        } else {
            quoted.append(text, at, length);
        }
        at += length;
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

std::string jsonInt(int value) {
    return std::to_string(value);
}

// One accessor of count elements of a type ("VEC3") read from a buffer view; bounds, when
// given, are its min and max members.
std::string jsonAccessor(int view, int componentType, std::size_t count, const char* type,
                         const std::string& bounds = "") {
    return "{\"bufferView\":" + jsonInt(view) + ",\"componentType\":" + jsonInt(componentType) +
           ",\"count\":" + std::to_string(count) + ",\"type\":\"" + type + "\"" + bounds + "}";
}

// The glTF JSON of one mesh of three vertex attributes and a triangle list, as buffer views 0
// to 3 of buffer 0 in that order; with a PNG picture of pngSize bytes (buffer view 4, after the
// indices), a material that shows it: the base colour is the picture, not metallic, fully rough,
// so that it looks as the OBJ's diffuse material does. The sampler clamps, since every face
// holds the whole picture from edge to edge.
std::string gltfJson(const MeshArrays& mesh, const std::string& comment, std::size_t pngSize) {
    float low[3], high[3];
    for (int k = 0; k < 3; ++k) {
        low[k] = high[k] = mesh.positions[k];
    }
    for (std::size_t f = 0; f < 3 * std::size_t(mesh.vertexCount); ++f) {
        low[f % 3] = std::min(low[f % 3], mesh.positions[f]);
        high[f % 3] = std::max(high[f % 3], mesh.positions[f]);
    }
    const std::size_t v = mesh.vertexCount;
    const std::size_t views[5][2] = {{0, 12 * v},
                                     {12 * v, 12 * v},
                                     {24 * v, 8 * v},
                                     {32 * v, 4 * std::size_t(mesh.indexCount)},
                                     {32 * v + 4 * std::size_t(mesh.indexCount), pngSize}};
    const int viewCount = pngSize > 0 ? 5 : 4;
    std::string bufferViews;
    for (int k = 0; k < viewCount; ++k) {
        bufferViews += std::string(k > 0 ? "," : "") +
                       "{\"buffer\":0,\"byteOffset\":" + std::to_string(views[k][0]) +
                       ",\"byteLength\":" + std::to_string(views[k][1]) +
                       (k < 3    ? ",\"target\":" + jsonInt(arrayBuffer) + "}"
                        : k == 3 ? ",\"target\":" + jsonInt(elementArrayBuffer) + "}"
                                 : std::string("}"));
    }
    const std::string material =
        pngSize == 0
            ? ""
            : "\"materials\":[{\"name\":\"cubesphere\",\"pbrMetallicRoughness\":"
              "{\"baseColorTexture\":{\"index\":0},\"metallicFactor\":0,"
              "\"roughnessFactor\":1}}],"
              "\"textures\":[{\"sampler\":0,\"source\":0}],"
              "\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"}],"
              "\"samplers\":[{\"magFilter\":" +
                  jsonInt(filterLinear) + ",\"minFilter\":" + jsonInt(filterLinearMipmapLinear) +
                  ",\"wrapS\":" + jsonInt(wrapClampToEdge) +
                  ",\"wrapT\":" + jsonInt(wrapClampToEdge) + "}],";
    const std::string bounds = ",\"min\":" + jsonVector(low) + ",\"max\":" + jsonVector(high);
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":" + jsonString(comment) +
           "},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0,\"name\":\"cubesphere\"}],"
           "\"meshes\":[{\"name\":\"cubesphere\",\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3," +
           (pngSize > 0 ? "\"material\":0," : "") + "\"mode\":" + jsonInt(modeTriangles) + "}]}]," +
           material + "\"accessors\":[" + jsonAccessor(0, componentFloat, v, "VEC3", bounds) + "," +
           jsonAccessor(1, componentFloat, v, "VEC3") + "," +
           jsonAccessor(2, componentFloat, v, "VEC2") + "," +
           jsonAccessor(3, componentUnsignedInt, mesh.indexCount, "SCALAR") +
           "],\"bufferViews\":[" + bufferViews + "],\"buffers\":[{\"byteLength\":" +
           std::to_string(views[viewCount - 1][0] + views[viewCount - 1][1]) + "}]}";
}

}  // namespace

std::string glbJson(const MeshArrays& mesh, const std::string& comment, std::size_t pngSize) {
    std::string json = gltfJson(mesh, comment, pngSize);
    json.resize(padded(json.size()), ' ');
    return json;
}

std::size_t glbDataSize(const MeshArrays& mesh, std::size_t pngSize) {
    return 32 * std::size_t(mesh.vertexCount) + 4 * std::size_t(mesh.indexCount) + pngSize;
}

std::size_t glbSize(const std::string& json, std::size_t data) {
    return headerSize + chunkHeaderSize + padded(json.size()) + chunkHeaderSize + padded(data);
}

void writeGlb(const MeshArrays& mesh, const std::string& json,
              const std::vector<unsigned char>& png, BlockWriter& out) {
    const std::size_t data = glbDataSize(mesh, png.size());
    const std::size_t binary = padded(data);
    out.bytes(glbMagic, 4);
    out.le32(glbVersion);
    out.le32(std::uint32_t(glbSize(json, data)));
    out.le32(std::uint32_t(json.size()));
    out.bytes(jsonChunk, 4);
    out.bytes(json.data(), json.size());
    out.le32(std::uint32_t(binary));
    out.bytes(binaryChunk, 4);
    for (const auto& [values, size] :
         {std::pair{mesh.positions, 3}, std::pair{mesh.normals, 3}, std::pair{mesh.texCoords, 2}}) {
        for (std::size_t f = 0; f < size * std::size_t(mesh.vertexCount); ++f) {
            out.le32(values[f]);
        }
    }
    for (unsigned int q = 0; q < mesh.indexCount; ++q) {
        out.le32(std::uint32_t(mesh.indices[q]));
    }
    if (!png.empty()) {
        out.bytes(reinterpret_cast<const char*>(png.data()), png.size());
    }
    out.bytes("\0\0\0", binary - data);
}

}  // namespace cubesphere
