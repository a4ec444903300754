// Feeds arbitrary RLE8 streams to Image::Bmp::decodeRLE8. The first two bytes give the output
// capacity (little-endian, up to 64 KiB); the output vector has exactly that size, so any write
// past its end is caught by AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t capacity = bytes[0] | std::size_t(bytes[1]) << 8;
    std::vector<unsigned char> output(capacity);
    // A fresh copy of the stream, so that reading past its end is caught too.
    const std::vector<unsigned char> stream(bytes + 2, bytes + size);
    Image::Bmp::decodeRLE8(stream.data(), stream.size(), output.data(), output.size());
    return 0;
}
