// Cell: the cells of a grid as a quadtree on each cube face, from a whole face (level 0) down to
// level 30 (2^30 cells a side, about 1 cm on the Earth), for spatial indexes, level-of-detail
// patches and any code that works with the cells the mesh draws at many levels at once.
//
// A cell is (face, level, row, column): face 0 to 5 (+X, -X, +Y, -Y, +Z, -Z), level 0 to 30, row
// and column 0 to 2^level - 1. Row i lies between the face's grid rows i and i + 1, column j
// between grid columns j and j + 1, in the layout of Cubesphere::getUnitPositiveX: on face f the
// cell covers the face coordinates (Grid.h) s in [2j / 2^L - 1, 2(j + 1) / 2^L - 1] and t in
// [2i / 2^L - 1, 2(i + 1) / 2^L - 1], all exact in double (getCellBounds). Its points are the
// grid's mapFacePoint of those coordinates carried to face f by the mesh's face maps, as
// mapFacePoint(Grid, const FacePoint&) does: on each face s and t run as its texture
// coordinates, so the rows and columns of two neighbouring faces run different ways (the picture
// in docs/cells.md); a level-of-detail patch of the cell is that square's points so mapped, which
// at the square's corners are the cell's corners. The children of cell (L, i, j) are the cells
// (L + 1, 2i + a, 2j + b) for a, b in 0..1: their squares tile the parent's exactly, and their
// outer corners are the parent's. As the mesh draws them, with great-circle arcs between corners,
// they tile the parent exactly where the grid lines are great circles (normalized, equal-angle,
// quadratic); in the other grids the midpoints of the parent's edges lie on the curved grid line,
// off the parent's arcs, and findCell at level L + 1 can give a child of a neighbour.
//
// The key (getCellKey) is 64 bits: the face in the top three, then two bits a level from level 1
// down to the cell's level, the row's bit then the column's (Morton order), then a single 1 bit,
// then zeros: face << 61 | (path << 1 | 1) << 2 (30 - level). The marker bit says the level; a
// cell's descendants at every level share its leading bits, so they and only they lie in
// getKeyRange's [first, last], and a sorted list of keys is a spatial index (a region is a few
// ranges of keys). Morton order rather than S2's Hilbert curve: the key is a bit interleave of the
// row and column, a child's key is its parent's with two bits set, and a range reads as rows and
// columns without a table; the price is that a run of consecutive keys may jump across the face
// where a Hilbert run would stay connected. 0 and every key whose face is 6 or 7 or whose marker
// bit is at an odd position are no cell's.
//
// The four edges of a cell and its four corners are counted counter-clockwise seen from outside:
// corner 0 is grid point (row, column), 1 is (row + 1, column), 2 is (row + 1, column + 1), 3 is
// (row, column + 1); edge k runs from corner k to corner k + 1 (mod 4). So edge 0 is the cell's
// low-s side, 1 its high-t side, 2 its high-s side, 3 its low-t side, and getEdgeNeighbours' k-th
// cell is the one across edge k: on the same face (column - 1), (row + 1), (column + 1),
// (row - 1); across a face's border, the cell of the neighbouring face that shares that edge,
// whose row and column follow that face's own s and t. Neighbour k shares the corners k and
// k + 1 with the cell, the same bits from both (getCellCorners). A cell at a cube corner has
// two of its neighbours on other faces, one each, and with them makes up the three cells around
// that cube corner.
//
// A cell outside the ranges above (face, level, row or column) is no cell: isCell says so, the
// key is 0, the hierarchy and neighbour functions give the cell back unchanged (four copies for
// an array), the corners are the zero vector and the area is 0.
#ifndef CUBESPHERE_CELL_H
#define CUBESPHERE_CELL_H

#include <array>
#include <cstdint>

#include <cubesphere/Grid.h>

namespace cubesphere {

constexpr int maxCellLevel = 30;

struct Cell {
    int face;                   // 0 to 5: +X, -X, +Y, -Y, +Z, -Z
    int level;                  // 0 to maxCellLevel: 2^level x 2^level cells a face
    std::uint32_t row, column;  // 0 to 2^level - 1: row along t, column along s
};

inline bool operator==(const Cell& a, const Cell& b) {
    return a.face == b.face && a.level == b.level && a.row == b.row && a.column == b.column;
}
inline bool operator!=(const Cell& a, const Cell& b) {
    return !(a == b);
}

// True for a cell within the ranges above.
bool isCell(const Cell& cell);

// The cell's key, or 0 for no cell.
std::uint64_t getCellKey(const Cell& cell);
// False, and cell unchanged, for a key that no cell has.
bool findCellOfKey(std::uint64_t key, Cell& cell);
// The keys of the cell and of all its descendants at every level are those in [first, last],
// and no other cell's key is. Both 0 for no cell.
void getKeyRange(const Cell& cell, std::uint64_t& first, std::uint64_t& last);

// A level-0 cell is its own parent.
Cell getParent(const Cell& cell);
// The ancestor at a level from 0 to the cell's own; the cell itself for any other level.
Cell getAncestor(const Cell& cell, int level);
// In key order: (2 row, 2 column), (2 row, 2 column + 1), (2 row + 1, 2 column),
// (2 row + 1, 2 column + 1). A level-30 cell has no children: four copies of itself.
std::array<Cell, 4> getChildren(const Cell& cell);
// The cells of the same level across edges 0 to 3, in the order above.
std::array<Cell, 4> getEdgeNeighbours(const Cell& cell);

// The cell's square of face coordinates, exact in double: the patch of the face that the cell's
// points come from, on its own face.
struct CellBounds {
    double sMin, sMax, tMin, tMax;
};
CellBounds getCellBounds(const Cell& cell);

// The cell's four corners in the order above: the grid's points as getFaceGrid gives them at the
// cell's level, carried to the cell's face, a zero always +0.0, so a corner that two or three
// cells share is the same bits from each, across cube edges too.
std::array<UnitVector, 4> getCellCorners(Grid grid, const Cell& cell);
// The spherical area on the unit sphere of the cell's two mesh triangles (corners 0, 1, 3 and
// 3, 1, 2: the mesh's diagonal runs from corner 1 to corner 3), as CellQuality measures it.
double getCellArea(Grid grid, const Cell& cell);

// The cell of the level's mesh that the ray from the centre through direction meets, for any
// finite nonzero direction, subnormal lengths too. The cell is its two triangles as the mesh draws
// them, seen from the centre: the spherical quadrilateral of great-circle arcs between its four
// corners (getCellCorners). In the normalized, equal-angle and quadratic grids every grid line is
// such an arc, and the cell is the one whose (s, t) square holds the direction's face
// coordinates; in the others a grid line bends away from the arc, and a direction between the two
// belongs to the neighbouring cell. A direction on an edge between two cells gets the one whose
// square holds its coordinates (the higher row or column on a grid line, the last on the face's
// border; on a cube edge, the first face of findFacePoint). False, and cell unchanged, for a
// zero, infinite or NaN direction or a level outside 0..maxCellLevel.
bool findCell(Grid grid, int level, const UnitVector& direction, Cell& cell);

}  // namespace cubesphere

#endif
