#include <cubesphere/MeshExport.h>

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Bmp.h"

namespace {

// Collects output in one large block and writes it to the descriptor a block at a time; numbers
// are formatted straight into the block. The first failed write stops all further writes and
// keeps its errno.
class BlockWriter {
public:
    explicit BlockWriter(int descriptor) : descriptor(descriptor), block(blockSize) {}

    bool ok() const { return writeError == 0; }
    int getError() const { return writeError; }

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
        while (writeError == 0 && size > 0) {
            const ssize_t written = ::write(descriptor, data, size);
            if (written < 0 && errno != EINTR) {
                writeError = errno;
            } else if (written > 0) {
                data += written;
                size -= std::size_t(written);
            }
        }
    }

    static constexpr std::size_t blockSize = 1 << 20;
    int descriptor;
    std::vector<char> block;
    std::size_t used = 0;
    int writeError = 0;
};

bool isControl(char c) {
    return std::uint8_t(c) < 0x20 || c == 0x7F;
}

// Every control character (line breaks, tabs, escapes) a space: a comment stays one line for
// every reader, including those that end lines at a form feed or a lone carriage return.
std::string oneLine(std::string text) {
    std::replace_if(text.begin(), text.end(), isControl, ' ');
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

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte there does not start one.
std::size_t utf8Length(const std::string& text, std::size_t at) {
    const std::uint8_t lead = std::uint8_t(text[at]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const std::uint8_t byte = std::uint8_t(text[at + k]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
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
                       (k < 3    ? ",\"target\":34962}"
                        : k == 3 ? ",\"target\":34963}"
                                 : "}");
    }
    const std::string material =
        pngSize == 0 ? ""
                     : "\"materials\":[{\"name\":\"cubesphere\",\"pbrMetallicRoughness\":"
                       "{\"baseColorTexture\":{\"index\":0},\"metallicFactor\":0,"
                       "\"roughnessFactor\":1}}],"
                       "\"textures\":[{\"sampler\":0,\"source\":0}],"
                       "\"images\":[{\"bufferView\":4,\"mimeType\":\"image/png\"}],"
                       "\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987,\"wrapS\":33071,"
                       "\"wrapT\":33071}],";
    const std::string count = std::to_string(v);
    return "{\"asset\":{\"version\":\"2.0\",\"generator\":" + jsonString(comment) +
           "},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0,\"name\":\"cubesphere\"}],"
           "\"meshes\":[{\"name\":\"cubesphere\",\"primitives\":[{\"attributes\":"
           "{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3," +
           (pngSize > 0 ? "\"material\":0," : "") + "\"mode\":4}]}]," + material +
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
           bufferViews + "],\"buffers\":[{\"byteLength\":" +
           std::to_string(views[viewCount - 1][0] + views[viewCount - 1][1]) + "}]}";
}

// The binary chunk's data: the four arrays and the picture.
std::size_t glbDataSize(const MeshArrays& mesh, std::size_t pngSize) {
    return 32 * std::size_t(mesh.vertexCount) + 4 * std::size_t(mesh.indexCount) + pngSize;
}

// The whole file for the JSON (padded to four bytes) and the data: glTF counts it in 32 bits.
std::size_t glbSize(const std::string& json, std::size_t data) {
    return 12 + 8 + json.size() + 8 + (data + 3) / 4 * 4;
}

// The glTF JSON padded with spaces to four bytes, as its chunk holds it.
std::string glbJson(const MeshArrays& mesh, const std::string& comment, std::size_t pngSize) {
    std::string json = gltfJson(mesh, comment, pngSize);
    json.resize((json.size() + 3) / 4 * 4, ' ');
    return json;
}

// The glTF binary container: a 12-byte header, the JSON chunk (glbJson), the binary chunk padded
// with zeros to four bytes (only the picture can leave it short).
void writeGlb(const MeshArrays& mesh, const std::string& json,
              const std::vector<unsigned char>& png, BlockWriter& out) {
    const std::size_t data = glbDataSize(mesh, png.size());
    const std::size_t binary = (data + 3) / 4 * 4;
    out.text("glTF");
    out.le32(std::uint32_t(2));
    out.le32(std::uint32_t(glbSize(json, data)));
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
    if (!png.empty()) {
        out.bytes(reinterpret_cast<const char*>(png.data()), png.size());
    }
    out.bytes("\0\0\0", binary - data);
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

// A path as a message shows it, on one line: control characters as C escapes (\n, \x1b).
std::string printable(const std::string& path) {
    std::string shown;
    for (const char c : path) {
        if (!isControl(c)) {
            shown += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof(escape),
                      c == '\n'   ? "\\n"
                      : c == '\t' ? "\\t"
                                  : "\\x%02x",
                      unsigned(std::uint8_t(c)));
        shown += escape;
    }
    return shown;
}

std::string describeErrno(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// The picture as a PNG file in memory, written by libpng: 8-bit BMPs as grey levels (their
// colour-table indices, which is what the demo shows of them), 24-bit as RGB, 32-bit as RGBA.
struct PngOutput {
    std::vector<unsigned char>* bytes;
    bool full;
};

void appendPng(png_structp png, png_bytep data, png_size_t size) {
    PngOutput* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    try {
        out->bytes->insert(out->bytes->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        out->full = true;
    }
    if (out->full) {
        png_error(png, "out of memory");
    }
}

void flushPng(png_structp) {}

// libpng leaves by longjmp on any error: no object with a destructor may live in this frame.
[[noreturn]] void stopPng(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

bool writePngRows(png_structp png, png_infop info, int width, int height, int colourType,
                  std::size_t rowBytes, const unsigned char* rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        png_write_row(png, rows + std::size_t(y) * rowBytes);
    }
    png_write_end(png, info);
    return true;
}

// -1 for a bit count that has no PNG colour type here (PNG_COLOR_TYPE_GRAY is 0).
int pngColourType(int bitCount) {
    switch (bitCount) {
        case 8:
            return PNG_COLOR_TYPE_GRAY;
        case 24:
            return PNG_COLOR_TYPE_RGB;
        case 32:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        default:
            return -1;
    }
}

// False only when memory ran out: libpng fails on nothing else for the rows it is given.
bool encodePng(const Image::Bmp& bmp, std::vector<unsigned char>& bytes) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopPng, ignorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngOutput out{&bytes, false};
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, appendPng, flushPng);
        written = writePngRows(
            png, info, bmp.getWidth(), bmp.getHeight(), pngColourType(bmp.getBitCount()),
            std::size_t(bmp.getWidth()) * std::size_t(bmp.getBitCount() / 8), bmp.getDataRGB());
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    return written;
}

// The temporary files being written, for the signal handler: a fixed number of fixed buffers,
// since a handler may not allocate. A slot is taken (free -> filling), its path copied, then
// published (-> ready); only ready slots are read by the handler.
constexpr int slotCount = 8;
enum SlotState { slotFree, slotFilling, slotReady };
struct TemporarySlot {
    std::atomic<int> state;
    char path[PATH_MAX];
};
TemporarySlot temporarySlots[slotCount];
char signalProgram[64] = "cubesphere-export";
const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// Appends text to the fixed buffer of n bytes at *end; async-signal-safe.
void appendText(char* buffer, std::size_t n, std::size_t& end, const char* text) {
    for (; *text != '\0' && end + 1 < n; ++text) {
        buffer[end++] = *text;
    }
    buffer[end] = '\0';
}

void onStopSignal(int signal) {
    bool removed = false;
    for (TemporarySlot& slot : temporarySlots) {
        if (slot.state.load() == slotReady) {
            removed = unlink(slot.path) == 0 || removed;
        }
    }
    const char* name = signal == SIGINT    ? "SIGINT"
                       : signal == SIGTERM ? "SIGTERM"
                       : signal == SIGHUP  ? "SIGHUP"
                                           : "SIGXFSZ (the file size limit)";
    char line[160];
    std::size_t end = 0;
    appendText(line, sizeof(line), end, signalProgram);
    appendText(line, sizeof(line), end, ": stopped by ");
    appendText(line, sizeof(line), end, name);
    appendText(line, sizeof(line), end,
               removed ? "; the unfinished file was removed, nothing replaced\n" : "\n");
    const ssize_t ignored = write(STDERR_FILENO, line, end);
    (void)ignored;
    _exit(128 + signal);
}

// Holds off the stop signals while a temporary file appears or disappears, and while the
// targets are replaced, so that the handler never sees half of such a step.
class SignalHold {
public:
    SignalHold() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : handledSignals) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &before);
    }
    ~SignalHold() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t before;
};

