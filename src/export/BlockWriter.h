// The output of every writer (not installed): collected in one large block and written to a
// file descriptor a block at a time, numbers formatted straight into the block, binary values
// little-endian. The first failed write stops all further writes and keeps its errno, so a
// writer runs to its end and the caller asks once whether it all went out. Defined here, in
// the header, since the writers call it once or more for every number they write.
#ifndef CUBESPHERE_BLOCK_WRITER_H
#define CUBESPHERE_BLOCK_WRITER_H

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cubesphere {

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

    // Integers in decimal, floats in the shortest form that reads back as the same value.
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

    // The float's bits.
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

}  // namespace cubesphere

#endif
