// The cells of a grid as a quadtree: keys, hierarchy, neighbours, shape, and the cell of a
// direction (Cell.h).
#include <cubesphere/Cell.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "CellQualityReport.h"
#include "CubeFaces.h"
#include "FaceGrid.h"

namespace cubesphere {

namespace {

constexpr int faceShift = 61;
constexpr std::uint64_t positionMask = (std::uint64_t(1) << faceShift) - 1;

// The 32 bits of v spread to the even bits of a 64-bit word.
std::uint64_t spreadBits(std::uint32_t v) {
    std::uint64_t x = v;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x << 2) & 0x3333333333333333ull;
    x = (x | x << 1) & 0x5555555555555555ull;
    return x;
}

// The even bits of x gathered into 32 bits: spreadBits backwards.
std::uint32_t gatherBits(std::uint64_t x) {
    x &= 0x5555555555555555ull;
    x = (x | x >> 1) & 0x3333333333333333ull;
    x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
    x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
    x = (x | x >> 16) & 0x00000000FFFFFFFFull;
    return std::uint32_t(x);
}

std::int64_t getCellsPerSide(int level) {
    return std::int64_t(1) << level;
}

// A cell next to (row, column) on its face's grid, row and column possibly one step beyond the
// face: the cell itself when inside; otherwise the cell of the face beyond. Worked in the cube's
// own integer coordinates, scaled by 2^level so that a cell centre is odd and the face is the
// plane at 2^level: the centre of a cell one step beyond the border is one unit past the cube
// edge, and folding that unit over the edge onto the neighbouring face gives its centre there.
Cell getCellAt(int face, int level, std::int64_t row, std::int64_t column) {
    const std::int64_t n = getCellsPerSide(level);
    if (row >= 0 && row < n && column >= 0 && column < n) {
        return {face, level, std::uint32_t(row), std::uint32_t(column)};
    }
    // The centre's face-0 point (n, -t, -s) in units of half a cell, carried to the face.
    const std::int64_t s = 2 * column + 1 - n, t = 2 * row + 1 - n;
    const std::int64_t p0[3] = {n, -t, -s};
    std::int64_t p[3];
    for (int c = 0; c < 3; ++c) {
        p[c] = std::int64_t(faceMaps[face].sign[c]) * p0[faceMaps[face].axis[c]];
    }
    int beyond = 0;
    for (int c = 0; c < 3; ++c) {
        if (p[c] == n + 1 || p[c] == -(n + 1)) {
            beyond = c;
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (p[c] == n || p[c] == -n) {
            p[c] = p[c] > 0 ? n - 1 : 1 - n;
        }
    }
    p[beyond] = p[beyond] > 0 ? n : -n;
    const int next = 2 * beyond + (p[beyond] < 0 ? 1 : 0);
    std::int64_t q[3];
    for (int c = 0; c < 3; ++c) {
        q[faceMaps[next].axis[c]] = std::int64_t(faceMaps[next].sign[c]) * p[c];
    }
    // q = (n, -t', -s') on the new face.
    return {next, level, std::uint32_t((-q[1] + n - 1) / 2), std::uint32_t((-q[2] + n - 1) / 2)};
}

UnitVector withPlainZeros(const UnitVector& p) {
    return {p.x + 0.0, p.y + 0.0, p.z + 0.0};
}

UnitVector getCorner(Grid grid, const Cell& cell, std::uint32_t row, std::uint32_t column) {
    const unsigned int pointsPerRow = (1u << cell.level) + 1;
    return withPlainZeros(toFace(cell.face, getGridPoint(grid, pointsPerRow, row, column)));
}

// d . (a x b) for neighbouring grid points a and b, as d . (a x (b - a)): a x b of two unit
// vectors a cell apart loses the digits that a x (b - a) keeps (b - a is exact), so the side of
// the plane is right for a cell of level 30, 1e-9 across, too.
double getSide(const UnitVector& a, const UnitVector& b, const UnitVector& d) {
    const double ex = b.x - a.x, ey = b.y - a.y, ez = b.z - a.z;
    const double nx = a.y * ez - a.z * ey, ny = a.z * ex - a.x * ez, nz = a.x * ey - a.y * ex;
    return d.x * nx + d.y * ny + d.z * nz;
}

// The face coordinates of d, a point of the +X face (x the largest), as unmapFacePoint gives
// them, to within tolerance (unmapFacePointWithin; error is the bound reached); for the grids of
// straight lines written out here, each coordinate on its own, for speed.
FaceCoordinates getFaceCoordinates(Grid grid, const UnitVector& d, double tolerance,
                                   double& error) {
    error = 0;
    constexpr double fourOverPi = 1.27323954473516268615;
    const double inverse = 1 / d.x;
    const double u = std::clamp(-d.z * inverse, -1.0, 1.0),
                 v = std::clamp(-d.y * inverse, -1.0, 1.0);
    switch (grid) {
        case Grid::normalized:
            return {u, v};
        case Grid::equalAngle:
            return {std::atan(u) * fourOverPi, std::atan(v) * fourOverPi};
        case Grid::quadratic:
            // The root of a^2 + 2 a - 3 |u| = 0 in [0, 1], without the cancellation near 0.
            return {3 * u / (1 + std::sqrt(1 + 3 * std::fabs(u))),
                    3 * v / (1 + std::sqrt(1 + 3 * std::fabs(v)))};
        default:
            return unmapFacePointWithin(grid, d, tolerance, error);
    }
}

}  // namespace

double getBendMargin(Grid grid, std::int64_t cells, const FaceCoordinates& c) {
    switch (grid) {
        case Grid::normalized:
        case Grid::equalAngle:
        case Grid::quadratic:
            return 0;
        case Grid::spherified:
            return std::min(0.02, 0.15 / double(cells));  // measured 0.009 at level 2, 0.072 2^-L
        case Grid::equalArea: {
            // measured at most 0.94 (0.04 / max(1, D - 1) + 2^-L)
            const double fromCrease =
                std::fabs(std::fabs(c.s) - std::fabs(c.t)) / 2 * double(cells);
            return 0.08 / std::max(1.0, fromCrease - 1) + 2 / double(cells);
        }
        case Grid::smoothEqualArea:
            return std::min(0.1, 1.5 / double(cells));  // measured 0.048 at level 2, 0.73 2^-L
    }
    return 0.5;
}

bool isCell(const Cell& cell) {
    return cell.face >= 0 && cell.face < 6 && cell.level >= 0 && cell.level <= maxCellLevel &&
           cell.row < (std::uint64_t(1) << cell.level) &&
           cell.column < (std::uint64_t(1) << cell.level);
}

std::uint64_t getCellKey(const Cell& cell) {
    if (!isCell(cell)) {
        return 0;
    }
    const std::uint64_t path = spreadBits(cell.row) << 1 | spreadBits(cell.column);
    return std::uint64_t(cell.face) << faceShift | (path << 1 | 1)
                                                       << (2 * (maxCellLevel - cell.level));
}

bool findCellOfKey(std::uint64_t key, Cell& cell) {
    const int face = int(key >> faceShift);
    const std::uint64_t position = key & positionMask;
    if (face > 5 || position == 0) {
        return false;
    }
    int zeros = 0;
    while (!(position >> zeros & 1)) {
        ++zeros;
    }
    if (zeros % 2 != 0) {
        return false;
    }
    const std::uint64_t path = position >> (zeros + 1);
    cell = {face, maxCellLevel - zeros / 2, gatherBits(path >> 1), gatherBits(path)};
    return true;
}

void getKeyRange(const Cell& cell, std::uint64_t& first, std::uint64_t& last) {
    const std::uint64_t key = getCellKey(cell);
    const std::uint64_t lowest = key & (~key + 1);
    first = key == 0 ? 0 : key - (lowest - 1);
    last = key == 0 ? 0 : key + (lowest - 1);
}

Cell getParent(const Cell& cell) {
    return getAncestor(cell, cell.level - 1);
}

Cell getAncestor(const Cell& cell, int level) {
    if (!isCell(cell) || level < 0 || level > cell.level) {
        return cell;
    }
    const int up = cell.level - level;
    return {cell.face, level, cell.row >> up, cell.column >> up};
}

std::array<Cell, 4> getChildren(const Cell& cell) {
    if (!isCell(cell) || cell.level == maxCellLevel) {
        return {cell, cell, cell, cell};
    }
    const int level = cell.level + 1;
    const std::uint32_t row = 2 * cell.row, column = 2 * cell.column;
    return {Cell{cell.face, level, row, column}, Cell{cell.face, level, row, column + 1},
            Cell{cell.face, level, row + 1, column}, Cell{cell.face, level, row + 1, column + 1}};
}

std::array<Cell, 4> getEdgeNeighbours(const Cell& cell) {
    if (!isCell(cell)) {
        return {cell, cell, cell, cell};
    }
    const std::int64_t row = cell.row, column = cell.column;
    return {getCellAt(cell.face, cell.level, row, column - 1),
            getCellAt(cell.face, cell.level, row + 1, column),
            getCellAt(cell.face, cell.level, row, column + 1),
            getCellAt(cell.face, cell.level, row - 1, column)};
}

CellBounds getCellBounds(const Cell& cell) {
    if (!isCell(cell)) {
        return {0, 0, 0, 0};
    }
    // getGridPoint's coordinates of the cell's corners, exact for every level.
    const double n = double(getCellsPerSide(cell.level));
    return {(2.0 * cell.column - n) / n, (2.0 * (cell.column + 1.0) - n) / n,
            (2.0 * cell.row - n) / n, (2.0 * (cell.row + 1.0) - n) / n};
}

std::array<UnitVector, 4> getCellCorners(Grid grid, const Cell& cell) {
    if (!isCell(cell)) {
        const UnitVector zero = {0, 0, 0};
        return {zero, zero, zero, zero};
    }
    const std::uint32_t i = cell.row, j = cell.column;
    return {getCorner(grid, cell, i, j), getCorner(grid, cell, i + 1, j),
            getCorner(grid, cell, i + 1, j + 1), getCorner(grid, cell, i, j + 1)};
}

double getCellArea(Grid grid, const Cell& cell) {
    if (!isCell(cell)) {
        return 0;
    }
    const std::array<UnitVector, 4> c = getCellCorners(grid, cell);
    double p[4][3];
    for (int k = 0; k < 4; ++k) {
        p[k][0] = c[k].x, p[k][1] = c[k].y, p[k][2] = c[k].z;
    }
    // The mesh's diagonal runs from corner 1 to corner 3.
    return getSphericalTriangleArea(p[0], p[1], p[3]) + getSphericalTriangleArea(p[3], p[1], p[2]);
}

bool findCell(Grid grid, int level, const UnitVector& direction, Cell& cell) {
    int face = 0;
    UnitVector d;
    if (level < 0 || level > maxCellLevel || !findFaceDirection(direction, face, d)) {
        return false;
    }
    const std::int64_t cells = getCellsPerSide(level);
    // Face coordinates first to a fiftieth of a cell (where they are iterated), which decides
    // most directions; near a side, to double precision.
    double error = 0;
    FaceCoordinates c = getFaceCoordinates(grid, d, 0.04 / double(cells), error);
    // Farther than this from the square's sides, in units of a cell, the direction is inside
    // the mesh's cell: the grid line's bend away from the cell's arc, and the error of the face
    // coordinates (rounding, a few 1e-16 of the face, more in cells the finer the level).
    const double bend = getBendMargin(grid, cells, c) + 1e-14 * double(cells);
    double margin = bend + error * double(cells);
    // The square that holds the face coordinates, and where in it they lie (0 to 1 across);
    // x and y are at least 0, so the conversion is the floor.
    std::int64_t row = 0, column = 0;
    double across = 0, down = 0;
    const auto place = [&] {
        const double x = (c.s + 1) / 2 * double(cells), y = (c.t + 1) / 2 * double(cells);
        column = std::min(std::int64_t(x), cells - 1), row = std::min(std::int64_t(y), cells - 1);
        across = x - double(column), down = y - double(row);
    };
    place();
    const auto inside = [&] {
        return across > margin && across < 1 - margin && down > margin && down < 1 - margin;
    };
    if (!inside() && error > 0) {
        c = getFaceCoordinates(grid, d, 0, error);
        margin = bend;
        place();
    }
    if (inside()) {
        cell = {face, level, std::uint32_t(row), std::uint32_t(column)};
        return true;
    }
    // Near a side, the side's arc decides, and beyond it the neighbour's: only the sides within
    // the margin are looked at, each from its two corners. A curved grid line moves a direction
    // by less than the margin, and a face's border is a cube edge, which the face choice already
    // respects.
    const unsigned int pointsPerRow = unsigned(cells) + 1;
    const auto at = [&](std::int64_t i, std::int64_t j) {
        return getGridPoint(grid, pointsPerRow, unsigned(i), unsigned(j));
    };
    for (int step = 0; step < 8; ++step) {
        // The sides counter-clockwise from outside, corner k to corner k + 1: the direction is
        // inside where it is on the left of (or on) each plane through the centre.
        if (across <= margin && column > 0 &&
            getSide(at(row, column), at(row + 1, column), d) < 0) {
            --column, across += 1;
        } else if (down >= 1 - margin && row < cells - 1 &&
                   getSide(at(row + 1, column), at(row + 1, column + 1), d) < 0) {
            ++row, down -= 1;
        } else if (across >= 1 - margin && column < cells - 1 &&
                   getSide(at(row + 1, column + 1), at(row, column + 1), d) < 0) {
            ++column, across -= 1;
        } else if (down <= margin && row > 0 &&
                   getSide(at(row, column + 1), at(row, column), d) < 0) {
            --row, down += 1;
        } else {
            break;
        }
    }
    cell = {face, level, std::uint32_t(row), std::uint32_t(column)};
    return true;
}

}  // namespace cubesphere
