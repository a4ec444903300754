// The picture a .glb embeds, as a PNG file in memory written by libpng (not installed): grey, RGB
// or RGBA as the picture's rows hold it (Picture.h).
#ifndef CUBESPHERE_PNG_WRITER_H
#define CUBESPHERE_PNG_WRITER_H

#include <vector>

#include "Picture.h"

namespace cubesphere {

// Appends the PNG to bytes; false only when memory ran out, since libpng fails on nothing else
// for the rows it is given.
bool encodePng(const Picture& picture, std::vector<unsigned char>& bytes);

}  // namespace cubesphere

#endif
