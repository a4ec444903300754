/*
 * Streams a built sphere's vertices and then its triangles as OBJ or PLY through a one-megabyte
 * buffer into a temporary file, which takes the target's name once it is complete. exportMesh
 * drives the work: the file ending selects the format, a fresh temporary is opened, one of the two
 * writers fills the buffer, and then flush, close and rename must follow in that order. Write
 * errors are not passed back step by step; the buffer object remembers the first one and
 * exportMesh asks for it at the end, so the writers carry no error handling.
 */
#include "MeshExport.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// Collects output in one large block and hands it to the C library a block at a time; numbers
// are formatted straight into the block.
class BlockWriter {
public:
    // The file is borrowed: exportMesh opens and closes it. There is no flushing destructor, so
    // the last partial block is lost unless flush() is called before the close.
    explicit BlockWriter(std::FILE* file) : file(file), block(blockSize) {}

    // Covers only what has been handed to fwrite; bytes still waiting in the block count after
    // flush().
    bool ok() const { return good; }

    void text(const char* s) { bytes(s, std::strlen(s)); }

    void bytes(const char* data, std::size_t size) {
        // used never exceeds blockSize, so the subtraction cannot wrap. A piece that does not fit
        // sends the waiting bytes out first, which keeps the order, and one larger than a whole
        // block then bypasses the buffer.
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
        // to_chars writes no terminator and ignores the locale, so the decimal sign stays a point.
        // Its ptr marks the end of the digits: 0.1f becomes "0.1" and used grows by 3.
        used += std::size_t(std::to_chars(start, start + 32, value).ptr - start);
    }

    void le32(std::uint32_t value) {
        // Shifting the value instead of copying its memory gives the same byte order on every
        // host.
        const char four[4] = {char(value & 0xFF), char((value >> 8) & 0xFF),
                              char((value >> 16) & 0xFF), char((value >> 24) & 0xFF)};
        bytes(four, 4);
    }

