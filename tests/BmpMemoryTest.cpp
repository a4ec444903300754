// Image::Bmp::read under a memory limit: each case runs in a child process whose address space
// may grow by a fixed amount only (RLIMIT_AS) and which has a few seconds of processor time.
// The files are sparse (ftruncate), so a 6 GB file takes no disk space. This program is built
// without sanitizers (tests/CMakeLists.txt): AddressSanitizer reserves terabytes of address
// space, and ends the program when an allocation fails instead of throwing std::bad_alloc.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Bmp.h"
#include "BmpFiles.h"

namespace {

using BmpFiles::bmpFile;
using BmpFiles::Bytes;

// Writes the bytes, then extends the file to size bytes with a hole (zeros that take no disk).
std::string sparseFile(const Bytes& bytes, std::int64_t size) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("BmpMemoryTest-" + std::to_string(getpid()) +
                                                   "-" + std::to_string(test->line()) + ".bmp"))
            .string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));  // ftruncate
    return path;
}

// The address space the process has now (VmSize), in bytes.
std::int64_t addressSpace() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoll(line.substr(7)) * 1024;
    return 0;
}

constexpr std::int64_t MB = 1 << 20;
constexpr std::int64_t GB = MB << 10;

// In a child: at most `margin` more address space and 10 s of processor time, then read. The
// child's exit status says what the read gave: 0 for true, 1 for false with the object empty,
// 2 for anything else; its standard error says the message.
void readLimited(const std::string& path, std::int64_t margin) {
    const rlim_t limit = static_cast<rlim_t>(addressSpace() + margin);
    const rlimit memory{limit, limit};
    const rlimit seconds{10, 10};
    if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &seconds) != 0)
        _exit(3);
    Image::Bmp bmp;
    const bool ok = bmp.read(path.c_str());
    std::fprintf(stderr, "message: %s\n", bmp.getError());
    const bool empty = bmp.getData() == nullptr && bmp.getDataRGB() == nullptr &&
                       bmp.getWidth() == 0 && bmp.getHeight() == 0 && bmp.getDataSize() == 0;
    _exit(ok ? 0 : empty ? 1 : 2);
}

TEST(BmpMemory, ReadsWithinAFixedAmountOfMemory) {
    // clang-format off
    struct Case {
        const char* name;
        Bytes file;
        std::int64_t size;    // of the file, padded with a hole
        std::int64_t margin;  // address space the child may add
        int status;           // 0 read, 1 failed and left empty
        const char* message;
    } cases[] = {
        // A 16 x 16 RLE8 picture whose stream is the end-of-picture code: the reader needs
        // 4 x 256 + 2 x 16 + 2 bytes of the file, however long the file.
        {"16 x 16 RLE8 padded to 3 GB", bmpFile(16, 16, 8, 1, {0, 1}), 3 * GB, 64 * MB, 0, "No error."},
        {"16 x 16 RLE8 padded to 6 GB", bmpFile(16, 16, 8, 1, {0, 1}), 6 * GB, 64 * MB, 0, "No error."},
        // A legitimate 8192 x 8192 24-bit picture, 192 MB of pixels: it reads with room for its
        // buffers, and fails with a message, the object empty, without.
        {"192 MB picture, room for it", bmpFile(8192, 8192, 24, 0, {}), 54 + 192 * MB, 1 * GB, 0, "No error."},
        {"192 MB picture, 64 MB of room", bmpFile(8192, 8192, 24, 0, {}), 54 + 192 * MB, 64 * MB, 1,
         "Not enough memory for the BMP picture."},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::string path = sparseFile(c.file, c.size);
        EXPECT_EXIT(readLimited(path, c.margin), ::testing::ExitedWithCode(c.status),
                    std::string("message: ") + c.message)
            << c.name;
        std::remove(path.c_str());
    }
}

}  // namespace
