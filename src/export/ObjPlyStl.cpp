/*
 * Turns the arrays of a mesh into the bytes of an OBJ with its material file, a PLY or an STL.
 * Each writer goes once through the arrays in file order and hands every piece to the BlockWriter,
 * without looking at errors. OBJ and PLY keep the shared vertices and their indices, with the
 * second texture coordinate flipped on the way out. STL has no indices, so each triangle's corners
 * are looked up and written out, with a normal computed from them.
 */
#include "ObjPlyStl.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace cubesphere {

namespace {

// v = 1 - t: OBJ and PLY readers put v = 0 on the picture's bottom row.
float upward(float t) {
    return 1.0f - t;
}

// Written after both newmtl and usemtl: the two must match, or the faces name a material that the
// material file does not define.
constexpr const char* materialName = "cubesphere";

}  // namespace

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
                // Only the texture coordinates have two values, so this flips their second one and
                // leaves positions and normals as they are.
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
            // OBJ counts from 1. The sum is unsigned long long, so index 4294967295 becomes
            // 4294967296 and does not wrap to 0. One number serves for position, texture
            // coordinate and normal, since all three lists were written in vertex order.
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
    // Must equal the number of faces the last loop writes: 7 indices give 2 here, and the loop
    // stops after q = 0 and 3.
    out.number(mesh.indexCount / 3);
    out.text("\nproperty list uchar uint vertex_indices\nend_header\n");

    // The values of a vertex go out together, 32 bytes in the order of the header's properties.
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
        // The uchar length of the face's list, ahead of its three uints.
        out.bytes("\3", 1);
        out.le32(std::uint32_t(mesh.indices[q]));
        out.le32(std::uint32_t(mesh.indices[q + 1]));
        out.le32(std::uint32_t(mesh.indices[q + 2]));
    }
}

void writeStl(const MeshArrays& mesh, const std::string& comment, BlockWriter& out) {
    // Readers take a file that starts with "solid" for the text form.
    std::string header = comment.rfind("solid", 0) == 0 ? "# " + comment : comment;
    // The header is exactly 80 bytes, so a longer comment is cut; resizing comes after the prefix,
    // which would otherwise shift all that follows.
    header.resize(80, ' ');
    out.bytes(header.data(), header.size());
    out.le32(std::uint32_t(mesh.indexCount / 3));
    for (unsigned int t = 0; t < mesh.indexCount / 3; ++t) {
        const float* corner[3];
        double normal[3];
        getFacetCross(mesh, t, corner, normal);
        const double length =
            std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (int k = 0; k < 3; ++k) {
            // A triangle without area gets a zero normal instead of a division by zero.
            out.le32(length > 0 ? float(normal[k] / length) : 0.0f);
        }
        for (const float* p : corner) {
            out.le32(p[0]);
            out.le32(p[1]);
            out.le32(p[2]);
        }
        // The attribute byte count, which ends the facet's 50 bytes.
        out.le16(0);
    }
}

void getFacetCross(const MeshArrays& mesh, unsigned int t, const float* corners[3],
                   double cross[3]) {
    for (int c = 0; c < 3; ++c) {
        // Pointers into the mesh's own positions, not copies.
        corners[c] = mesh.positions + 3 * std::size_t(mesh.indices[3 * std::size_t(t) + c]);
    }
    double e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
        e1[k] = double(corners[1][k]) - corners[0][k];
        e2[k] = double(corners[2][k]) - corners[0][k];
    }
    // The order of the corners sets the sign: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), and swapping
    // the last two gives (0,0,-1).
    cross[0] = e1[1] * e2[2] - e1[2] * e2[1];
    cross[1] = e1[2] * e2[0] - e1[0] * e2[2];
    cross[2] = e1[0] * e2[1] - e1[1] * e2[0];
}

}  // namespace cubesphere