    void le32(float value) {
        // memcpy takes the float's bit pattern without breaking the aliasing rules: 1.0f is
        // 0x3F800000 and goes out as 00 00 80 3F.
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
        // After the first failure nothing more is written, so no later fwrite can replace the
        // errno that exportMesh reports.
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

// In both formats the comment ends at the line break, so a break inside it would start a line that
// readers take for data. "\r\n" becomes two spaces.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

void writeObj(const Cubesphere& sphere, const std::string& comment, BlockWriter& out) {
    out.text("# ");
    out.text(comment.c_str());
    out.text("\n");
    const unsigned int vertexCount = sphere.getVertexCount();
    const float* record = sphere.getInterleavedVertices();
    // The stride comes in bytes and is used in floats: 32 bytes would give 8. The offsets in Field
    // are counted in floats too.
    const int stride = sphere.getInterleavedStride() / int(sizeof(float));
    struct Field {
        const char* tag;
        int offset;
        int size;
    };
    // One pass over the vertices for each kind of line, so that the n-th v, vn and vt lines belong
    // to the same vertex. The face lines rely on this.
    for (const Field& field : {Field{"v ", 0, 3}, Field{"vn ", 3, 3}, Field{"vt ", 6, 2}}) {
        for (unsigned int m = 0; m < vertexCount; ++m) {
            const float* value = record + std::size_t(m) * stride + field.offset;
            out.text(field.tag);
            for (int k = 0; k < field.size; ++k) {
                if (k > 0) {
                    out.bytes(" ", 1);
                }
                out.number(value[k]);
            }
            out.bytes("\n", 1);
        }
    }
    const unsigned int* indices = sphere.getIndices();
    const unsigned int indexCount = sphere.getIndexCount();
    for (unsigned int q = 0; q + 2 < indexCount; q += 3) {
        out.bytes("f", 1);
        for (int k = 0; k < 3; ++k) {
            // One number serves position, texture coordinate and normal: index 0 gives 1/1/1. The
            // 64-bit sum cannot wrap, even for the largest unsigned index.
            const unsigned long long number = indices[q + k] + 1ULL;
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

void writePly(const Cubesphere& sphere, const std::string& comment, BlockWriter& out) {
    // Readers cut up the binary part by this header alone: 8 floats or 32 bytes a vertex, then 1 +
    // 3 x 4 = 13 bytes a triangle. A change to the properties here needs the same change in the
    // loops below.
    out.text("ply\nformat binary_little_endian 1.0\ncomment ");
    out.text(comment.c_str());
    out.text("\nelement vertex ");
    out.number(sphere.getVertexCount());
    out.text(
        "\nproperty float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\n"
        "property float s\nproperty float t\n"
        "element face ");
    out.number(sphere.getTriangleCount());
    out.text("\nproperty list uchar uint vertex_indices\nend_header\n");

    const float* record = sphere.getInterleavedVertices();
    const int stride = sphere.getInterleavedStride() / int(sizeof(float));
    for (unsigned int m = 0; m < sphere.getVertexCount(); ++m) {
        for (int k = 0; k < 8; ++k) {
            out.le32(record[std::size_t(m) * stride + k]);
        }
    }
    const unsigned int* indices = sphere.getIndices();
    const unsigned int indexCount = sphere.getIndexCount();
    for (unsigned int q = 0; q + 2 < indexCount; q += 3) {
        // The list length, one byte of value 3; the indices after it count from 0, unlike those of
        // the OBJ.
        out.bytes("\3", 1);
        out.le32(std::uint32_t(indices[q]));
        out.le32(std::uint32_t(indices[q + 1]));
        out.le32(std::uint32_t(indices[q + 2]));
    }
}

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// A fresh name beside the target, opened exclusively so that two writers never share it; the
// default permissions (0666 less the umask) are those of any file the user creates.
std::FILE* openTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    std::random_device device;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".%08x.tmp", unsigned(device()));
        temporary = target;
        // Appended to the whole file name, so the temporary lies in the target's folder and the
        // final rename stays within one directory.
        temporary += suffix;
        std::FILE* file = std::fopen(temporary.c_str(), "wbx");
        // Only a name already taken is worth another try; a missing folder or a denied permission
        // would fail again. On a null return errno still holds fopen's reason, which exportMesh
        // reads.
        if (file != nullptr || errno != EEXIST) {
            return file;
        }
    }
    return nullptr;
}

}  // namespace

MeshFormat getMeshFormat(const std::string& path) {
    // extension() takes the last dot onwards, so "a.ply.OBJ" is an OBJ, while a file named just
    // ".obj" has no extension and comes out as unknown.
    std::string ending = std::filesystem::path(path).extension().string();
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    if (ending == ".obj") {
        return MeshFormat::obj;
    }
    if (ending == ".ply") {
        return MeshFormat::ply;
    }
    return MeshFormat::unknown;
}

bool exportMesh(const Cubesphere& sphere, const std::string& path, const std::string& comment,
                std::string& error) {
    const MeshFormat format = getMeshFormat(path);
    if (format == MeshFormat::unknown) {
        error = "unknown file ending of " + path + " (use .obj or .ply)";
        return false;
    }
    const std::filesystem::path target(path);
    std::filesystem::path temporary;
    std::FILE* file = openTemporary(target, temporary);
    if (file == nullptr) {
        error = describeErrno("cannot write", path, errno);
        return false;
    }

    BlockWriter out(file);
    if (format == MeshFormat::obj) {
        writeObj(sphere, oneLine(comment), out);
    } else {
        writePly(sphere, oneLine(comment), out);
    }
    out.flush();
    // Saved before fclose, which may change errno.
    const int writeError = out.ok() ? 0 : errno;
    // The C library buffers as well, so a full disk may show only at the close; its result counts
    // as much as the writes'.
    const bool closed = std::fclose(file) == 0;
    if (!out.ok() || !closed) {
        error = describeErrno("cannot write", path, out.ok() ? errno : writeError);
        std::error_code ignored;
        // The error_code overload does not throw, and a failed clean-up leaves the message about
        // the first error in place.
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    std::error_code renamed;
    // Comes after the successful close, when all the data has been handed over; until then an
    // existing target is untouched.
    std::filesystem::rename(temporary, target, renamed);
    if (renamed) {
        error = "cannot write " + path + ": " + renamed.message();
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}
