// Pictures: the pixels of the textures the demo shows, computed from code so that the build can
// write them and every run gives the same bytes.
//
// make_pictures saves them as BMP files; the tests inspect them in memory. Two kinds:
// - the grid, the 2D texture wrapped on every face of the middle sphere: 8 x 8 cells, a bold
//   border, a label in each cell (column letter A..H along s, row digit 1..8 along t) and a red
//   corner on the cell A1 at s = 0, t = 0;
// - the six faces of the cube map of the right sphere, a surrounding scene (sky, sun, hills, a
//   tiled plaza, four towers) shaded as a function of the direction only, so faces meet without
//   seams. Y is up; the red tower stands towards +X, the blue one towards -X, the yellow one
//   towards +Z, the green one towards -Z; the sun is up in the +Z, +X quarter.
// Every picture is a square of size x size RGB pixels, 3 bytes each (red first), rows top row
// first, tightly packed: the order in which the demo uploads rows (top row is t = 0).
// Face numbers 0..5 are the OpenGL cube-map faces +X, -X, +Y, -Y, +Z, -Z.
#ifndef PICTURES_H
#define PICTURES_H

#include <vector>

namespace Pictures {

struct Direction {
    float x = 0;
    float y = 0;
    float z = 0;
};

// The direction (not normalised, major component +-1) that OpenGL's cube-map lookup sends to
// texture coordinate (s, t) of face 0..5; s and t run over 0..1 across the face.
Direction cubeFaceDirection(int face, float s, float t);

// Size must be a positive multiple of 8.
std::vector<unsigned char> makeGrid(int size);

std::vector<unsigned char> makeCubemapFace(int face, int size);

}  // namespace Pictures

#endif