// The slot now holding path, or -1 when every slot is taken or the path does not fit.
int publishTemporary(const std::string& path) {
    if (path.size() >= PATH_MAX) {
        return -1;
    }
    for (int k = 0; k < slotCount; ++k) {
        int expected = slotFree;
        if (temporarySlots[k].state.compare_exchange_strong(expected, slotFilling)) {
            std::memcpy(temporarySlots[k].path, path.c_str(), path.size() + 1);
            temporarySlots[k].state.store(slotReady);
            return k;
        }
    }
    return -1;
}

void withdrawTemporary(int& slot) {
    if (slot >= 0) {
        temporarySlots[slot].state.store(slotFree);
        slot = -1;
    }
}

// The file a path names once symbolic links in its last part are followed, so that writing
// through a link replaces the file it names and keeps the link; a dangling link names the file
// to create. Folders in the path may be links: the file is renamed within its real folder.
bool followLinks(const std::string& path, std::string& file, int& error) {
    file = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat status;
        if (lstat(file.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        std::string target(std::size_t(status.st_size) + 1, '\0');
        const ssize_t length = readlink(file.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size()) {
            error = length < 0 ? errno : EIO;
            return false;
        }
        target.resize(std::size_t(length));
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        file = target[0] == '/' || folder.empty() ? target : (folder / target).string();
    }
    error = ELOOP;
    return false;
}

std::string folderOf(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    return folder.empty() ? "." : folder;
}

// A name beside the file, unused at the time it is made: the file's name cut to leave room
// for ".<8 hex digits>.<ending>" within the folder's file-name limit.
std::string besideName(const std::string& file, const char* ending, unsigned int number) {
    const std::filesystem::path path(file);
    const std::string folder = folderOf(file);
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = NAME_MAX;
    }
    char suffix[32];
    const int suffixLength = std::snprintf(suffix, sizeof(suffix), ".%08x.%s", number, ending);
    std::string name = path.filename().string();
    name.resize(std::min(name.size(), std::size_t(std::max(1L, limit - suffixLength))));
    return (path.parent_path() / (name + suffix)).string();
}

