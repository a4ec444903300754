// Feeds arbitrary bytes to Image::Bmp::read as a BMP file held in memory (the same rules as a
// file on disk) and checks what a successful read promises: the sizes agree, and every byte of
// both buffers can be read, red and blue exchanged for 24 and 32 bits.
#include <cstddef>
#include <cstdint>

#include "Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    Image::Bmp bmp;
    if (!bmp.read(bytes, size))
        return 0;
    const std::int64_t want =
        std::int64_t(bmp.getWidth()) * bmp.getHeight() * bmp.getBitCount() / 8;
    if (bmp.getWidth() <= 0 || bmp.getHeight() <= 0 || bmp.getDataSize() != want ||
        !bmp.getData() || !bmp.getDataRGB())
        __builtin_trap();
    const unsigned char* data = bmp.getData();
    const unsigned char* rgb = bmp.getDataRGB();
    const int n = bmp.getDataSize();
    const int bits = bmp.getBitCount();
    const int step = bits == 24 || bits == 32 ? bits / 8 : 1;
    for (int p = 0; p + step <= n; p += step) {
        const bool same =
            step == 1 ? data[p] == rgb[p]
                      : data[p] == rgb[p + 2] && data[p + 1] == rgb[p + 1] && data[p + 2] == rgb[p];
        if (!same)
            __builtin_trap();
    }
    return 0;
}
