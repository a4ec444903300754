// The face-level pieces that the builds, the cell measurements and the project's own tests share,
// beside Grid.h's public maps (not installed): a +X face point carried to another face and back,
// one grid point of a face, and the +X face's unit grid in float as every build rounds it.
#ifndef CUBESPHERE_FACE_GRID_H
#define CUBESPHERE_FACE_GRID_H

#include <vector>

#include <cubesphere/Grid.h>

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
