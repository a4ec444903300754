/*
 * Renders one picture in memory by its index, flips its rows and saves it as a BMP; the batch call
 * repeats this for each index and passes the first failure's message up through `error`.
 */
#include "PictureFiles.h"

#include <vector>

#include "Bmp.h"
#include "Pictures.h"

namespace Pictures {

namespace {

// The name grid512.bmp is spelled out separately below, so a new size here does not rename the
// file.
const int gridSize = 512;
const int cubemapSize = 512;

// The pictures come top row first; they are stored bottom-up with a positive height, the
// layout every BMP reader knows.
bool savePicture(const std::string& fileName, int size, std::vector<unsigned char> pixels,
                 std::string& error) {
    // Flips in place, which leaves the caller's picture alone because `pixels` is taken by value.
    Image::Bmp::flipImage(pixels.data(), size, size, 3);
    Image::Bmp bmp;
    if (!bmp.save(fileName.c_str(), size, size, 3, pixels.data())) {
        error = "cannot write " + fileName + ": " + bmp.getError();
        return false;
    }
    return true;
}

}  // namespace

bool writePictureFile(const std::string& folder, int index, std::string& error) {
    // An empty folder must stay empty, as "/" alone would mean the file system's root; "data" and
    // "data/" both give "data/".
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    if (index == 0)
        return savePicture(prefix + "grid512.bmp", gridSize, makeGrid(gridSize), error);
    // Index 0 was the grid, so index 3 writes face 2 as cubemap2.bmp.
    const int face = index - 1;
    return savePicture(prefix + "cubemap" + std::to_string(face) + ".bmp", cubemapSize,
                       makeCubemapFace(face, cubemapSize), error);
}

// Files written before a failure stay on disk.
bool writePictureFiles(const std::string& folder, std::string& error) {
    for (int index = 0; index < pictureFileCount; ++index)
        if (!writePictureFile(folder, index, error))
            return false;
    return true;
}

}  // namespace Pictures