bool syncFolder(const std::string& folder, int& error) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = errno;
        return false;
    }
    // Some file systems cannot sync a folder (EINVAL); their renames are as durable as they get.
    const bool synced = fsync(descriptor) == 0 || errno == EINVAL;
    error = synced ? 0 : errno;
    close(descriptor);
    return synced;
}

// One output file, written under a fresh name beside the file its path names (created
// exclusively, with the old file's mode and owner, or 0666 less the umask for a new one),
// synced to the disk, then put in the old file's place by commit. Until then the old file is
// untouched; a file never committed is removed, by the destructor or by the stop signals.
// commit first keeps the old file under a second name (a hard link, or a copy where the file
// system has none), so that undo can put it back until release.
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : given(path), path(printable(path)) {}
    ~PendingFile() {
        undo();
        discard();
        release();
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool open(std::string& error) {
        int failure = 0;
        if (!followLinks(given, file, failure)) {
            error = describeErrno("cannot write", path, failure);
            return false;
        }
        if (stat(file.c_str(), &old) == 0) {
            if (S_ISDIR(old.st_mode)) {
                error = describeErrno("cannot write", path, EISDIR);
                return false;
            }
            if (!S_ISREG(old.st_mode)) {
                error = "cannot write " + path + ": not a regular file";
                return false;
            }
            exists = true;
        } else if (errno != ENOENT) {
            error = describeErrno("cannot write", path, errno);
            return false;
        }
        std::random_device random;
        SignalHold hold;
        for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt) {
            temporary = besideName(file, "tmp", unsigned(random()));
            descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            failure = errno;
            if (descriptor < 0 && failure != EEXIST) {
                break;
            }
        }
        if (descriptor < 0) {
            temporary.clear();
            error = describeErrno("cannot write", path, failure);
            return false;
        }
        slot = publishTemporary(temporary);
        if (exists) {
            // Root writing another user's file keeps its owner; anyone else cannot, and keeps
            // the mode only. The owner first: a change of owner clears the set-ID bits.
            if (old.st_uid != geteuid() || old.st_gid != getegid()) {
                const int ignored = fchown(descriptor, old.st_uid, old.st_gid);
                (void)ignored;
            }
            fchmod(descriptor, old.st_mode & 07777);
        }
        writer.emplace(descriptor);
        return true;
    }

    BlockWriter& out() { return *writer; }

    // Writes what is left, syncs the file to the disk and closes it; false with the message
    // when any of that failed.
    bool finish(std::string& error) {
        writer->flush();
        int failure = writer->getError();
        if (failure == 0 && fsync(descriptor) != 0) {
            failure = errno;
        }
        if (::close(descriptor) != 0 && failure == 0 && errno != EINTR) {
            failure = errno;
        }
        descriptor = -1;
        if (failure != 0) {
            error = describeErrno("cannot write", path, failure);
            return false;
        }
        return true;
    }

    // Replaces the old file by the new one; on failure nothing has changed.
    bool commit(std::string& error) {
        if (exists && !keepOld(error)) {
            return false;
        }
        if (std::rename(temporary.c_str(), file.c_str()) != 0) {
            error = describeErrno("cannot write", path, errno);
            release();
            return false;
        }
        withdrawTemporary(slot);
        temporary.clear();
        committed = true;
        return true;
    }

    // After commit: the old file back in its place, or the new one removed where there was none.
    void undo() {
        if (!committed) {
            return;
        }
        if (!kept.empty()) {
            if (std::rename(kept.c_str(), file.c_str()) == 0) {
                kept.clear();
            }
        } else {
            unlink(file.c_str());
        }
        committed = false;
    }

    // Removes the old file's second name; the replacement cannot be undone after this.
    void release() {
        if (!kept.empty()) {
            unlink(kept.c_str());
            kept.clear();
        }
        committed = false;
    }

    std::string getFolder() const { return folderOf(file); }

