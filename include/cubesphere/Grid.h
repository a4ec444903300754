// Grid: the ways of mapping a cube face onto the sphere. Every build of the mesh (Cubesphere,
// WeldedCubesphere) takes one and computes its points from it; CellQuality measures them.
//
// A grid maps a face's coordinates (s, t) in [-1, 1]^2 to a unit vector. (s, t) are the face's
// texture coordinates stretched from 0..1 to -1..1: on the +X face s grows towards -Z and t
// towards -Y, so the level-L grid point of row i and column j is (s, t) = (2j / 2^L - 1,
// 2i / 2^L - 1), the layout of Cubesphere::getUnitPositiveX. The +X face is mapped here; the other
// five are its rotations, the mesh's face maps (toFace). Every grid is symmetric under the eight
// symmetries of the square, maps the face's border onto the great-circle arcs of the cube's edges
// and its centre onto (1, 0, 0), so neighbouring faces meet without a gap.
#ifndef GRID_H
#define GRID_H

#include <string>
#include <vector>

enum class Grid {
    normalized,  // the cube face (1, -t, -s) divided by its length: the plain normalised cube
    equalAngle,  // evenly spaced in angle, (1, -tan(pi t / 4), -tan(pi s / 4)): the demo's mesh
    quadratic,   // a quadratic stand-in for the tangent: u = s (2 + |s|) / 3 on the cube face
    spherified,  // each axis x scaled by sqrt(1 - y^2 / 2 - z^2 / 2 + y^2 z^2 / 3), and so on
    equalArea,   // every cell of a level the same spherical area (Rosca and Plonka)
};

// Every grid, in the order the tables list them.
constexpr Grid allGrids[] = {Grid::normalized, Grid::equalAngle, Grid::quadratic, Grid::spherified,
                             Grid::equalArea};

// "normalized", "equal-angle", "quadratic", "spherified", "equal-area".
const char* getGridName(Grid grid);
// False for any other text; grid is then unchanged.
bool findGrid(const std::string& name, Grid& grid);

struct UnitVector {
    double x, y, z;
};

// A +X face point carried to face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z) by the mesh's own face maps,
// and a point of that face carried back to +X.
UnitVector toFace(int face, const UnitVector& p);
UnitVector fromFace(int face, const UnitVector& d);

// The point of the +X face at face coordinates (s, t), both clamped to [-1, 1]. Mirrored and
// swapped coordinates give exactly mirrored and swapped points, and on the face's border the two
// coordinates that meet there are exactly equal, so points shared by two faces are the same bits.
UnitVector mapFacePoint(Grid grid, double s, double t);

// Grid point (row, column) of the +X face at pointsPerRow points a row: mapFacePoint at
// (s, t) = ((2 column - d) / d, (2 row - d) / d), d = pointsPerRow - 1, exact at both ends and in
// the middle and exactly mirrored about it; the face centre for one point a row.
UnitVector getGridPoint(Grid grid, unsigned int pointsPerRow, unsigned int row,
                        unsigned int column);

// The +X face at pointsPerRow x pointsPerRow points (2^L + 1 for level L): x, y, z of each point,
// row by row, in the layout of Cubesphere::getUnitPositiveX. One point per row is the face
// centre; zero gives an empty array.
std::vector<double> getFaceGrid(Grid grid, unsigned int pointsPerRow);

#endif
