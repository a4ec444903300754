/*
 * Encodes 8-bit rows as a PNG through libpng and collects the output in the caller's vector.
 * encodePng owns the libpng structs and hands them to writePngRows, which holds the setjmp. libpng
 * passes finished bytes to appendPng; an error goes through stopPng back to that setjmp and ends
 * as a false return.
 */
#include "PngWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <new>

namespace cubesphere {

namespace {

struct PngOutput {
    std::vector<unsigned char>* bytes;
    bool full;
};

void appendPng(png_structp png, png_bytep data, png_size_t size) {
    PngOutput* out = static_cast<PngOutput*>(png_get_io_ptr(png));
    // An exception must not unwind through libpng's C frames, so a failed insert only sets a flag.
    // png_error waits until the handler has ended, because its longjmp would otherwise skip the
    // release of the caught exception.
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
        // Rows lie without padding: at 5 RGB pixels a row is 15 bytes, so row 2 starts at byte 30.
        png_write_row(png, rows + std::size_t(y) * rowBytes);
    }
    png_write_end(png, info);
    return true;
}

int pngColourType(int channels) {
    return channels == 1   ? PNG_COLOR_TYPE_GRAY
           : channels == 3 ? PNG_COLOR_TYPE_RGB
                           : PNG_COLOR_TYPE_RGB_ALPHA;
}

}  // namespace

bool encodePng(const Picture& picture, std::vector<unsigned char>& bytes) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopPng, ignorePngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngOutput out{&bytes, false};
    bool written = false;
    if (info != nullptr) {
        png_set_write_fn(png, &out, appendPng, flushPng);
        written = writePngRows(
            png, info, picture.width, picture.height, pngColourType(picture.channels),
            std::size_t(picture.width) * std::size_t(picture.channels), picture.pixels.data());
    }
    // Reached on success and failure alike, since writePngRows turns a longjmp into a return.
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    return written;
}

}  // namespace cubesphere
