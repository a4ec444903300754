// The picture a .glb embeds, as a PNG file in memory written by libpng (not installed): 8-bit
// BMPs as grey levels (their colour-table indices, which is what the demo shows of them), 24-bit
// as RGB, 32-bit as RGBA, rows top first as Image::Bmp holds them.
#ifndef CUBESPHERE_PNG_WRITER_H
#define CUBESPHERE_PNG_WRITER_H

#include <vector>

#include "Bmp.h"

namespace cubesphere {

// Whether a BMP of this many bits a pixel has a PNG form here (8, 24, 32).
bool canEncodePng(int bitCount);

// Appends the PNG to bytes; false only when memory ran out, since libpng fails on nothing else
// for the rows it is given.
bool encodePng(const Image::Bmp& bmp, std::vector<unsigned char>& bytes);

}  // namespace cubesphere

#endif
