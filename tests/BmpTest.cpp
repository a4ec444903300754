/*
 * Checks the reader, writer, RLE8 decoder and buffer helpers of Image::Bmp against byte sequences
 * spelled out by hand. The reading tests build a file in memory and pass it through readBytes,
 * which runs both the file and the memory form of read and demands the same outcome from each.
 * Expected buffers follow one convention: getData has the top row first with bytes in stored
 * order, and getDataRGB has the same pixels with red and blue exchanged at 24 and 32 bits. The
 * saving tests go the other way, comparing the written file byte for byte and then reading saved
 * pictures back.
 */
#include "Bmp.h"
#include "BmpFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using BmpFiles::bmpFile;
using BmpFiles::Bytes;
using BmpFiles::put16;
using BmpFiles::put32;
using Image::Bmp;

// Only makes up a name; no file is created, so a path that was never written can stand for a
// missing file. The generator is static, so it is seeded once and successive calls in one test
// give different numbers. It needs a running test, because current_test_info is null outside one.
std::string tempPath(const std::string& name) {
    static std::mt19937 random{std::random_device{}()};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return (std::filesystem::temp_directory_path() /
            ("BmpTest-" + std::string(test->name()) + "-" + std::to_string(random()) + name))
        .string();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are flushed
// before a caller opens the path again.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Stream buffer iterators take the bytes raw, white space included. A file that cannot be opened
// gives an empty result.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A null pointer becomes an empty vector, so the buffers of two empty objects compare equal and a
// failed read can be compared like a successful one.
Bytes buffer(const unsigned char* p, int size) {
    return p ? Bytes(p, p + size) : Bytes();
}

// The cast to int matters: an unsigned char would be printed as a character. Values are not
// padded, so 10 prints as "a".
std::string hex(const Bytes& b) {
    std::ostringstream s;
    for (unsigned char c : b)
        s << std::hex << int(c) << ' ';
    return s.str();
}

// Reads the bytes through a real file, and checks that reading them from memory agrees.
bool readBytes(Bmp& bmp, const Bytes& bytes) {
    // The checks below are EXPECT, not ASSERT, because a fatal assertion can only be used in a
    // function that returns void. Callers get the result and judge it themselves.
    const std::string path = tempPath(".bmp");
    writeFile(path, bytes);
    const bool ok = bmp.read(path.c_str());
    std::remove(path.c_str());
    // A second object, so that nothing left by the file read can make the comparison pass. When
    // both reads fail, the messages must match too, and the two null buffers compare as empty.
    Bmp fromMemory;
    EXPECT_EQ(fromMemory.read(bytes.data(), bytes.size()), ok);
    EXPECT_STREQ(fromMemory.getError(), bmp.getError());
    EXPECT_EQ(buffer(fromMemory.getDataRGB(), fromMemory.getDataSize()),
              buffer(bmp.getDataRGB(), bmp.getDataSize()));
    return ok;
}

// The error message is left out on purpose of what counts as empty: after a failed read it still
// tells the cause, and callers check it separately.
void expectEmpty(const Bmp& bmp) {
    EXPECT_EQ(bmp.getWidth(), 0);
    EXPECT_EQ(bmp.getHeight(), 0);
    EXPECT_EQ(bmp.getBitCount(), 0);
    EXPECT_EQ(bmp.getDataSize(), 0);
    EXPECT_EQ(bmp.getData(), nullptr);
    EXPECT_EQ(bmp.getDataRGB(), nullptr);
}

// The 3 x 2 picture, blue, green, red per pixel, and its rows as stored with 3 alignment bytes.
const Bytes topRow = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// No value occurs in both rows, so a swapped or repeated row shows up in the comparison.
const Bytes bottomRow = {11, 12, 13, 14, 15, 16, 17, 18, 19};
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}
// A row of 3 pixels at 24 bits has 9 bytes and is stored in a multiple of 4, here 12, which leaves
// 3.
const Bytes rowPadding = {0, 0, 0};