private:
    void discard() {
        SignalHold hold;
        if (descriptor >= 0) {
            ::close(descriptor);
            descriptor = -1;
        }
        if (!temporary.empty()) {
            unlink(temporary.c_str());
            temporary.clear();
        }
        withdrawTemporary(slot);
    }

    bool keepOld(std::string& error) {
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            kept = besideName(file, "old", unsigned(random()));
            if (link(file.c_str(), kept.c_str()) == 0) {
                return true;
            }
            if (errno != EEXIST) {
                break;
            }
        }
        kept.clear();
        if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == EXDEV) {
            return copyOld(error);
        }
        error = describeErrno("cannot keep the old file", path, errno);
        return false;
    }

    // For file systems without hard links: the old file's bytes and mode under a second name.
    bool copyOld(std::string& error) {
        const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int outFile = -1;
        std::random_device random;
        for (int attempt = 0; attempt < 16 && in >= 0 && outFile < 0; ++attempt) {
            kept = besideName(file, "old", unsigned(random()));
            outFile = ::open(kept.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (outFile < 0 && errno != EEXIST) {
                break;
            }
        }
        int failure = in < 0 || outFile < 0 ? errno : 0;
        if (outFile < 0) {
            kept.clear();
        }
        char buffer[65536];
        while (failure == 0) {
            const ssize_t got = read(in, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                failure = got < 0 ? errno : 0;
                break;
            }
            for (ssize_t done = 0; done < got && failure == 0;) {
                const ssize_t put = write(outFile, buffer + done, std::size_t(got - done));
                if (put < 0 && errno != EINTR) {
                    failure = errno;
                } else if (put > 0) {
                    done += put;
                }
            }
        }
        if (failure == 0 && (fchmod(outFile, old.st_mode & 07777) != 0 || fsync(outFile) != 0)) {
            failure = errno;
        }
        if (in >= 0) {
            ::close(in);
        }
        if (outFile >= 0) {
            ::close(outFile);
        }
        if (failure != 0) {
            release();
            error = describeErrno("cannot keep the old file", path, failure);
            return false;
        }
        return true;
    }

    std::string given;      // as given
    std::string path;       // as messages show it
    std::string file;       // the file it names, links followed
    std::string temporary;  // the new contents until commit
    std::string kept;       // the old file's second name between commit and release
    struct stat old {};
    bool exists = false;
    bool committed = false;
    int descriptor = -1;
    int slot = -1;
    std::optional<BlockWriter> writer;
};

