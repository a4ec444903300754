// The cell figures as the project's own programs show them (not installed): cubesphere-export's
// --stats report and the Markdown table of docs/grids.md, and the spherical triangle area that
// the measurements and the demo's area colouring share.
#ifndef CUBESPHERE_CELL_QUALITY_REPORT_H
#define CUBESPHERE_CELL_QUALITY_REPORT_H

#include <string>

#include <cubesphere/CellQuality.h>

namespace cubesphere {

// The figures of one grid at one level as lines of text: a heading naming grid, level, cells and
// radius, then one line each for areas, their spread, edges, diagonals and corner angles. Empty
// where measureCellQuality gives zeros.
std::string formatCellQuality(Grid grid, int level, double radius);

// One Markdown table of every grid at every level from 0 to highestLevel (clamped to
// 0..Cubesphere::maxSubdivision), a row per grid and level in the order of allGrids, followed by
// a note on its columns. Ratios to four decimals, angles to three.
std::string formatCellQualityTable(int highestLevel, double radius);

// Area of the spherical triangle a, b, c on the unit sphere (unit vectors).
double getSphericalTriangleArea(const double* a, const double* b, const double* c);

}  // namespace cubesphere

#endif
