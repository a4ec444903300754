// The spherical measures of a grid's cells: arcs, corner angles, areas.
#include "CellQualityReport.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <cubesphere/Cubesphere.h>

#include "FaceGrid.h"

namespace cubesphere {

namespace {

constexpr double pi = 3.14159265358979323846;
// Starting value of the running minima, so the first cell measured replaces it.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Holds its coordinates as an array so that v can be passed straight to getSphericalTriangleArea,
// which takes plain double pointers.
struct Point {
    double v[3];
};

// Swapping a and b only flips the sign of the result, and the callers here take its length or an
// absolute value, so argument order does not affect any figure.
Point cross(const Point& a, const Point& b) {
    return {{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
             a.v[0] * b.v[1] - a.v[1] * b.v[0]}};
}

double dot(const Point& a, const Point& b) {
    return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
}

double length(const Point& a) {
    return std::sqrt(dot(a, a));
}

// atan2 of sine and cosine stays accurate for the small angles of fine grids, where acos of a dot
// product near 1 loses half the digits.
double getArcAngle(const Point& a, const Point& b) {
    // The sine term is a length and so never negative, which keeps the angle within 0 to pi;
    // coinciding points give 0.
    return std::atan2(length(cross(a, b)), dot(a, b));
}

// Angle at p between the great-circle arcs towards a and b: the angle between their tangents.
double getCornerAngle(const Point& p, const Point& a, const Point& b) {
    Point ta, tb;
    // The components of a and b along p. Subtracting them leaves the parts perpendicular to p,
    // which are the tangents; this holds only for a unit p. With p = (1, 0, 0) and a = (0.8, 0.6,
    // 0), pa is 0.8 and ta is (0, 0.6, 0).
    const double pa = dot(p, a), pb = dot(p, b);
    for (int k = 0; k < 3; ++k) {
        ta.v[k] = a.v[k] - pa * p.v[k];
        tb.v[k] = b.v[k] - pb * p.v[k];
    }
    // The tangents need no normalizing: both arguments carry the same factor, the product of their
    // lengths, and atan2 depends only on the ratio and the signs.
    return std::atan2(length(cross(ta, tb)), dot(ta, tb)) * 180.0 / pi;
}

}  // namespace

double getSphericalTriangleArea(const double* a, const double* b, const double* c) {
    // Van Oosterom and Strackee: tan(E / 2) = |a . (b x c)| / (1 + a.b + b.c + c.a).
    const Point pa{{a[0], a[1], a[2]}}, pb{{b[0], b[1], b[2]}}, pc{{c[0], c[1], c[2]}};
    // The absolute value makes the area positive whichever way round the corners are given.
    const double triple = std::fabs(dot(pa, cross(pb, pc)));
    const double denominator = 1.0 + dot(pa, pb) + dot(pb, pc) + dot(pc, pa);
    // atan2 also copes with a zero or negative denominator, which large triangles have. For the
    // three axis vectors triple and denominator are both 1, giving 2 * pi / 4 = pi / 2, an eighth
    // of the sphere's 4 pi.
    return 2.0 * std::atan2(triple, denominator);
}

// Measures everything on the unit sphere in one pass over the cells, with a second pass over the
// stored areas for their spread, and applies the radius only at the end.
CellQuality measureCellQuality(Grid grid, int level, double radius) {
    CellQuality quality;
    // Written as !(radius > 0) rather than radius <= 0 so that a NaN radius is turned away too.
    if (level < 0 || level > Cubesphere::maxSubdivision || !(radius > 0)) {
        return quality;
    }
    // One quarter of the face, rows and columns 0 to h of the full face's 0 to cells; each of its
    // cells stands for four. Level 0 has one cell, which is the whole face.
    const long long cells = 1LL << level;
    // At level 3, cells is 8 and h is 4, so 16 of the face's 64 cells are measured. Level 0 cannot
    // be halved and takes its single cell with weight 1.
    const long long h = cells == 1 ? 1 : cells / 2;
    const double weight = cells == 1 ? 1.0 : 4.0;
    const std::size_t side = std::size_t(h) + 1;
    std::vector<Point> points(side * side);
    for (std::size_t i = 0; i < side; ++i) {
        for (std::size_t j = 0; j < side; ++j) {
            // The same exact face coordinates as getFaceGrid.
            const UnitVector p =
                mapFacePoint(grid, (2.0 * double(j) - double(cells)) / double(cells),
                             (2.0 * double(i) - double(cells)) / double(cells));
            points[i * side + j] = {{p.x, p.y, p.z}};
        }
    }
    const auto at = [&](std::size_t i, std::size_t j) -> const Point& {
        return points[i * side + j];
    };
    // Beyond level 0 the indices stop at h, half of cells, so only point (0, 0) qualifies. At
    // level 0 all four points do, which leaves cornerCount at 0.
    const auto isCubeCorner = [&](std::size_t i, std::size_t j) {
        return (i == 0 || (long long)i == cells) && (j == 0 || (long long)j == cells);
    };

    // Kept because the deviation from the mean can only be summed once the mean is known.
    std::vector<double> areas;
    areas.reserve(std::size_t(h * h));
    double largestArea = 0, smallestArea = infinity, areaSum = 0;
    double longestEdge = 0, shortestEdge = infinity;
    double longestDiagonal = 0, shortestDiagonal = infinity;
    double worstDeviation = 0, deviationSum = 0;
    long long cornerCount = 0;
    const auto addEdge = [&](const Point& a, const Point& b) {
        const double edge = getArcAngle(a, b);
        longestEdge = std::max(longestEdge, edge);
        shortestEdge = std::min(shortestEdge, edge);
    };
    for (std::size_t i = 0; i < side - 1; ++i) {
        for (std::size_t j = 0; j < side - 1; ++j) {
            const Point& upperLeft = at(i, j);
            const Point& upperRight = at(i, j + 1);
            const Point& lowerLeft = at(i + 1, j);
            const Point& lowerRight = at(i + 1, j + 1);
            // Split along the mesh's own diagonal; a convex spherical quadrilateral has the same
            // area split either way.
            const double area = getSphericalTriangleArea(upperLeft.v, lowerLeft.v, upperRight.v) +
                                getSphericalTriangleArea(upperRight.v, lowerLeft.v, lowerRight.v);
            largestArea = std::max(largestArea, area);
            smallestArea = std::min(smallestArea, area);
            areaSum += area;
            areas.push_back(area);

            // The top and left edge of every cell; the quarter's last row and column close it.
            addEdge(upperLeft, upperRight);
            addEdge(upperLeft, lowerLeft);
            // Without these closing edges the quarter's far sides would be missed. Edges feed only
            // a maximum and a minimum, so they need no weight.
            if (i == side - 2) {
                addEdge(lowerLeft, lowerRight);
            }
            if (j == side - 2) {
                addEdge(upperRight, lowerRight);
            }
            for (double diagonal :
                 {getArcAngle(upperLeft, lowerRight), getArcAngle(upperRight, lowerLeft)}) {
                longestDiagonal = std::max(longestDiagonal, diagonal);
                shortestDiagonal = std::min(shortestDiagonal, diagonal);
            }

            // Each angle is taken at one corner towards its two adjacent corners, never towards
            // the diagonally opposite one.
            const struct {
                bool atCubeCorner;
                double angle;
            } corners[4] = {
                {isCubeCorner(i, j), getCornerAngle(upperLeft, upperRight, lowerLeft)},
                {isCubeCorner(i, j + 1), getCornerAngle(upperRight, lowerRight, upperLeft)},
                {isCubeCorner(i + 1, j + 1), getCornerAngle(lowerRight, lowerLeft, upperRight)},
                {isCubeCorner(i + 1, j), getCornerAngle(lowerLeft, upperLeft, lowerRight)},
            };
            for (const auto& corner : corners) {
                // A cube corner's 120 degrees would count as a deviation of 30 and keep the worst
                // figure from ever falling below that, however even the rest of the grid.
                if (!corner.atCubeCorner) {
                    const double deviation = std::fabs(corner.angle - 90.0);
                    worstDeviation = std::max(worstDeviation, deviation);
                    deviationSum += deviation;
                    // Counts corners per cell, so a grid point shared by four cells counts once
                    // for each. At level 1 the one measured cell adds 3.
                    ++cornerCount;
                }
            }
        }
    }
    // h is at least 1, so there is at least one area to divide by.
    const double meanArea = areaSum / double(areas.size());
    double squares = 0;
    for (double area : areas) {
        squares += (area - meanArea) * (area - meanArea);
    }

    // Areas grow with the square of the radius and lengths with the radius itself; ratios, spread
    // and angles do not depend on it.
    const double square = radius * radius;
    quality.largestArea = largestArea * square;
    quality.smallestArea = smallestArea * square;
    quality.areaRatio = largestArea / smallestArea;
    quality.meanArea = meanArea * square;
    quality.areaSpread = std::sqrt(squares / double(areas.size())) / meanArea;
    quality.longestEdge = longestEdge * radius;
    quality.shortestEdge = shortestEdge * radius;
    quality.edgeRatio = longestEdge / shortestEdge;
    quality.longestDiagonal = longestDiagonal * radius;
    quality.shortestDiagonal = shortestDiagonal * radius;
    quality.diagonalRatio = longestDiagonal / shortestDiagonal;
    quality.worstAngleDeviation = worstDeviation;
    quality.meanAngleDeviation = cornerCount > 0 ? deviationSum / double(cornerCount) : 0.0;
    // The cast applies to weight alone, so the product is whole-number arithmetic: 4 * 3 = 12 at
    // level 1, which is 16 cell corners less the 4 cube corners.
    quality.cornerCount = (long long)weight * cornerCount;
    // The total of one face, not of the sphere: about 2.094 for radius 1, a sixth of 4 pi.
    quality.totalArea = weight * areaSum * square;
    return quality;
}

namespace {

// printf into a string: the figures' lines are short, so one fixed buffer is enough.
template <typename... Values>
void append(std::string& text, const char* format, Values... values) {
    char line[256];
    const int length = std::snprintf(line, sizeof(line), format, values...);
    if (length > 0) {
        // snprintf returns the length the full text would have had, so a longer line is cut to the
        // 255 characters the buffer holds. A negative result, an error, adds nothing.
        text.append(line, std::min(std::size_t(length), sizeof(line) - 1));
    }
}

}  // namespace

std::string formatCellQuality(Grid grid, int level, double radius) {
    const CellQuality q = measureCellQuality(grid, level, radius);
    std::string text;
    // The ratio and not an area: on a small enough sphere the areas are zeros too.
    if (q.areaRatio == 0) {
        return text;
    }
    // Shifted only after the check above, since a negative level, for which the shift is
    // undefined, has already returned.
    const int cells = 1 << level;
    append(text, "Cell quality: subdivision %d, %s grid, %d x %d cells per cube face, radius %g\n",
           level, getGridName(grid), cells, cells, radius);
    append(text, "  cell area (spherical):      largest %.6g, smallest %.6g, ratio %.4f\n",
           q.largestArea, q.smallestArea, q.areaRatio);
    append(text, "  cell area spread:           mean %.6g, standard deviation / mean %.4f\n",
           q.meanArea, q.areaSpread);
    append(text, "  edge length (great-circle): longest %.6g, shortest %.6g, ratio %.4f\n",
           q.longestEdge, q.shortestEdge, q.edgeRatio);
    append(text, "  diagonal (great-circle):    longest %.6g, shortest %.6g, ratio %.4f\n",
           q.longestDiagonal, q.shortestDiagonal, q.diagonalRatio);
    if (q.cornerCount > 0) {
        // Every grid has 120 degrees at the cube corners, where three faces meet.
        append(text,
               "  corner angle:               worst %.4f, mean %.4f degrees from 90 (the cube "
               "corners left out)\n",
               q.worstAngleDeviation, q.meanAngleDeviation);
    } else {
        text += "  corner angle:               no corner but the cube corners (120 degrees)\n";
    }
    return text;
}

std::string formatCellQualityTable(int highestLevel, double radius) {
    // Out-of-range levels are clamped here instead of giving an empty text as in
    // formatCellQuality: -3 becomes 0 and yields one row per grid.
    const int highest = std::min(std::max(highestLevel, 0), Cubesphere::maxSubdivision);
    std::string text =
        "| Grid | Level | Area ratio | Area spread | Edge ratio | Diagonal ratio | Worst angle | "
        "Mean angle |\n"
        "|---|---|---|---|---|---|---|---|\n";
    for (Grid grid : allGrids) {
        for (int level = 0; level <= highest; ++level) {
            // The radius does not change the columns shown, but one that is not positive gives
            // rows of zeros with dashes for the angles.
            const CellQuality q = measureCellQuality(grid, level, radius);
            // Leaves the row open; the branch below adds the two angle columns and the line end.
            append(text, "| %s | %d | %.4f | %.4f | %.4f | %.4f | ", getGridName(grid), level,
                   q.areaRatio, q.areaSpread, q.edgeRatio, q.diagonalRatio);
            if (q.cornerCount > 0) {
                append(text, "%.3f | %.3f |\n", q.worstAngleDeviation, q.meanAngleDeviation);
            } else {
                text += "- | - |\n";
            }
        }
    }
    // The leading line break makes a blank line, which ends the Markdown table before the note.
    text +=
        "\nArea spread: standard deviation of the cell areas over their mean. Angles: degrees "
        "from 90,\nworst and mean over every cell corner but the cube corners.\n";
    return text;
}

}  // namespace cubesphere