// Puts every file in its place, or none: each replaced in turn, then their folders synced;
// on any failure the ones already replaced are put back as they were.
bool commitAll(PendingFile* const* files, int count, std::string& error, const std::string& path) {
    SignalHold hold;
    int done = 0;
    while (done < count && files[done]->commit(error)) {
        ++done;
    }
    int failure = 0;
    if (done == count) {
        for (int k = 0; k < count && failure == 0; ++k) {
            syncFolder(files[k]->getFolder(), failure);
        }
        if (failure != 0) {
            error = describeErrno("cannot write", path, failure);
        }
    }
    if (done < count || failure != 0) {
        for (int k = done - 1; k >= 0; --k) {
            files[k]->undo();
        }
        return false;
    }
    for (int k = 0; k < count; ++k) {
        files[k]->release();
    }
    return true;
}

// Writes the files of one export; exportMesh turns a std::bad_alloc from here into a message.
bool writeFiles(const MeshArrays& mesh, const std::string& path, MeshFormat format,
                const std::string& comment, const std::string& picture, std::string& error) {
    const std::string line = oneLine(comment);
    const std::string shown = printable(path);
    std::vector<unsigned char> png;
    if (format == MeshFormat::glb && !picture.empty()) {
        // Read as a viewer of the file would find it: a relative path from the file's folder.
        const std::filesystem::path from = std::filesystem::path(path).parent_path();
        const std::string picturePath =
            picture[0] == '/' || from.empty() ? picture : (from / picture).string();
        Image::Bmp bmp;
        if (!bmp.read(picturePath.c_str())) {
            // The reader's sentence as the rest of the line: no capital, no full stop.
            std::string reason = bmp.getError();
            if (!reason.empty() && reason.back() == '.') {
                reason.pop_back();
            }
            if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
                reason[0] = char(reason[0] - 'A' + 'a');
            }
            error = "cannot read the picture " + printable(picturePath) + ": " + reason;
            return false;
        }
        if (pngColourType(bmp.getBitCount()) < 0) {
            error = "cannot embed the picture " + printable(picturePath) + ": a " +
                    std::to_string(bmp.getBitCount()) + "-bit BMP (8, 24 and 32 bits go into glTF)";
            return false;
        }
        if (!encodePng(bmp, png)) {
            error = "not enough memory to write " + shown;
            return false;
        }
    }
    std::string json;
    if (format == MeshFormat::glb) {
        json = glbJson(mesh, line, png.size());
        if (glbSize(json, glbDataSize(mesh, png.size())) > UINT32_MAX) {
            error = "cannot write " + shown + ": a .glb file holds at most 4 GiB";
            return false;
        }
    }

    const bool withMaterial = format == MeshFormat::obj && !picture.empty();
    const std::string materialPath = getMaterialPath(path);
    const std::string library = std::filesystem::path(materialPath).filename().string();
    if (withMaterial) {
        // An OBJ names its material file and the material its picture each on one line; no
        // reader takes a line break in either name.
        for (const std::string* name : {&library, &picture}) {
            if (std::any_of(name->begin(), name->end(), isControl)) {
                error = "cannot write " + shown + ": an OBJ cannot name " + printable(*name) +
                        " (the name holds a line break or another control character)";
                return false;
            }
        }
    }
    PendingFile material(materialPath);
    if (withMaterial) {
        if (!material.open(error)) {
            return false;
        }
        writeMaterial(line, picture, material.out());
        if (!material.finish(error)) {
            return false;
        }
    }

    PendingFile file(path);
    if (!file.open(error)) {
        return false;
    }
    switch (format) {
        case MeshFormat::obj:
            writeObj(mesh, line, withMaterial ? library : "", file.out());
            break;
        case MeshFormat::ply:
            writePly(mesh, line, file.out());
            break;
        case MeshFormat::glb:
            writeGlb(mesh, json, png, file.out());
            break;
        case MeshFormat::stl:
            writeStl(mesh, line, file.out());
            break;
        case MeshFormat::unknown:
            break;
    }
    if (!file.finish(error)) {
        return false;
    }
    // The material first, so that an OBJ naming it never appears without it.
    PendingFile* const both[2] = {&material, &file};
    return withMaterial ? commitAll(both, 2, error, shown) : commitAll(both + 1, 1, error, shown);
}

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

