// Grid: the ways of mapping a cube face onto the sphere. Every build of the mesh (Cubesphere,
// WeldedCubesphere) takes one and computes its points from it; CellQuality measures them.
//
// A grid maps a face's coordinates (s, t) in [-1, 1]^2 to a unit vector. (s, t) are the face's
// texture coordinates stretched from 0..1 to -1..1: on the +X face s grows towards -Z and t
// towards -Y, so the level-L grid point of row i and column j is (s, t) = (2j / 2^L - 1,
// 2i / 2^L - 1), the layout of Cubesphere::getUnitPositiveX. The +X face is mapped here; the other
// five are its rotations, the mesh's face maps (a FacePoint names the face). Every grid is
// symmetric under the eight symmetries of the square, maps the face's border onto the great-circle
// arcs of the cube's edges and its centre onto (1, 0, 0), so neighbouring faces meet without a gap.
#ifndef CUBESPHERE_GRID_H
#define CUBESPHERE_GRID_H

#include <string>
#include <vector>

namespace cubesphere {

enum class Grid {
    normalized,  // the cube face (1, -t, -s) divided by its length: the plain normalised cube
    equalAngle,  // evenly spaced in angle, (1, -tan(pi t / 4), -tan(pi s / 4)): the demo's mesh
    quadratic,   // a quadratic stand-in for the tangent: u = s (2 + |s|) / 3 on the cube face
    spherified,  // each axis x scaled by sqrt(1 - y^2 / 2 - z^2 / 2 + y^2 z^2 / 3), and so on
    // Every cell of a level the same spherical area within the map's curved grid lines (Rosca and
    // Plonka); the mesh's straight edges take up to 5 percent from the cells at the face centre
    equalArea,
    // Cells equal in area to 0.1 percent from level 9 on (0.3 at level 6) and no crease: the
    // equal-angle map after a polynomial warp of the face, fitted to equal areas with the
    // squarest corners (docs/grids.md)
    smoothEqualArea,
};

// Every grid, in the order the tables list them.
constexpr Grid allGrids[] = {Grid::normalized, Grid::equalAngle, Grid::quadratic,
                             Grid::spherified, Grid::equalArea,  Grid::smoothEqualArea};

// "normalized", "equal-angle", "quadratic", "spherified", "equal-area", "smooth-equal-area".
const char* getGridName(Grid grid);
// False for any other text; grid is then unchanged.
bool findGrid(const std::string& name, Grid& grid);

struct UnitVector {
    double x, y, z;
};

// The point of the +X face at face coordinates (s, t), both clamped to [-1, 1]; a NaN coordinate
// gives a NaN point. Mirrored and swapped coordinates give exactly mirrored and swapped points,
// and on the face's border the two coordinates that meet there are exactly equal, so points
// shared by two faces are the same bits, but for the sign of a zero: the face maps negate
// coordinates, and the middle of four of the twelve cube edges has a 0 that is +0.0 on one face
// and -0.0 on the other, as the mesh's builds have it (getCellCorners of Cell.h gives +0.0).
UnitVector mapFacePoint(Grid grid, double s, double t);

// The +X face at pointsPerRow x pointsPerRow points (2^L + 1 for level L): x, y, z of each point,
// row by row, in the layout of Cubesphere::getUnitPositiveX. One point per row is the face
// centre; zero gives an empty array.
std::vector<double> getFaceGrid(Grid grid, unsigned int pointsPerRow);

// The way back, from a direction to the face, its coordinates and the cell that holds it.
struct FaceCoordinates {
    double s, t;
};
struct FacePoint {
    int face;  // 0 to 5: +X, -X, +Y, -Y, +Z, -Z
    double s, t;
};
// The inverse of mapFacePoint: the (s, t) of a point p of the +X face, any length, within a few
// 1e-15 of the coordinates that made it. p must lie in the face's cone, |y| and |z| at most x:
// the ratios to x are clamped to 1, and a p with x <= 0 gives (0, 0).
FaceCoordinates unmapFacePoint(Grid grid, const UnitVector& p);

// The way forth again: the unit direction of a point of any face, mapFacePoint's +X point carried
// to point.face by the mesh's face maps (the face's rows and columns as the mesh lays them out).
// A face outside 0..5 gives the +X face's point.
UnitVector mapFacePoint(Grid grid, const FacePoint& point);

// The face a direction (any length) points through, the one along whose axis its largest
// component lies, and the face coordinates there. A direction on a cube edge lies on two faces,
// and either face's coordinates map to it; it gets the first of them in face order. False, and
// point unchanged, for a zero, infinite or NaN direction.
bool findFacePoint(Grid grid, const UnitVector& direction, FacePoint& point);

// The cell of a direction at any level: findCell in <cubesphere/Cell.h>.

}  // namespace cubesphere

#endif
