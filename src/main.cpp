#include "Application.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "PictureFiles.h"

// The page's program makes its pictures in its own file system, the bytes the build's
// make_pictures writes, rather than download 5.5 MB of them: picture `index` (0 to 6) into the
// root, 1 when written, 0 when it could not be (with its line), -1 past the last. The page has
// workers, each a second instance of the program that never runs main, make them side by side
// (web/shell.html).
extern "C" EMSCRIPTEN_KEEPALIVE int makePicture(int index) {
    if (index < 0 || index >= Pictures::pictureFileCount)
        return -1;
    std::string error;
    if (Pictures::writePictureFile("/", index, error))
        return 1;
    std::printf("[ERROR] %s\n", error.c_str());
    return 0;
}
#endif

int main(int argc, char** argv) {
    return runApplication(argc, argv);
}
