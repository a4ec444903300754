#include <cubesphere/Grid.h>

#include "CubeFaces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double sqrt2 = 1.41421356237309504880;

struct GridName {
    Grid grid;
    const char* name;
};

constexpr GridName gridNames[] = {
    {Grid::normalized, "normalized"}, {Grid::equalAngle, "equal-angle"},
    {Grid::quadratic, "quadratic"},   {Grid::spherified, "spherified"},
    {Grid::equalArea, "equal-area"},
};

UnitVector normalize(double x, double y, double z) {
    const double inverse = 1.0 / std::sqrt(x * x + y * y + z * z);
    return {x * inverse, y * inverse, z * inverse};
}

// Rosca, D. and Plonka, G., "Uniform spherical grids via equal area projection from the cube to
// the sphere", J. Comput. Appl. Math. 236 (2011) 1033-1041. The face, a square of the sphere's
// sixth of the area (side 2 sqrt(pi / 6) on the unit sphere, here scaled to side 2), is mapped
// area for area onto the curved square that the Lambert azimuthal equal-area projection centred
// on the face makes of the spherical face; the inverse Lambert projection then puts it on the
// sphere. In the part |b| <= a of the square the map keeps rays from the centre: the ray b / a = q
// goes to the polar angle w with tan w = sqrt(2) sin(pi q / 12) / (sqrt(2) cos(pi q / 12) - 1),
// which makes the sector below it the right share of the face's area, and a point's distance from
// the centre grows linearly along the ray up to the curved border.
UnitVector mapEqualArea(double a, double b) {
    if (a == 0) {
        return {1, 0, 0};
    }
    const double angle = pi / 12 * (b / a);
    const double k = std::pow(2.0, 0.25) * a / std::sqrt(sqrt2 - std::cos(angle));
    const double planeX = k * (sqrt2 * std::cos(angle) - 1);
    const double planeY = k * sqrt2 * std::sin(angle);
    // Inverse Lambert projection about (1, 0, 0): distance r from the centre in the plane is the
    // polar angle p on the sphere with r = 2 sin(p / 2).
    const double r2 = planeX * planeX + planeY * planeY;
    const double scale = std::sqrt(1 - r2 / 4);
    return {1 - r2 / 2, planeX * scale, planeY * scale};
}

double quadratic(double u) {
    return u * (2 + u) / 3;
}

// The point for 1 >= a >= b >= 0 on the cube face (1, a, b) of the grid's own parameters: one
// eighth of the face, the rest follows by symmetry. The larger coordinate comes second.
UnitVector mapOctant(Grid grid, double a, double b) {
    switch (grid) {
        case Grid::normalized:
            return normalize(1, a, b);
        case Grid::equalAngle:
            return normalize(1, std::tan(pi / 4 * a), std::tan(pi / 4 * b));
        case Grid::quadratic:
            return normalize(1, quadratic(a), quadratic(b));
        case Grid::spherified:
            // The cube point (1, a, b) with each axis scaled as the header says; the result has
            // length 1 by construction.
            return {std::sqrt(1 - a * a / 2 - b * b / 2 + a * a * b * b / 3),
                    a * std::sqrt(0.5 - b * b / 6), b * std::sqrt(0.5 - a * a / 6)};
        case Grid::equalArea:
            return mapEqualArea(a, b);
    }
    return {1, 0, 0};
}

}  // namespace

UnitVector toFace(int face, const UnitVector& p) {
    const double v[3] = {p.x, p.y, p.z};
    double out[3];
    mapToFace(faceMaps[face], v, out);
    return {out[0], out[1], out[2]};
}

UnitVector fromFace(int face, const UnitVector& d) {
    const double v[3] = {d.x, d.y, d.z};
    double out[3];
    mapFromFace(faceMaps[face], v, out);
    return {out[0], out[1], out[2]};
}

const char* getGridName(Grid grid) {
    for (const GridName& entry : gridNames) {
        if (entry.grid == grid) {
            return entry.name;
        }
    }
    return "";
}

bool findGrid(const std::string& name, Grid& grid) {
    for (const GridName& entry : gridNames) {
        if (name == entry.name) {
            grid = entry.grid;
            return true;
        }
    }
    return false;
}

UnitVector mapFacePoint(Grid grid, double s, double t) {
    // On the +X face the cube point (1, u, v) of the normalised grid has u = -t, v = -s.
    const double u = -std::clamp(t, -1.0, 1.0), v = -std::clamp(s, -1.0, 1.0);
    const double a = std::max(std::fabs(u), std::fabs(v)), b = std::min(std::fabs(u), std::fabs(v));
    UnitVector p = mapOctant(grid, a, b);
    // The border is the plane x = y (or x = z) of a cube edge: equal there in exact arithmetic, and
    // made equal in bits so that the neighbouring face, which swaps the two, gives the same point.
    if (a == 1) {
        p.y = p.x;
    }
    if (b == 1) {
        p.z = p.x;
    }
    // Likewise on the diagonals, where swapping s and t must give the same point.
    if (a == b) {
        p.z = p.y;
    }
    const bool uLarger = std::fabs(u) >= std::fabs(v);
    const double y = uLarger ? p.y : p.z, z = uLarger ? p.z : p.y;
    return {p.x, u < 0 ? -y : y, v < 0 ? -z : z};
}

UnitVector getGridPoint(Grid grid, unsigned int pointsPerRow, unsigned int row,
                        unsigned int column) {
    const double d = pointsPerRow > 1 ? pointsPerRow - 1 : 1;
    const double offset = pointsPerRow > 1 ? d : 0;
    return mapFacePoint(grid, (2.0 * column - offset) / d, (2.0 * row - offset) / d);
}

std::vector<double> getFaceGrid(Grid grid, unsigned int pointsPerRow) {
    std::vector<double> points;
    points.reserve(3 * std::size_t(pointsPerRow) * pointsPerRow);
    for (unsigned int i = 0; i < pointsPerRow; ++i) {
        for (unsigned int j = 0; j < pointsPerRow; ++j) {
            const UnitVector p = getGridPoint(grid, pointsPerRow, i, j);
            points.insert(points.end(), {p.x, p.y, p.z});
        }
    }
    return points;
}
