// The picture a .glb embeds (not installed): a BMP file read with the project's reader
// (Image::Bmp) and turned into the rows a PNG holds: top row first, tightly packed, red first.
// 8-bit pictures are grey levels (their colour-table indices, which is what the demo shows of
// them). 24- and 32-bit pictures are RGB: a BMP pixel's fourth byte is unused unless a
// BI_BITFIELDS header gives it a mask, so without masks the picture is opaque. With masks
// (any set of runs of bits that do not overlap and lie within the pixel), each channel is
// taken from its mask and scaled to 8 bits, and an alpha mask makes the picture RGBA.
// Only a regular file is read: a FIFO, a device or a folder is refused before it is read, since
// reading one can block for good or never end.
#ifndef CUBESPHERE_PICTURE_H
#define CUBESPHERE_PICTURE_H

#include <string>
#include <vector>

namespace cubesphere {

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 0;  // 1 grey, 3 RGB, 4 RGBA
    std::vector<unsigned char> pixels;
};

// On failure a one-line message naming the path as shellQuote does: "cannot read the picture
// P: ..." (the file, or the reader's own sentence as it wrote it) or "cannot embed the picture
// P: ..." (a bit count or a mask set that PNG does not take from us).
bool readPicture(const std::string& path, Picture& picture, std::string& error);

}  // namespace cubesphere

#endif
