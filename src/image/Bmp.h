// Image::Bmp reads a Windows BMP file into memory and writes pictures back as uncompressed BMP
// files. The Application reads each texture with a Bmp on the stack and uploads its red-first
// buffer; the picture tool writes its 24-bit pictures with save.
//
// Data model: after a successful read the object holds the picture twice, dataSize bytes each:
// width x height pixels of bitCount / 8 bytes, rows top row first whatever the file's row order,
// tightly packed (no row alignment bytes). getData keeps the file's channel order (24 bits: blue,
// green, red; 8 bits: colour-table indices; the colour table is never read); getDataRGB holds
// the same pixels with the first and third byte of each pixel exchanged for 24- and 32-bit
// pictures (red first), and is an exact copy of getData for every other bit count. The object
// owns both, in one buffer; their pointers stay valid until the next read, init, assignment or
// destruction. An empty object (constructed, after init, after a failed read) has all numbers
// 0, null buffers and the message "No error.".
//
// A BMP file is outside input: read accepts any bytes, never reads or writes outside its
// buffers, and fails with a message for anything it cannot hold. Pictures are limited to
// 16384 pixels a side and 1 GiB of pixel bytes; read takes no more of a file than its picture
// can need, and a picture the memory cannot hold fails like any other ("Not enough memory for
// the BMP picture."), leaving the object empty.
#ifndef IMAGE_BMP_H
#define IMAGE_BMP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Image {

class Bmp {
public:
    static constexpr int maxSide = 16384;
    static constexpr std::int64_t maxPixelBytes = std::int64_t(1) << 30;

    // Copy construction and assignment are deep copies; self-assignment changes nothing.
    Bmp() = default;

    void init();
    bool read(const char* fileName);
    // Reads a BMP file held in memory; the same rules and messages as read(fileName).
    bool read(const unsigned char* bytes, std::size_t size);
    void printSelf() const;

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getBitCount() const { return bitCount; }
    int getDataSize() const { return dataSize; }
    // Null when the object is empty.
    const unsigned char* getData() const { return pixels.empty() ? nullptr : pixels.data(); }
    const unsigned char* getDataRGB() const {
        return pixels.empty() ? nullptr : pixels.data() + dataSize;
    }
    const char* getError() const { return errorMessage.c_str(); }

    // Writes |height| rows of width x channelCount bytes, red first for 3 or 4 channels, as an
    // uncompressed BMP: a positive height stores the first row given as the bottom row, a
    // negative height as the top row. The object's picture is not used or changed; only its
    // message is ("No error." on success).
    bool save(const char* fileName, int width, int height, int channelCount,
              const unsigned char* pixels);

    // Decodes an RLE8 stream into output, stopping at either end: true at the end-of-picture
    // code; false for a null pointer, a stream that ends before that code, or a run that would
    // pass the end of the input or the output (the part that fits is written).
    static bool decodeRLE8(const unsigned char* encoded, std::size_t encodedSize,
                           unsigned char* output, std::size_t outputSize);
    static void flipImage(unsigned char* bytes, int width, int height, int channelCount);
    static void swapRedBlue(unsigned char* bytes, int dataSize, int channelCount);
    static int getColorCount(const unsigned char* bytes, int dataSize);
    // paletteSize is in bytes and should be a multiple of 4; entry i is gray level i mod 256.
    static void buildGrayScalePalette(unsigned char* palette, int paletteSize);
    // The channel letters ordered from the largest mask to the smallest, e.g. "ARGB".
    static std::string orderBitMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                     std::uint32_t alpha);

private:
    // What read takes from the header; defined in Bmp.cpp.
    struct Layout;
    // The two reads after init; they may throw std::bad_alloc, which read turns into a failure.
    bool readFile(const char* fileName);
    bool readMemory(const unsigned char* bytes, std::size_t size);
    bool outOfMemory();
    // Sets errorMessage and returns false when the header cannot describe a picture we hold.
    bool checkHeader(const unsigned char* header, std::size_t headerSize, std::int64_t fileSize,
                     Layout& layout);
    // Writes both copies of the picture into pixels, sized for them, from the file's bytes after
    // the pixel data offset; those may lie in pixels after the first copy.
    void decodePixels(const Layout& layout, const unsigned char* area, std::size_t areaSize);

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bitCount = 0;
    std::int32_t dataSize = 0;
    // The file-order copy (data), then the red-first one (dataRGB). One allocation for both:
    // freed, it is one block that the next picture of its size takes again (on glibc, two
    // blocks of 12 MB each went back to the system with every 2048 x 2048 picture, and each
    // read then paid again for every page).
    std::vector<unsigned char> pixels;
    std::string errorMessage = "No error.";
};

}  // namespace Image

#endif
