// CellQuality: how evenly a cube-face grid divides the sphere. cubesphere-export --stats prints
// these figures and the README's table of levels comes from it.
//
// A grid is the unit-length point grid of the +X face in the layout of
// Cubesphere::getUnitPositiveX: pointsPerRow x pointsPerRow points, x, y, z each, row by row from
// +Y to -Y, each row from +Z to -Z. The other five faces are rotations of this one, so the
// figures of one face are those of the whole sphere. A cell is the spherical quadrilateral of four
// neighbouring points; its edges are great-circle arcs (the grid lines of both grids measured here
// lie in planes through the centre). Lengths and areas are on the sphere of the given radius,
// angles in degrees.
#ifndef CELL_QUALITY_H
#define CELL_QUALITY_H

#include <vector>

struct CellQuality {
    double largestArea = 0;   // spherical area of the largest cell
    double smallestArea = 0;  // and of the smallest; ratio = largest / smallest
    double areaRatio = 0;
    double longestEdge = 0;  // great-circle length of the longest cell edge
    double shortestEdge = 0;
    double edgeRatio = 0;
    double worstAngleDeviation = 0;  // largest |corner angle - 90| over all cell corners
    double totalArea = 0;            // sum over the face's cells: 4 pi r^2 / 6 for a whole face
};

// All zeros for fewer than 2 points per row or a grid of another size.
CellQuality measureCellQuality(const std::vector<float>& grid, unsigned int pointsPerRow,
                               double radius);

// The plainly normalised cube grid: points (1, y, z) evenly spaced on the face, y and z from +1 to
// -1, each divided by its length. Same layout as Cubesphere::getUnitPositiveX.
std::vector<float> getNormalizedCubeGrid(unsigned int pointsPerRow);

// Area of the spherical triangle a, b, c on the unit sphere (unit vectors).
double getSphericalTriangleArea(const double* a, const double* b, const double* c);

#endif
