// The spherical measures of a grid's cells (arcs, corner angles, areas) and the plain cube grid.
#include "CellQuality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Point {
    double v[3];
};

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
    return std::atan2(length(cross(a, b)), dot(a, b));
}

// Angle at p between the great-circle arcs towards a and b: the angle between their tangents.
double getCornerAngle(const Point& p, const Point& a, const Point& b) {
    Point ta, tb;
    const double pa = dot(p, a), pb = dot(p, b);
    for (int k = 0; k < 3; ++k) {
        ta.v[k] = a.v[k] - pa * p.v[k];
        tb.v[k] = b.v[k] - pb * p.v[k];
    }
    return std::atan2(length(cross(ta, tb)), dot(ta, tb)) * 180.0 / pi;
}

}  // namespace

double getSphericalTriangleArea(const double* a, const double* b, const double* c) {
    // Van Oosterom and Strackee: tan(E / 2) = |a . (b x c)| / (1 + a.b + b.c + c.a).
    const Point pa{{a[0], a[1], a[2]}}, pb{{b[0], b[1], b[2]}}, pc{{c[0], c[1], c[2]}};
    const double triple = std::fabs(dot(pa, cross(pb, pc)));
    const double denominator = 1.0 + dot(pa, pb) + dot(pb, pc) + dot(pc, pa);
    return 2.0 * std::atan2(triple, denominator);
}

CellQuality measureCellQuality(const std::vector<float>& grid, unsigned int pointsPerRow,
                               double radius) {
    CellQuality quality;
    const std::size_t n = pointsPerRow;
    if (n < 2 || grid.size() != 3 * n * n) {
        return quality;
    }
    // The single-precision grid is measured in double precision, each point made unit length
    // again so that float rounding does not show up as area.
    std::vector<Point> points(n * n);
    for (std::size_t m = 0; m < n * n; ++m) {
        Point p{{grid[3 * m], grid[3 * m + 1], grid[3 * m + 2]}};
        const double inverse = 1.0 / length(p);
        for (double& component : p.v) {
            component *= inverse;
        }
        points[m] = p;
    }
    const auto at = [&](std::size_t i, std::size_t j) -> const Point& { return points[i * n + j]; };

    double largestArea = 0, smallestArea = std::numeric_limits<double>::infinity();
    double worstDeviation = 0, totalArea = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        for (std::size_t j = 0; j + 1 < n; ++j) {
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
            totalArea += area;
            const double corners[4] = {getCornerAngle(upperLeft, upperRight, lowerLeft),
                                       getCornerAngle(upperRight, lowerRight, upperLeft),
                                       getCornerAngle(lowerRight, lowerLeft, upperRight),
                                       getCornerAngle(lowerLeft, upperLeft, lowerRight)};
            for (double corner : corners) {
                worstDeviation = std::max(worstDeviation, std::fabs(corner - 90.0));
            }
        }
    }
    // Every grid segment once: along the rows, then along the columns.
    double longestEdge = 0, shortestEdge = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j + 1 < n; ++j) {
            for (double edge :
                 {getArcAngle(at(i, j), at(i, j + 1)), getArcAngle(at(j, i), at(j + 1, i))}) {
                longestEdge = std::max(longestEdge, edge);
                shortestEdge = std::min(shortestEdge, edge);
            }
        }
    }
    const double area = radius * radius;
    quality.largestArea = largestArea * area;
    quality.smallestArea = smallestArea * area;
    quality.areaRatio = largestArea / smallestArea;
    quality.longestEdge = longestEdge * radius;
    quality.shortestEdge = shortestEdge * radius;
    quality.edgeRatio = longestEdge / shortestEdge;
    quality.worstAngleDeviation = worstDeviation;
    quality.totalArea = totalArea * area;
    return quality;
}

std::vector<float> getNormalizedCubeGrid(unsigned int pointsPerRow) {
    std::vector<float> grid;
    if (pointsPerRow == 0) {
        return grid;
    }
    grid.reserve(3 * std::size_t(pointsPerRow) * pointsPerRow);
    // One point per row is the face centre, as in the mesh's own grid.
    const double step = pointsPerRow > 1 ? 2.0 / (pointsPerRow - 1) : 0.0;
    const double start = pointsPerRow > 1 ? 1.0 : 0.0;
    for (unsigned int i = 0; i < pointsPerRow; ++i) {
        const double y = start - i * step;
        for (unsigned int j = 0; j < pointsPerRow; ++j) {
            const double z = start - j * step;
            const double inverse = 1.0 / std::sqrt(1.0 + y * y + z * z);
            grid.push_back(float(inverse));
            grid.push_back(float(y * inverse));
            grid.push_back(float(z * inverse));
        }
    }
    return grid;
}
