#include "Bmp.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>

namespace Image {

namespace {

constexpr std::size_t headerBytes = 70;  // up to the end of the four masks
constexpr std::size_t fieldBytes = 34;   // signature .. compression: what every file needs

constexpr int compressionRgb = 0;
constexpr int compressionRle8 = 1;
constexpr int compressionBitFields = 3;

std::uint32_t readU32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::int32_t readI32(const unsigned char* p) {
    return static_cast<std::int32_t>(readU32(p));
}
std::int16_t readI16(const unsigned char* p) {
    return static_cast<std::int16_t>(std::uint16_t(p[0] | p[1] << 8));
}

void putU16(std::vector<unsigned char>& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void putU32(std::vector<unsigned char>& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

int bitsSet(std::uint32_t v) {
    int n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// Copies size bytes of pixels of `channels` bytes each (3 or 4), the first and third byte of
// each pixel exchanged; source and target do not overlap.
void copySwappedPixels(const unsigned char* in, unsigned char* out, std::size_t size,
                       int channels) {
    for (std::size_t p = 0; p + channels <= size; p += channels) {
        out[p] = in[p + 2];
        out[p + 1] = in[p + 1];
        out[p + 2] = in[p];
        if (channels == 4)
            out[p + 3] = in[p + 3];
    }
}

// The red-first copy from the file-order one: red and blue exchanged for 24 and 32 bits, an
// exact copy otherwise.
void copyRedFirst(const unsigned char* in, unsigned char* out, std::size_t size, int bitCount) {
    if (bitCount == 24 || bitCount == 32)
        copySwappedPixels(in, out, size, bitCount / 8);
    else
        std::memcpy(out, in, size);
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

struct Bmp::Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // absolute value of the stored height
    bool bottomUp = false;    // a positive stored height: bottom row first
    int bitCount = 0;
    int compression = 0;
    std::int64_t offset = 0;  // pixel data offset, inside the file
    std::int64_t rowBytes = 0;
    std::int64_t stride = 0;  // row bytes plus alignment bytes
    std::int64_t dataSize = 0;
    std::int64_t rowsSpan = 0;  // what the stored rows span: the last one may lack its alignment
    std::int64_t toRead = 0;    // bytes of the pixel area that decodePixels uses
};

void Bmp::init() {
    *this = Bmp();
}

bool Bmp::read(const char* fileName) {
    init();
    try {
        return readFile(fileName);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

bool Bmp::read(const unsigned char* bytes, std::size_t size) {
    init();
    try {
        return readMemory(bytes, size);
    } catch (const std::bad_alloc&) {
        return outOfMemory();
    }
}

// The buffers are released first, so that the message has memory to go in.
bool Bmp::outOfMemory() {
    init();
    errorMessage = "Not enough memory for the BMP picture.";
    return false;
}

bool Bmp::readFile(const char* fileName) {
    if (!fileName) {
        errorMessage = "File name is not defined (NULL pointer).";
        return false;
    }
    File file(std::fopen(fileName, "rb"));
    if (!file) {
        errorMessage = "Failed to open a BMP file to read.";
        return false;
    }
    // The header comes first so that a directory or an unreadable file fails before its size,
    // which then means nothing, is trusted.
    unsigned char header[headerBytes];
    std::size_t headerSize = std::fread(header, 1, headerBytes, file.get());
    long fileSize = -1;
    if (!std::ferror(file.get()) && std::fseek(file.get(), 0, SEEK_END) == 0)
        fileSize = std::ftell(file.get());
    if (fileSize < 0) {
        errorMessage = "Failed to read a BMP file.";
        return false;
    }
    Layout layout;
    if (!checkHeader(header, headerSize, fileSize, layout))
        return false;

    // One read for the whole pixel area, into the buffer's part after the first copy of the
    // picture, which decodePixels overwrites with the second once the first is made.
    const std::size_t size = static_cast<std::size_t>(layout.dataSize);
    const std::size_t areaSize = static_cast<std::size_t>(layout.toRead);
    pixels.resize(size + std::max(size, areaSize));
    unsigned char* area = &pixels[size];
    if (std::fseek(file.get(), static_cast<long>(layout.offset), SEEK_SET) != 0 ||
        std::fread(area, 1, areaSize, file.get()) != areaSize) {
        pixels.clear();
        errorMessage = "Failed to read a BMP file.";
        return false;
    }
    file.reset();
    decodePixels(layout, area, areaSize);
    return true;
}

bool Bmp::readMemory(const unsigned char* bytes, std::size_t size) {
    // An empty range may come with a null pointer.
    if (!bytes && size > 0) {
        errorMessage = "BMP data is not defined (NULL pointer).";
        return false;
    }
    Layout layout;
    if (!checkHeader(bytes, std::min(size, headerBytes), static_cast<std::int64_t>(size), layout))
        return false;
    pixels.resize(2 * static_cast<std::size_t>(layout.dataSize));
    decodePixels(layout, bytes + layout.offset, static_cast<std::size_t>(layout.toRead));
    return true;
}

bool Bmp::checkHeader(const unsigned char* header, std::size_t headerSize, std::int64_t fileSize,
                      Layout& layout) {
    auto fail = [this](const char* message) {
        errorMessage = message;
        return false;
    };
    // A complete file may be shorter than the 70 bytes we read (a 1 x 1 picture at 24 bits is
    // 58 bytes): only the fields up to the compression are needed, and the masks only when the
    // compression uses them.
    if (headerSize < 2)
        return fail("BMP header is truncated.");
    if (header[0] != 'B' || header[1] != 'M')
        return fail("Magic ID is invalid.");
    if (headerSize < fieldBytes)
        return fail("BMP header is truncated.");

    const std::int64_t offset = readI32(header + 10);
    const std::int64_t storedWidth = readI32(header + 18);
    const std::int64_t storedHeight = readI32(header + 22);
    const int bits = readI16(header + 28);
    const std::uint32_t compression = readU32(header + 30);

    if (bits < 8)
        return fail("Unsupported format.");
    if (compression != compressionRgb && compression != compressionRle8 &&
        compression != compressionBitFields)
        return fail("Unsupported compression mode.");
    if (compression == compressionBitFields) {
        if (headerSize < headerBytes)
            return fail("BMP header is truncated.");
        for (int i = 0; i < 4; ++i)
            if (bitsSet(readU32(header + 54 + 4 * i)) > 8)
                return fail("Unsupported BI_BITFILEDS mode.");
    }
    if (offset < 0 || offset > fileSize)
        return fail("Pixel data offset is out of range.");
    // A picture without pixels fails too: a successful read always leaves two non-null buffers.
    if (storedWidth <= 0)
        return fail("Image width is zero or negative.");
    if (storedHeight == 0)
        return fail("Image height is zero.");

    layout.width = storedWidth;
    layout.height = storedHeight < 0 ? -storedHeight : storedHeight;  // 64 bits: INT32_MIN is safe
    layout.bottomUp = storedHeight > 0;
    layout.bitCount = bits;
    layout.compression = static_cast<int>(compression);
    layout.offset = offset;
    if (layout.width > maxSide || layout.height > maxSide)
        return fail("Image is too large (over 16384 pixels a side or 1 GiB).");
    layout.rowBytes = layout.width * bits / 8;
    layout.stride = layout.rowBytes + (-layout.rowBytes & 3);
    layout.dataSize = layout.width * layout.height * bits / 8;
    layout.rowsSpan = (layout.height - 1) * layout.stride + layout.rowBytes;
    if (std::max(layout.dataSize, layout.height * layout.stride) > maxPixelBytes)
        return fail("Image is too large (over 16384 pixels a side or 1 GiB).");

    const std::int64_t areaSize = fileSize - offset;
    if (layout.compression == compressionRle8) {
        // Each two-byte code writes at most 255 pixel bytes, so a shorter stream cannot hold the
        // picture; this also keeps a file of a few bytes from claiming gigabytes.
        if (areaSize / 2 * 255 < layout.dataSize)
            return fail("RLE8 data is too short for the image.");
        // Nor is more read than the longest stream the picture can need, so that a file padded
        // to gigabytes costs what its picture does. The decoder writes dataSize bytes (one a
        // pixel at 8 bits). A code that writes k of them takes at most 2k stream bytes: a run is
        // 2 bytes for k from 1 to 255, an absolute run 2 + k bytes and a pad byte for odd k, with
        // k at least 3. A delta, 4 bytes, skips at least one byte that is then not written; one
        // end-of-line code, 2 bytes, ends each row; the end of picture is 2 more. At most
        //     4 x dataSize + 2 x height + 2 bytes,
        // a little over 4 GiB for the largest picture the reader takes.
        layout.toRead = std::min(areaSize, 4 * layout.dataSize + 2 * layout.height + 2);
    } else {
        // A truncated pixel area fails rather than inventing the pixels it does not supply; a
        // file that claims more rows than it holds is damaged, not a picture.
        if (areaSize < layout.rowsSpan)
            return fail("Pixel data is shorter than the image.");
        // For bit counts that are not a multiple of 8, dataSize reaches past the stored rows;
        // those bytes come from the file where it has them.
        layout.toRead = std::min(areaSize, std::max(layout.rowsSpan, layout.dataSize));
    }
    return true;
}

void Bmp::decodePixels(const Layout& layout, const unsigned char* area, std::size_t areaSize) {
    const std::size_t size = static_cast<std::size_t>(layout.dataSize);
    const std::size_t rowBytes = static_cast<std::size_t>(layout.rowBytes);
    const std::size_t stride = static_cast<std::size_t>(layout.stride);
    const std::size_t rows = static_cast<std::size_t>(layout.height);
    const int channels = layout.bitCount / 8;
    unsigned char* data = pixels.data();
    unsigned char* dataRGB = data + size;  // may overlap the area, which is read first

    if (layout.compression == compressionRle8) {
        // Bytes the stream does not supply stay 0.
        std::fill(data, data + size, 0);
        decodeRLE8(area, areaSize, data, size);
        if (layout.bottomUp)
            flipImage(data, layout.width, layout.height, channels);
    } else if (layout.bitCount % 8 != 0) {
        // The rows of the file moved together in place, then flipped by whole bytes per pixel,
        // as for every other bit count; the bytes past the stored rows are what the file holds
        // there.
        std::vector<unsigned char> moved(area, area + areaSize);
        moved.resize(std::max(size, static_cast<std::size_t>(layout.rowsSpan)));
        if (stride != rowBytes)
            for (std::size_t i = 1; i < rows; ++i)
                std::memmove(&moved[i * rowBytes], &moved[i * stride], rowBytes);
        if (layout.bottomUp)
            flipImage(moved.data(), layout.width, layout.height, channels);
        std::copy(moved.begin(), moved.begin() + size, data);
    } else {
        // Whole bytes per pixel: the rows top first without their alignment.
        for (std::size_t i = 0; i < rows; ++i) {
            const unsigned char* row = area + (layout.bottomUp ? rows - 1 - i : i) * stride;
            std::copy(row, row + rowBytes, data + i * rowBytes);
        }
    }
    copyRedFirst(data, dataRGB, size, layout.bitCount);
    pixels.resize(2 * size);
    pixels.shrink_to_fit();
    width = static_cast<std::int32_t>(layout.width);
    height = static_cast<std::int32_t>(layout.height);
    bitCount = layout.bitCount;
    dataSize = static_cast<std::int32_t>(layout.dataSize);
}

void Bmp::printSelf() const {
    std::cout << "===== Bmp =====\n"
              << "Width: " << width << " pixels\n"
              << "Height: " << height << " pixels\n"
              << "Bit Count: " << bitCount << " bits\n"
              << "Data Size: " << dataSize << " bytes\n"
              << std::endl;
}

bool Bmp::save(const char* fileName, int width, int height, int channelCount,
               const unsigned char* pixels) {
    auto result = [this](bool ok, const char* message) {
        errorMessage = message;
        return ok;
    };
    if (!fileName || !pixels)
        return result(false, "File name is not specified (NULL pointer).");
    if (width == 0 || height == 0)
        return result(false, "Zero width or height.");
    // A negative width or no channels gives negative sizes, and a bit count beyond its 16-bit
    // field cannot be stored.
    if (width < 0 || channelCount < 1 || std::int64_t(channelCount) * 8 > 0x7FFF)
        return result(false, "Negative width or unsupported channel count.");

    const std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
    const std::int64_t rowBytes = std::int64_t(width) * channelCount;
    const std::int64_t stride = rowBytes + (-rowBytes & 3);
    // The reader's limits, which also keep every size field inside its 32 bits.
    if (width > maxSide || rows > maxSide || rows * stride > maxPixelBytes)
        return result(false, "Image is too large (over 16384 pixels a side or 1 GiB).");
    const std::uint32_t pixelBytes = static_cast<std::uint32_t>(rows * stride);
    const std::uint32_t offset = channelCount == 1 ? 1078 : 54;

    std::vector<unsigned char> file;
    file.reserve(offset + pixelBytes);
    file.push_back('B');
    file.push_back('M');
    putU32(file, pixelBytes + offset);
    putU32(file, 0);  // two reserved fields
    putU32(file, offset);
    putU32(file, 40);
    putU32(file, static_cast<std::uint32_t>(width));
    putU32(file, static_cast<std::uint32_t>(height));
    putU16(file, 1);
    putU16(file, static_cast<std::uint32_t>(channelCount * 8));
    putU32(file, 0);
    putU32(file, pixelBytes);
    putU32(file, 2835);
    putU32(file, 2835);
    putU32(file, channelCount == 1 ? 256 : 0);
    putU32(file, 0);
    if (channelCount == 1) {
        file.resize(file.size() + 1024);
        buildGrayScalePalette(&file[54], 1024);
    }
    const std::size_t n = static_cast<std::size_t>(rowBytes);
    for (std::int64_t i = 0; i < rows; ++i) {
        const unsigned char* row = pixels + i * rowBytes;
        const std::size_t at = file.size();
        file.resize(at + static_cast<std::size_t>(stride), 0);
        if (channelCount == 3 || channelCount == 4)
            copySwappedPixels(row, &file[at], n, channelCount);
        else
            std::memcpy(&file[at], row, n);
    }

    std::FILE* out = std::fopen(fileName, "wb");
    if (!out)
        return result(false, "Failed to open an optput file.");
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // A full disk shows up at the write or at the close; the file is then not what was asked.
    if (std::fclose(out) != 0 || !written)
        return result(false, "Failed to write an output file.");
    return result(true, "No error.");
}

bool Bmp::decodeRLE8(const unsigned char* encoded, std::size_t encodedSize, unsigned char* output,
                     std::size_t outputSize) {
    if (!encoded || !output)
        return false;
    std::size_t in = 0;
    std::size_t out = 0;
    while (encodedSize - in >= 2) {
        const std::size_t count = encoded[in];
        const unsigned char value = encoded[in + 1];
        in += 2;
        if (count > 0) {
            const std::size_t n = std::min(count, outputSize - out);
            std::memset(output + out, value, n);
            out += n;
            if (n < count)
                return false;
        } else if (value == 0) {
            // End of line: rows are packed, so nothing moves.
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            // Delta: its two bytes are skipped and the output stays where it is.
            if (encodedSize - in < 2)
                return false;
            in += 2;
        } else {
            const std::size_t n =
                std::min({std::size_t(value), encodedSize - in, outputSize - out});
            std::memcpy(output + out, encoded + in, n);
            out += n;
            if (n < value)
                return false;
            in = std::min(encodedSize, in + value + (value & 1));  // runs are padded to even
        }
    }
    return false;
}

void Bmp::flipImage(unsigned char* bytes, int width, int height, int channelCount) {
    if (!bytes || width <= 0 || channelCount <= 0 || height <= 1)
        return;
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channelCount);
    unsigned char* top = bytes;
    unsigned char* bottom = bytes + (std::size_t(height) - 1) * rowBytes;
    for (int i = 0; i < height / 2; ++i, top += rowBytes, bottom -= rowBytes)
        std::swap_ranges(top, top + rowBytes, bottom);
}

void Bmp::swapRedBlue(unsigned char* bytes, int dataSize, int channelCount) {
    if (!bytes || channelCount < 3 || dataSize <= 0 || dataSize % channelCount != 0)
        return;
    for (int p = 0; p < dataSize; p += channelCount)
        std::swap(bytes[p], bytes[p + 2]);
}

int Bmp::getColorCount(const unsigned char* bytes, int dataSize) {
    if (!bytes)
        return 0;
    bool seen[256] = {};
    for (int i = 0; i < dataSize; ++i)
        seen[bytes[i]] = true;
    return static_cast<int>(std::count(seen, seen + 256, true));
}

void Bmp::buildGrayScalePalette(unsigned char* palette, int paletteSize) {
    if (!palette || paletteSize < 1)
        return;
    for (int i = 0; i < paletteSize / 4; ++i) {
        const unsigned char level = static_cast<unsigned char>(i);
        palette[4 * i] = level;
        palette[4 * i + 1] = level;
        palette[4 * i + 2] = level;
        palette[4 * i + 3] = 0;
    }
}

std::string Bmp::orderBitMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                               std::uint32_t alpha) {
    std::string letters = "RGBA";
    std::uint32_t masks[4] = {red, green, blue, alpha};
    // A fixed network of compare-and-exchange steps; equal masks keep their earlier order.
    static const int steps[5][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}};
    for (const auto& s : steps) {
        if (masks[s[0]] < masks[s[1]]) {
            std::swap(masks[s[0]], masks[s[1]]);
            std::swap(letters[s[0]], letters[s[1]]);
        }
    }
    return letters;
}

}  // namespace Image
