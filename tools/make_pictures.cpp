// make_pictures OUTDIR: writes the pictures the demo reads at run time, grid512.bmp and
// cubemap0.bmp .. cubemap5.bmp (faces +X, -X, +Y, -Y, +Z, -Z), into OUTDIR, which must exist.
// The build runs it into <build>/data; run it again to regenerate them. Every run writes the
// same bytes. Silent on success; on failure one line on stderr and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Bmp.h"
#include "Pictures.h"

namespace {

const int gridSize = 512;
const int cubemapSize = 512;

void printUsage() {
    std::printf(
        "usage: make_pictures OUTDIR\n"
        "Writes grid512.bmp and cubemap0.bmp .. cubemap5.bmp (24-bit) into OUTDIR.\n");
}

// The pictures come top row first; they are stored bottom-up with a positive height, the
// layout every BMP reader knows.
bool savePicture(const std::string& fileName, int size, std::vector<unsigned char> pixels) {
    Image::Bmp::flipImage(pixels.data(), size, size, 3);
    Image::Bmp bmp;
    if (!bmp.save(fileName.c_str(), size, size, 3, pixels.data())) {
        std::fprintf(stderr, "make_pictures: cannot write %s: %s\n", fileName.c_str(),
                     bmp.getError());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printUsage();
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr,
                     "make_pictures: expected one argument, the output folder (see --help)\n");
        return 1;
    }
    const std::string dir = std::string(argv[1]) + "/";

    if (!savePicture(dir + "grid512.bmp", gridSize, Pictures::makeGrid(gridSize))) {
        return 1;
    }
    for (int face = 0; face < 6; ++face) {
        const std::string name = dir + "cubemap" + std::to_string(face) + ".bmp";
        if (!savePicture(name, cubemapSize, Pictures::makeCubemapFace(face, cubemapSize))) {
            return 1;
        }
    }
    return 0;
}