// All three files hold the same picture, so one set of expectations serves them. A negative height
// means the top row is stored first; getHeight still gives 2. The third file has 21 pixel bytes
// instead of 24 and must be accepted, since the missing 3 carry no pixels.
TEST(BmpRead, ThreeByTwoEitherWayUp) {
    struct Case {
        const char* name;
        Bytes file;
    };
    // clang-format off
    const Case cases[] = {
        {"bottom-up", bmpFile(3, 2, 24, 0, concat({bottomRow, rowPadding, topRow, rowPadding}))},
        {"top-down", bmpFile(3, -2, 24, 0, concat({topRow, rowPadding, bottomRow, rowPadding}))},
        {"bottom-up, last row without its alignment", bmpFile(3, 2, 24, 0, concat({bottomRow, rowPadding, topRow}))},
    };
    // clang-format on
    const Bytes wantData = concat({topRow, bottomRow});
    // wantData with the first and third byte of each pixel exchanged: 1, 2, 3 becomes 3, 2, 1.
    const Bytes wantRGB = {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17};
    for (const Case& c : cases) {
        // Names the case in failures reported from inside helpers such as readBytes, where the
        // case is not in scope.
        SCOPED_TRACE(c.name);
        Bmp bmp;
        // Fatal, so a failed read ends the whole test rather than going on to compare buffers that
        // are not there.
        ASSERT_TRUE(readBytes(bmp, c.file)) << bmp.getError();
        EXPECT_STREQ(bmp.getError(), "No error.");
        EXPECT_EQ(bmp.getWidth(), 3);
        EXPECT_EQ(bmp.getHeight(), 2);
        EXPECT_EQ(bmp.getBitCount(), 24);
        // 3 x 2 pixels of 3 bytes; the alignment bytes of the file are not kept.
        EXPECT_EQ(bmp.getDataSize(), 18);
        EXPECT_EQ(buffer(bmp.getData(), 18), wantData);
        EXPECT_EQ(buffer(bmp.getDataRGB(), 18), wantRGB);
    }
}