MeshArrays getMeshArrays(const cubesphere::WeldedCubesphere& sphere) {
    return {sphere.getVertices(),    sphere.getNormals(), sphere.getTexCoords(),
            sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount()};
}

bool exportMesh(const MeshArrays& mesh, const std::string& path, const std::string& comment,
                const std::string& picture, std::string& error) {
    try {
        const MeshFormat format = getMeshFormat(path);
        const std::string shown = printable(path);
        if (format == MeshFormat::unknown) {
            error = "unknown file ending of " + shown + " (use .obj, .ply, .glb or .stl)";
            return false;
        }
        if (!picture.empty() && format != MeshFormat::obj && format != MeshFormat::glb) {
            error = "a material goes with an OBJ or glTF file only, not " + shown;
            return false;
        }
        if (format == MeshFormat::glb && mesh.vertexCount == 0) {
            error = "cannot write " + shown + ": glTF has no empty mesh";
            return false;
        }
        return writeFiles(mesh, path, format, comment, picture, error);
    } catch (const std::bad_alloc&) {
        // The pending files' destructors have removed what was begun and put back what was
        // replaced.
        error = "not enough memory to write " + printable(path);
        return false;
    }
}

void removeTemporaryFilesOnSignals(const char* program) {
    std::size_t end = 0;
    appendText(signalProgram, sizeof(signalProgram), end, program);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : handledSignals) {
        // A signal ignored from the start (nohup, a background job) stays ignored; an ignored
        // SIGXFSZ makes the write fail with EFBIG, which the writers report.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(signal, &action, nullptr);
        }
    }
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
    std::optional<cubesphere::WeldedCubesphere> welded;
    MeshArrays mesh;
    try {
        if (sphere.build == MeshBuild::welded) {
            mesh = getMeshArrays(welded.emplace(sphere.radius, sphere.subdivision, sphere.grid));
        } else {
            // No writer reads the interleaved records or the line indices.
            mesh = getMeshArrays(cubesphere.emplace(sphere.radius, sphere.subdivision,
                                                    sphere.build == MeshBuild::smooth, sphere.grid,
                                                    cubesphere::CubesphereArrays::surface));
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory to build the level-" + std::to_string(sphere.subdivision) + " " +
                getMeshBuildName(sphere.build) + " sphere for " + printable(path);
        return false;
    }
    if (!exportMesh(mesh, path, comment, picture, error)) {
        return false;
    }
    written.vertexCount = mesh.vertexCount;
    written.indexCount = mesh.indexCount;
    return true;
}
