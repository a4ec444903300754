#include "Application.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>

#include "PictureFiles.h"

// The page's program makes its pictures in its own file system, the bytes the build's
// make_pictures writes, rather than download 5.5 MB of them. The page calls it once the runtime
// is up and before main (web/shell.html), so that what it does before main sees the files.
extern "C" EMSCRIPTEN_KEEPALIVE int makePictures() {
    std::string error;
    if (Pictures::writePictureFiles("/", error))
        return 1;
    std::printf("[ERROR] %s\n", error.c_str());
    return 0;
}
#endif

int main(int argc, char** argv) {
    return runApplication(argc, argv);
}