TEST(BmpRead, ChannelOrderByBitCount) {
    // Red, green, blue, alpha. Stored with the low byte first, a pixel under these masks lies in
    // the file as blue, green, red, alpha, which is why 1, 2, 3, 4 turns into 3, 2, 1, 4 in the
    // RGB buffer.
    const std::uint32_t argbMasks[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    // An 8-bit file with a non-gray colour table keeps its indices.
    Bytes indexed = bmpFile(4, 1, 8, 0, {0, 1, 1, 0});
    // Two entries of four bytes, blue first: pure red, then pure green.
    const Bytes colourTable = {0, 0, 255, 0, 0, 255, 0, 0};
    indexed.insert(indexed.begin() + 54, colourTable.begin(), colourTable.end());
    // The table pushes the pixels back by 8 bytes, so the pixel offset kept at byte 10 has to go
    // from 54 to 62.
    put32(indexed, 10, 62);
    // How the 3 x 2 RLE8 stream decodes: 3 5 is three fives, 0 0 ends the line, 0 3 announces the
    // three plain bytes 1 2 3 with a 0 to pad them to an even count, and 0 1 ends the picture. The
    // height is positive, so the fives are the bottom row and come last in wantData.
    struct Case {
        const char* name;
        Bytes file;
        Bytes wantData, wantRGB;
    };
    // clang-format off
    const Case cases[] = {
        {"8 bits", indexed, {0, 1, 1, 0}, {0, 1, 1, 0}},
        {"16 bits", bmpFile(1, 1, 16, 0, {1, 2, 0, 0}), {1, 2}, {1, 2}},
        {"32 bits", bmpFile(1, 1, 32, 0, {1, 2, 3, 4}), {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"32 bits, bit fields, never reordered", bmpFile(1, 1, 32, 3, {1, 2, 3, 4}, argbMasks), {1, 2, 3, 4}, {3, 2, 1, 4}},
        // 3 bytes of 8-bit RLE8 per row, the bottom row first: a run, then an absolute run.
        {"8 bits RLE8", bmpFile(3, 2, 8, 1, {3, 5, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}), {1, 2, 3, 5, 5, 5}, {1, 2, 3, 5, 5, 5}},
        {"8 bits RLE8 ending early leaves zeros", bmpFile(3, -2, 8, 1, {2, 5, 0, 1}), {5, 5, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0}},
        {"24 bits RLE8", bmpFile(2, 1, 24, 1, {0, 6, 1, 2, 3, 4, 5, 6, 0, 1}), {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {"8 bits RLE8, two codes of 255", bmpFile(510, 1, 8, 1, {255, 1, 255, 2}), concat({Bytes(255, 1), Bytes(255, 2)}), concat({Bytes(255, 1), Bytes(255, 2)})},
        // Bit counts that are not a multiple of 8: dataSize (3 x 3 x 12 / 8 = 13) reaches past
        // the stored rows (3 x 4 bytes), and its last byte is the file's.
        {"12 bits", bmpFile(3, -3, 12, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp;
        ASSERT_TRUE(readBytes(bmp, c.file)) << bmp.getError();
        EXPECT_EQ(bmp.getDataSize(), int(c.wantData.size()));
        EXPECT_EQ(buffer(bmp.getData(), bmp.getDataSize()), c.wantData);
        EXPECT_EQ(buffer(bmp.getDataRGB(), bmp.getDataSize()), c.wantRGB);
    }
}

TEST(BmpRead, RejectsWithMessageAndStaysEmpty) {
    // 0x0001FF00 has bits 8 to 16 set, nine in all, one more than a byte can hold.
    const std::uint32_t nineBitGreen[] = {0x00FF0000, 0x0001FF00, 0x000000FF, 0};
    const Bytes onePixel = {1, 2, 3, 0};
    Bytes fewFields = bmpFile(1, 1, 24, 0, {});
    // The compression field takes bytes 30 to 33, so a file of 33 bytes lacks its last byte.
    fewFields.resize(33);
    // Mode 3 calls for four masks after the 54 header bytes, up to byte 70, but this file has 58
    // bytes.
    Bytes bitFieldsWithoutMasks = bmpFile(1, 1, 32, 3, onePixel);
    Bytes ba = bmpFile(1, 1, 24, 0, onePixel), xm = ba, offsetNegative = ba, offsetPastEnd = ba;
    ba[1] = 'A';
    xm[0] = 'X';
    // As a signed 32-bit number this is -1.
    put32(offsetNegative, 10, 0xFFFFFFFF);
    // The file has 54 + 4 = 58 bytes, so 59 is the first offset beyond its end.
    put32(offsetPastEnd, 10, 59);
    // Several cases sit right at a limit. 16384 x 16384 at 32 bits is exactly 1 GiB, so it passes
    // the size check and fails for want of data, while 40 bits makes 1.25 GiB. The 3 x 2 picture
    // needs 12 + 9 = 21 bytes, its last row without alignment, and gets 20. Two RLE8 codes give at
    // most 2 x 255 = 510 bytes, one short of 511. INT32_MIN has no positive counterpart in 32
    // bits, so that height cannot simply be negated.
    struct Case {
        const char* name;
        Bytes file;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"BA", ba, "Magic ID is invalid."},
        {"XM", xm, "Magic ID is invalid."},
        {"4 bits", bmpFile(1, 1, 4, 0, onePixel), "Unsupported format."},
        {"negative bit count", bmpFile(1, 1, -24, 0, onePixel), "Unsupported format."},
        {"RLE4", bmpFile(2, 1, 8, 2, onePixel), "Unsupported compression mode."},
        {"9-bit green mask", bmpFile(1, 1, 32, 3, onePixel, nineBitGreen), "Unsupported BI_BITFILEDS mode."},
        {"empty file", {}, "BMP header is truncated."},
        {"one byte", {'B'}, "BMP header is truncated."},
        {"ends before the compression", fewFields, "BMP header is truncated."},
        {"bit fields without masks", bitFieldsWithoutMasks, "BMP header is truncated."},
        {"negative pixel offset", offsetNegative, "Pixel data offset is out of range."},
        {"pixel offset past the end", offsetPastEnd, "Pixel data offset is out of range."},
        {"zero width", bmpFile(0, 1, 24, 0, onePixel), "Image width is zero or negative."},
        {"negative width", bmpFile(-1, 1, 24, 0, onePixel), "Image width is zero or negative."},
        {"zero height", bmpFile(1, 0, 24, 0, onePixel), "Image height is zero."},
        {"too wide", bmpFile(16385, 1, 8, 1, onePixel), "Image is too large (over 16384 pixels a side or 1 GiB)."},
        {"too high, top-down", bmpFile(1, -16385, 8, 1, onePixel), "Image is too large (over 16384 pixels a side or 1 GiB)."},
        {"most negative height", bmpFile(1, INT32_MIN, 8, 0, onePixel), "Image is too large (over 16384 pixels a side or 1 GiB)."},
        {"over 1 GiB of pixels", bmpFile(16384, 16384, 40, 1, onePixel), "Image is too large (over 16384 pixels a side or 1 GiB)."},
        {"1 GiB claimed by a few bytes", bmpFile(16384, 16384, 32, 0, onePixel), "Pixel data is shorter than the image."},
        {"one pixel byte missing", bmpFile(3, 2, 24, 0, Bytes(20)), "Pixel data is shorter than the image."},
        {"RLE8 two codes for 511 bytes", bmpFile(511, 1, 8, 1, {255, 1, 255, 2}), "RLE8 data is too short for the image."},
        {"RLE8 too short to hold 1 GiB", bmpFile(16384, 16384, 32, 1, {255, 1, 0, 1}), "RLE8 data is too short for the image."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp;
        EXPECT_FALSE(readBytes(bmp, c.file));
        EXPECT_STREQ(bmp.getError(), c.want);
        expectEmpty(bmp);
    }
}

TEST(BmpRead, FailureEmptiesAnObjectThatHeldAPicture) {
    Bmp bmp;
    // The object is filled first; otherwise the emptiness checks below would pass even if a failed
    // read left the old picture in place.
    ASSERT_TRUE(readBytes(bmp, bmpFile(1, 1, 24, 0, {1, 2, 3, 0})));
    EXPECT_FALSE(bmp.read(static_cast<const char*>(nullptr)));
    EXPECT_STREQ(bmp.getError(), "File name is not defined (NULL pointer).");
    expectEmpty(bmp);
    const std::string missing = tempPath("-missing.bmp");
    EXPECT_FALSE(bmp.read(missing.c_str()));
    EXPECT_STREQ(bmp.getError(), "Failed to open a BMP file to read.");
    // A directory opens on some systems; its size means nothing.
    EXPECT_FALSE(bmp.read(std::filesystem::temp_directory_path().string().c_str()));
    // No message is compared for the directory, because the step at which the read fails differs
    // between systems.
    expectEmpty(bmp);
    // The size is not zero, so it is the null pointer itself that must be refused.
    EXPECT_FALSE(bmp.read(static_cast<const unsigned char*>(nullptr), 10));
    EXPECT_STREQ(bmp.getError(), "BMP data is not defined (NULL pointer).");
}

// A 4 x 2 RLE8 picture can need 4 x 8 + 2 x 2 + 2 = 38 stream bytes (src/image/Bmp.cpp says why);
// the reader takes that much of the file and no more. Deltas move nothing here, so a run's bytes
// land at the start of the output, the bottom row, whatever codes came before it.
TEST(BmpRead, Rle8ReadsNoFurtherThanThePictureCanNeed) {
    const Bytes delta = {0, 2, 1, 0}, endOfLine = {0, 0}, endOfPicture = {0, 1}, run = {1, 9};
    auto repeat = [](const Bytes& code, int times) {
        Bytes all;
        for (int i = 0; i < times; ++i)
            all.insert(all.end(), code.begin(), code.end());
        return all;
    };
    // The first stream has 16 + 2 + 12 + 2 + 2 + 2 = 36 bytes, within the bound of 38, so its run
    // is decoded. In the second, 8 deltas and 3 line ends fill 32 + 6 = 38 bytes, leaving both the
    // run and the end-of-picture code beyond it.
    struct Case {
        const char* name;
        Bytes stream;
        Bytes want;  // top row first
    };
    // clang-format off
    const Case cases[] = {
        // 36 bytes: every pixel but one skipped by a delta, the last one written by a run.
        {"the longest stream a picture needs", concat({repeat(delta, 4), endOfLine, repeat(delta, 3), run, endOfLine, endOfPicture}), {0, 0, 0, 0, 9, 0, 0, 0}},
        // 38 bytes of codes that write nothing, then the run, which is not read.
        {"a run past that bound", concat({repeat(delta, 8), repeat(endOfLine, 3), run, endOfPicture}), Bytes(8, 0)},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp;
        // The second case must succeed too, although the reader never gets to its end-of-picture
        // code.
        ASSERT_TRUE(readBytes(bmp, bmpFile(4, 2, 8, 1, c.stream))) << bmp.getError();
        // The height is positive, so the first decoded byte belongs to the bottom row: the 9 is at
        // index 4, after the four bytes of the top row.
        EXPECT_EQ(buffer(bmp.getData(), bmp.getDataSize()), c.want);
    }
}

// The result is true only when decoding arrives at the end-of-picture code. Running out of input
// or of output gives false, but what was decoded until then stays in the output: 5 7 with room for
// 3 leaves three sevens.
TEST(BmpRle8, DecodesAndStopsAtEitherEnd) {
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t capacity;
        bool want;
        Bytes wantOutput;  // the first bytes of the output; the rest stays 0xEE
    };
    // clang-format off
    const Case cases[] = {
        {"runs, padded absolute run, end of line", {3, 7, 0, 3, 1, 2, 5, 0, 0, 0, 0, 1}, 6, true, {7, 7, 7, 1, 2, 5}},
        {"delta skips its two bytes", {2, 7, 0, 2, 5, 5, 3, 9, 0, 1}, 5, true, {7, 7, 9, 9, 9}},
        {"even absolute run has no pad", {0, 4, 1, 2, 3, 4, 1, 9, 0, 1}, 5, true, {1, 2, 3, 4, 9}},
        {"stops at the end-of-picture code", {1, 7, 0, 1, 1, 8}, 2, true, {7}},
        {"no end-of-picture code", {2, 7}, 4, false, {7, 7}},
        {"empty stream", {}, 4, false, {}},
        {"run cut at the output's end", {5, 7, 0, 1}, 3, false, {7, 7, 7}},
        {"absolute run cut at the output's end", {0, 4, 1, 2, 3, 4, 0, 1}, 2, false, {1, 2}},
        {"absolute run cut at the input's end", {0, 5, 1, 2}, 8, false, {1, 2}},
        {"delta without its bytes", {1, 7, 0, 2, 9}, 4, false, {7}},
        {"odd byte at the end", {1, 7, 0}, 4, false, {7}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out(c.capacity, 0xEE);
        EXPECT_EQ(Bmp::decodeRLE8(c.stream.data(), c.stream.size(), out.data(), out.size()),
                  c.want);
        Bytes want = c.wantOutput;
        // Padded with the same filler as the output, so the comparison also fails if the decoder
        // touches a byte after the expected ones.
        want.resize(c.capacity, 0xEE);
        EXPECT_EQ(out, want) << "have " << hex(out) << ", want " << hex(want);
    }
    unsigned char byte = 0;
    // Null pointers come with sizes that are not zero, and must give false without being followed.
    EXPECT_FALSE(Bmp::decodeRLE8(nullptr, 2, &byte, 1));
    EXPECT_FALSE(Bmp::decodeRLE8(&byte, 1, nullptr, 1));
}

// The writer's exact header: the reader tests' 54 bytes, with the sizes, resolution and colour
// count the writer fills in.
Bytes savedHeader(std::uint32_t fileSize, std::uint32_t offset, std::int32_t width,
                  std::int32_t height, int bits, std::uint32_t imageSize, std::uint32_t colours) {
    Bytes b = bmpFile(width, height, bits, 0, {});
    // Fields are overwritten by position: file size at 2, pixel offset at 10, image size at 34,
    // the two resolutions at 38 and 42, colour count at 46. The caller supplies totals that agree
    // with the pixels it appends.
    put32(b, 2, fileSize);
    put32(b, 10, offset);
    put32(b, 34, imageSize);
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, colours);
    return b;
}

TEST(BmpSave, WritesExactBytes) {
    const Bytes rgb3x2 = {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17};
    // The colour table has 256 x 4 = 1024 bytes, so the pixels start at 54 + 1024 = 1078 and the 4
    // pixel bytes end the file at 1082.
    Bytes gray = savedHeader(1082, 1078, 4, 1, 8, 4, 256);
    // Entry i is the gray i, i, i, 0, so a pixel's index is also its brightness. The casts are
    // required, as an int in a braced list of bytes is a narrowing error.
    for (int i = 0; i < 256; ++i)
        gray.insert(gray.end(),
                    {Bytes::value_type(i), Bytes::value_type(i), Bytes::value_type(i), 0});
    gray.insert(gray.end(), {10, 20, 30, 40});
    // The two 3 x 2 cases expect the same pixel bytes: rows are written in the order given
    // whatever the sign of the height, and only the header's height differs. Thus with a positive
    // height the first row given becomes the bottom one. Each has 54 + 2 x 12 = 78 bytes.
    struct Case {
        const char* name;
        int width, height, channels;
        Bytes pixels, want;
    };
    // clang-format off
    const Case cases[] = {
        {"3 x 2 RGB", 3, 2, 3, rgb3x2, concat({savedHeader(78, 54, 3, 2, 24, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9}, rowPadding, {11, 12, 13, 14, 15, 16, 17, 18, 19}, rowPadding})},
        {"3 x 2 RGB top-down", 3, -2, 3, rgb3x2, concat({savedHeader(78, 54, 3, -2, 24, 24, 0), {1, 2, 3, 4, 5, 6, 7, 8, 9}, rowPadding, {11, 12, 13, 14, 15, 16, 17, 18, 19}, rowPadding})},
        {"4 x 1 gray", 4, 1, 1, {10, 20, 30, 40}, gray},
        {"1 x 1 RGBA", 1, 1, 4, {1, 2, 3, 4}, concat({savedHeader(58, 54, 1, 1, 32, 4, 0), {3, 2, 1, 4}})},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tempPath(".bmp");
        Bmp bmp;
        EXPECT_TRUE(bmp.save(path.c_str(), c.width, c.height, c.channels, c.pixels.data()));
        EXPECT_STREQ(bmp.getError(), "No error.");
        const Bytes have = readFile(path);
        std::remove(path.c_str());
        // GoogleTest cuts long containers short when it prints them, so the full bytes are added
        // in hex.
        EXPECT_EQ(have, c.want) << "have " << hex(have) << "\nwant " << hex(c.want);
    }
}

TEST(BmpSave, Failures) {
    // Enough for the 1 x 1 cases. The huge sizes must be refused before any pixel is read, since
    // reading would run past these 12 bytes.
    const unsigned char pixels[12] = {};
    const std::string path = tempPath(".bmp");
    // INT_MAX channels would overflow when multiplied by 8 for the bit count, and INT_MIN has no
    // positive counterpart as a height. /dev/full opens normally but refuses the data, and with
    // buffered output that error may not appear until the flush or close.
    struct Case {
        const char* name;
        const char* fileName;
        int width, height, channels;
        const unsigned char* pixels;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"null file name", nullptr, 1, 1, 3, pixels, "File name is not specified (NULL pointer)."},
        {"null pixels", path.c_str(), 1, 1, 3, nullptr, "File name is not specified (NULL pointer)."},
        {"zero width", path.c_str(), 0, 1, 3, pixels, "Zero width or height."},
        {"zero height", path.c_str(), 1, 0, 3, pixels, "Zero width or height."},
        {"negative width", path.c_str(), -1, 1, 3, pixels, "Negative width or unsupported channel count."},
        {"no channels", path.c_str(), 1, 1, 0, pixels, "Negative width or unsupported channel count."},
        {"bit count past its field", path.c_str(), 1, 1, INT_MAX, pixels, "Negative width or unsupported channel count."},
        {"too high", path.c_str(), 1, INT_MIN, 1, pixels, "Image is too large (over 16384 pixels a side or 1 GiB)."},
        {"folder missing", "/nonexistent-folder/picture.bmp", 1, 1, 3, pixels, "Failed to open an optput file."},
        // The disk is full: the bytes never arrive, so success would be a lie.
        {"disk full", "/dev/full", 1, 1, 3, pixels, "Failed to write an output file."},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bmp bmp;
        EXPECT_FALSE(bmp.save(c.fileName, c.width, c.height, c.channels, c.pixels));
        EXPECT_STREQ(bmp.getError(), c.want);
        // Bad arguments have to be caught before the output is opened, or an empty file would be
        // left at this path.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(BmpSave, RoundTrips) {
    struct Case {
        int width, height, channels;
    };
    // clang-format off
    const Case cases[] = {
        { 1, 1, 3},
        // 58 bytes, shorter than the 70 header bytes the reader reads
        { 1, -1, 3},
        { 3, 2, 3},
        { 3, -2, 3},
        { 5, 3, 1},
        { 5, -3, 1},
        { 2, 3, 4},
        { 2, -3, 4},
        { 11, 5, 3},
        { 11, -5, 3},
        { 13, 3, 4},
        {512, 3, 3},
        // a texture's rows: no alignment bytes
        {509, -2, 3},
        // 1527 bytes a row and 1 alignment byte
        {130, 2, 4},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Row size without alignment, as both save and the read buffers use it.
        const int rowBytes = c.width * c.channels, rows = std::abs(c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                     std::to_string(c.channels));
        Bytes pixels(std::size_t(rowBytes * rows));
        // The factor 7 is odd, so any 256 consecutive bytes are all different, and exchanged
        // channels or shifted bytes within a row are noticed.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(7 * i + 1);
        const std::string path = tempPath(".bmp");
        Bmp bmp;
        ASSERT_TRUE(bmp.save(path.c_str(), c.width, c.height, c.channels, pixels.data()));
        const bool ok = bmp.read(path.c_str());
        // Removed before the assertion, which leaves the function when it fails and would leave
        // the file behind.
        std::remove(path.c_str());
        ASSERT_TRUE(ok) << bmp.getError();
        EXPECT_EQ(bmp.getWidth(), c.width);
        EXPECT_EQ(bmp.getHeight(), rows);
        EXPECT_EQ(bmp.getBitCount(), 8 * c.channels);
        // A positive height stored the first row given as the bottom one.
        Bytes want;
        for (int r = 0; r < rows; ++r) {
            // For 3 x 2, r = 0 picks given row 1, starting at byte 9; for 3 x -2 it picks row 0.
            const auto row = pixels.begin() + (c.height > 0 ? rows - 1 - r : r) * rowBytes;
            want.insert(want.end(), row, row + rowBytes);
        }
        EXPECT_EQ(buffer(bmp.getDataRGB(), bmp.getDataSize()), want);
        // From here on want is in stored order, blue first, to match getData. A fourth channel
        // stays where it is, and with one channel both buffers are the same.
        if (c.channels >= 3)
            for (std::size_t p = 0; p < want.size(); p += std::size_t(c.channels))
                std::swap(want[p], want[p + 2]);
        EXPECT_EQ(buffer(bmp.getData(), bmp.getDataSize()), want);
    }
}

TEST(BmpObject, CopiesAreIndependent) {
    Bmp b;
    ASSERT_TRUE(readBytes(b, bmpFile(1, 1, 24, 0, {1, 2, 3, 0})));
    Bmp copied(b);
    Bmp a;
    a = b;
    const Bmp& alias = a;
    // Self-assignment, which must keep the picture: an assignment that freed its buffers before
    // copying would lose it.
    a = alias;
    // Gives b another picture, so a copy that shared its buffers would show the change or point at
    // freed memory.
    ASSERT_TRUE(readBytes(b, bmpFile(2, 1, 8, 0, {9, 9, 0, 0})));
    for (const Bmp* bmp : {&a, &copied}) {
        EXPECT_NE(bmp->getData(), b.getData());
        EXPECT_EQ(bmp->getWidth(), 1);
        EXPECT_EQ(buffer(bmp->getData(), bmp->getDataSize()), Bytes({1, 2, 3}));
        EXPECT_EQ(buffer(bmp->getDataRGB(), bmp->getDataSize()), Bytes({3, 2, 1}));
    }
    // Besides emptying b, init resets the message, and it must not affect the buffers held by a.
    b.init();
    expectEmpty(b);
    EXPECT_STREQ(b.getError(), "No error.");
    EXPECT_EQ(buffer(a.getData(), a.getDataSize()), Bytes({1, 2, 3}));
    // Copying an object with null buffers must give another empty one.
    Bmp emptyCopy(b);
    expectEmpty(emptyCopy);
}

TEST(BmpObject, PrintSelfOfEmptyObject) {
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    Bmp().printSelf();
    // The old buffer has to be put back before captured goes out of scope, or std::cout would be
    // left pointing at a destroyed one.
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(),
              "===== Bmp =====\nWidth: 0 pixels\nHeight: 0 pixels\nBit Count: 0 bits\n"
              "Data Size: 0 bytes\n\n");
}

TEST(BmpUtilities, Buffers) {
    Bytes rows = {1, 2, 3, 4, 5, 6};
    Bmp::flipImage(rows.data(), 1, 3, 2);  // the middle row of an odd height stays
    EXPECT_EQ(rows, Bytes({5, 6, 3, 4, 1, 2}));

    // The data is always six bytes, so want also shows what lies beyond size: with size 4 and 4
    // channels, 5 and 6 stay. A size of 5 with 3 channels changes nothing at all, not even the one
    // whole pixel.
    struct SwapCase {
        const char* name;
        int size, channels;
        Bytes want;
    };
    // clang-format off
    const SwapCase swaps[] = {
        {"3 channels", 6, 3, {3, 2, 1, 6, 5, 4}},
        {"4 channels ignore the fourth byte", 4, 4, {3, 2, 1, 4, 5, 6}},
        {"size not a multiple of the channels", 5, 3, {1, 2, 3, 4, 5, 6}},
        {"two channels", 6, 2, {1, 2, 3, 4, 5, 6}},
    };
    // clang-format on
    for (const SwapCase& c : swaps) {
        SCOPED_TRACE(c.name);
        Bytes b = {1, 2, 3, 4, 5, 6};
        Bmp::swapRedBlue(b.data(), c.size, c.channels);
        EXPECT_EQ(b, c.want);
    }

    const unsigned char bytes[] = {0, 0, 255};
    // Counts distinct byte values, here 0 and 255. No bytes or a null pointer count as 0.
    EXPECT_EQ(Bmp::getColorCount(bytes, 3), 2);
    EXPECT_EQ(Bmp::getColorCount(bytes, 0), 0);
    EXPECT_EQ(Bmp::getColorCount(nullptr, 3), 0);

    Bytes palette(12, 0xEE);
    // 10 / 4 gives 2 entries; bytes 8 and 9 are within the size but would be part of a third, so
    // they keep the filler.
    Bmp::buildGrayScalePalette(palette.data(), 10);  // two whole entries
    EXPECT_EQ(palette, Bytes({0, 0, 0, 0, 1, 1, 1, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// The letters come out by mask value, largest first, and equal masks stay in the order R, G, B, A.
// With masks 1, 2, 3, 4 alpha is largest, hence "ABGR"; an absent alpha has mask 0 and comes last.
TEST(BmpUtilities, OrderBitMasks) {
    struct Case {
        const char* name;
        std::uint32_t r, g, b, a;
        const char* want;
    };
    // clang-format off
    const Case cases[] = {
        {"usual 32-bit masks", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, "ARGB"},
        {"equal masks keep their order", 5, 5, 5, 5, "RGBA"},
        {"ascending", 1, 2, 3, 4, "ABGR"},
        {"descending", 4, 3, 2, 1, "RGBA"},
        {"no alpha, BGR order", 0x000000FF, 0x0000FF00, 0x00FF0000, 0, "BGRA"},
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(Bmp::orderBitMasks(c.r, c.g, c.b, c.a), c.want) << c.name;
}

}  // namespace
