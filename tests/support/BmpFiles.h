// Small BMP files built in memory, for the reader's tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace BmpFiles {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// A BMP file: the 54 header bytes, with compression 3 the four masks, then the pixel bytes.
inline Bytes bmpFile(std::int32_t width, std::int32_t height, int bits, std::uint32_t compression,
                     const Bytes& pixels, const std::uint32_t* masks = nullptr) {
    const std::uint32_t offset = masks ? 70 : 54;
    Bytes b(offset + pixels.size());
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(offset + pixels.size()));
    put32(b, 10, offset);
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bits));
    put32(b, 30, compression);
    for (int i = 0; masks && i < 4; ++i)
        put32(b, 54 + 4 * i, masks[i]);
    std::copy(pixels.begin(), pixels.end(), b.begin() + offset);
    return b;
}

}  // namespace BmpFiles
