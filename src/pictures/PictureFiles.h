// PictureFiles: the demo's pictures (Pictures.h) as the BMP files it reads at run time,
// grid512.bmp and cubemap0.bmp .. cubemap5.bmp (faces +X, -X, +Y, -Y, +Z, -Z), 512 x 512 pixels,
// 24-bit, bottom row first. make_pictures writes them into the build's data folder; the web page
// writes the same bytes into its program's file system at start instead of downloading them.
#ifndef PICTURE_FILES_H
#define PICTURE_FILES_H

#include <string>

namespace Pictures {

constexpr int pictureFileCount = 7;  // the grid, then the cube map's faces 0 to 5

// Writes file `index` (0 to pictureFileCount - 1) into `folder` (which must exist; "" is the
// working folder). False with "cannot write NAME: WHY" in `error` when it cannot.
bool writePictureFile(const std::string& folder, int index, std::string& error);
// All seven, stopping at the first that fails.
bool writePictureFiles(const std::string& folder, std::string& error);

}  // namespace Pictures

#endif
