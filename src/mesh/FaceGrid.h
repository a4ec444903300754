// The face-level pieces that the builds, the cell measurements and the project's own tests share,
// beside Grid.h's public maps (not installed): a +X face point carried to another face and back,
// one grid point of a face, and the +X face's unit grid in float as every build rounds it.
#ifndef CUBESPHERE_FACE_GRID_H
#define CUBESPHERE_FACE_GRID_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <cubesphere/Grid.h>

#include "CubeFaces.h"

namespace cubesphere {

// A +X face point carried to face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z) by the mesh's own face maps,
// and a point of that face carried back to +X.
UnitVector toFace(int face, const UnitVector& p);
UnitVector fromFace(int face, const UnitVector& d);

// d, or, where its largest component's magnitude is below 2^-300 or above 2^300, d times the power
// of two that puts it in [0.5, 1): exact for a direction of subnormal length, whose ratios and
// products would otherwise lose their digits or vanish, and no product can overflow. A zero,
// infinite or NaN component gives what ldexp gives.
UnitVector getScaledDirection(const UnitVector& d);

// unmapFacePoint to within a tolerance in s and t: the smooth equal-area grid's Newton iteration
// stops as soon as its error bound is below it, and error is the bound (0 where the coordinates
// are as exact as rounding allows, as in every other grid and with a tolerance of 0, which gives
// unmapFacePoint's bits).
FaceCoordinates unmapFacePointWithin(Grid grid, const UnitVector& p, double tolerance,
                                     double& error);

// The face a direction points through (findFacePoint's choice: the axis of its largest component,
// the first face on a tie) and the direction carried back to +X and scaled as above. False for a
// zero, infinite or NaN direction. Inline, as the cell search's fast path wants it.
inline bool findFaceDirection(const UnitVector& direction, int& face, UnitVector& onFace) {
    const double x = std::fabs(direction.x), y = std::fabs(direction.y), z = std::fabs(direction.z);
    const double largest = std::max({x, y, z});
    // Each component on its own: std::max passes over a NaN, and a sum of large finite ones
    // overflows.
    if (!(largest > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return false;
    }
    face = x == largest   ? (direction.x > 0 ? 0 : 1)
           : y == largest ? (direction.y > 0 ? 2 : 3)
                          : (direction.z > 0 ? 4 : 5);
    const double v[3] = {direction.x, direction.y, direction.z};
    double out[3];
    mapFromFace(faceMaps[face], v, out);
    onFace = {out[0], out[1], out[2]};
    if (!(largest >= 0x1p-300 && largest <= 0x1p300)) {
        onFace = getScaledDirection(onFace);
    }
    return true;
}

// How far, in units of a cell, a grid line bends away from the arc between its two grid points
// at most, in a level of `cells` cells a side, near the face coordinates c (findCell's margin),
// with a safety factor of two over the largest measured (docs/cells.md: the face's lines at
// levels 1 to 16, every one to level 8, 19 to 39 points along each arc). The three grids of
// straight lines do not bend. Where the grid is smooth the bend falls with the cell, as 2^-L; the
// equal-area grid's creases along the diagonals bend it by the same share at every level, 0.038 of
// a cell at the crease and falling as one over the distance D from it, in cells.
double getBendMargin(Grid grid, std::int64_t cells, const FaceCoordinates& c);

// Grid point (row, column) of the +X face at pointsPerRow points a row: mapFacePoint at
// (s, t) = ((2 column - d) / d, (2 row - d) / d), d = pointsPerRow - 1, exact at both ends and in
// the middle and exactly mirrored about it; the face centre for one point a row.
UnitVector getGridPoint(Grid grid, unsigned int pointsPerRow, unsigned int row,
                        unsigned int column);

// The unit grid of the +X face for a build: Cubesphere::getUnitPositiveX for the equal-angle grid,
// else the grid's points (getFaceGrid) rounded to float, so that a point two faces share is the
// same bits on both (but for the sign of a zero, Grid.h).
std::vector<float> getUnitFaceGrid(Grid grid, unsigned int pointsPerRow);

}  // namespace cubesphere

#endif
