// CellQuality: how evenly a cube-face grid divides the sphere: the figures cubesphere-export
// --stats prints and the tables and plot of docs/grids.md come from.
//
// The grid is one of Grid.h at a level L: 2^L x 2^L cells on each cube face. The other five faces
// are rotations of the +X face, so the figures of one face are those of the whole sphere; and
// since every grid is symmetric about the face's centre lines, only one quarter of the face is
// evaluated (each of its cells stands for four). A cell is the spherical quadrilateral of four
// neighbouring grid points; its edges and diagonals are measured as great-circle arcs between
// them, its area as that of the two spherical triangles of the mesh's own diagonal. Everything is
// computed in double precision from the grid's formula. Lengths and areas are on the sphere of the
// given radius, angles in degrees.
#ifndef CUBESPHERE_CELL_QUALITY_H
#define CUBESPHERE_CELL_QUALITY_H

#include <cubesphere/Grid.h>

namespace cubesphere {

struct CellQuality {
    double largestArea = 0;   // spherical area of the largest cell
    double smallestArea = 0;  // and of the smallest; ratio = largest / smallest
    double areaRatio = 0;
    double meanArea = 0;     // a face's area over its cell count
    double areaSpread = 0;   // standard deviation of the cell areas over their mean
    double longestEdge = 0;  // great-circle length of the longest cell edge
    double shortestEdge = 0;
    double edgeRatio = 0;
    double longestDiagonal = 0;  // great-circle length between opposite corners of a cell
    double shortestDiagonal = 0;
    double diagonalRatio = 0;
    // |corner angle - 90| over every cell corner except the cells' corners at the eight cube
    // corners, where three faces meet and every grid has 120 degrees. Level 0 has no other corner:
    // cornerCount is 0 and both figures are 0.
    double worstAngleDeviation = 0;
    double meanAngleDeviation = 0;
    long long cornerCount = 0;  // corners of one face that these two figures cover
    double totalArea = 0;       // sum over the face's cells: 4 pi r^2 / 6
};

// All zeros for a level outside 0..Cubesphere::maxSubdivision or a radius that is not positive.
CellQuality measureCellQuality(Grid grid, int level, double radius);

}  // namespace cubesphere

#endif
