// make_pictures OUTDIR: writes the pictures the demo reads at run time, grid512.bmp and
// cubemap0.bmp .. cubemap5.bmp (faces +X, -X, +Y, -Y, +Z, -Z), into OUTDIR, which must exist.
// The build runs it into <build>/data; run it again to regenerate them. Every run writes the
// same bytes. Silent on success; on failure one line on stderr and exit status 1.
#include <cstdio>
#include <cstring>
#include <string>

#include "PictureFiles.h"

namespace {

void printUsage() {
    std::printf(
        "usage: make_pictures OUTDIR\n"
        "Writes grid512.bmp and cubemap0.bmp .. cubemap5.bmp (24-bit) into OUTDIR.\n");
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
    std::string error;
    if (!Pictures::writePictureFiles(argv[1], error)) {
        std::fprintf(stderr, "make_pictures: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
