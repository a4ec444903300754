// MeshExport when an allocation fails: each allocation that an export makes fails in turn (this
// program replaces operator new), from the first to the last, as a single large allocation
// fails when memory runs out. Every run must end in false with its one-line message and leave
// the folder as it was: the OBJ and its material, and the .glb that reads and embeds a picture.
// Built without sanitizers (tests/CMakeLists.txt), whose allocator would take operator new.
#include <cubesphere/MeshExport.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "BmpFiles.h"
#include "FolderSnapshot.h"

namespace {

// The number of the allocation that fails, counted down; negative: none fails.
long failingAllocation = -1;

void* allocate(std::size_t size) {
    if (failingAllocation >= 0 && failingAllocation-- == 0) {
        throw std::bad_alloc();
    }
    void* block = std::malloc(size > 0 ? size : 1);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}

TEST(MeshExportMemory, EveryAllocationFailingLeavesTheFolderAsItWas) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("MeshExportMemoryTest." + std::to_string(getpid()));
    fs::remove_all(dir);
    const BmpFiles::Bytes bmp = BmpFiles::bmpFile(3, 2, 24, 0, BmpFiles::Bytes(24, 0x40));
    FolderSnapshot::make(dir,
                         {{"ball.obj", FolderSnapshot::file("old obj", 0600)},
                          {"ball.mtl", FolderSnapshot::file("old mtl", 0640)},
                          {"ball.glb", FolderSnapshot::file("old glb")},
                          {"p.bmp", FolderSnapshot::file(std::string(bmp.begin(), bmp.end()))}});
    const FolderSnapshot::Snapshot before = FolderSnapshot::take(dir);
    const Cubesphere sphere(1, 2, false);
    const struct {
        std::string file;
        std::string picture;
    } cases[] = {{"ball.obj", "p.bmp"}, {"ball.glb", "p.bmp"}, {"ball.glb", ""}};
    // Puts the fixture back after an export that was written.
    const auto restore = [&] {
        for (const auto& [name, entry] : before) {
            std::ofstream(dir / name, std::ios::binary) << entry.bytes;
            fs::permissions(dir / name, fs::perms(entry.mode));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + " with " + c.picture);
        const std::string path = (dir / c.file).string();
        long failures = 0;
        for (long n = 0;; ++n) {
            std::string error;
            failingAllocation = n;
            const bool written = cubesphere::exportMesh(cubesphere::getMeshArrays(sphere), path,
                                                        "made", c.picture, error);
            const bool reached = failingAllocation < 0;
            failingAllocation = -1;
            if (!reached || written) {
                // Past the last allocation, or one whose failure the standard library absorbs
                // (shrink_to_fit keeps the larger block): a whole file.
                EXPECT_TRUE(written) << error;
                EXPECT_EQ(FolderSnapshot::readBytes(path).substr(0, 4),
                          c.file == "ball.obj" ? "# ma" : "glTF");
                restore();
                if (!reached) {
                    break;
                }
                continue;
            }
            ++failures;
            const std::string picture = "cannot read the picture " + (dir / "p.bmp").string() +
                                        ": Not enough memory for the BMP picture.";
            EXPECT_TRUE(error == "not enough memory to write " + path || error == picture)
                << "allocation " << n << ": " << error;
            const FolderSnapshot::Snapshot after = FolderSnapshot::take(dir);
            EXPECT_EQ(after, before) << "allocation " << n << ":" << after;
        }
        EXPECT_GT(failures, 3);
    }
    fs::remove_all(dir);
}
