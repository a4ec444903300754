#include <cubesphere/Grid.h>

#include "CubeFaces.h"
#include "FaceGrid.h"
#include "InverseWarpTable.h"

#include <cubesphere/Cubesphere.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace cubesphere {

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
    {Grid::equalArea, "equal-area"},  {Grid::smoothEqualArea, "smooth-equal-area"},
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

// The inverse for the cube point (1, u, v), 1 >= u >= v >= 0: the Lambert projection of its
// sphere point, then the ray and the distance along it. The ray's polar angle w and the parameter
// angle = pi / 12 * b / a satisfy sqrt(2) sin(angle) - tan(w) (sqrt(2) cos(angle) - 1) = 0,
// whose root is angle = w - asin(sin(w) / sqrt(2)), with tan(w) = v / u; its sine and cosine
// follow from u, v and g = sqrt(2 u^2 + v^2) without a trigonometric function, so one atan2 gives
// it. The Lambert distance r, with r^2 = 2 (1 - x) = 2 (u^2 + v^2) / (l (l + 1)) for the
// point's x = 1 / l, l = sqrt(1 + u^2 + v^2), then gives a = k sqrt(3 - 2 sqrt(2) cos(angle)).
void unmapEqualArea(double u, double v, double& a, double& b) {
    const double square = u * u + v * v;
    if (square == 0) {
        a = b = 0;
        return;
    }
    const double length = std::sqrt(1 + square);
    const double r = std::sqrt(2 * square / (length * (length + 1)));
    const double g = std::sqrt(2 * u * u + v * v);
    // sqrt(2) square sin(angle) = v (g - u) = v square / (g + u), sqrt(2) square cos(angle) =
    // u g + v^2.
    const double along = u * g + v * v;
    const double angle = std::atan2(v * square / (g + u), along);
    const double cosine = along / (sqrt2 * square);
    a = r * std::sqrt((sqrt2 - cosine) / (sqrt2 * (3 - 2 * sqrt2 * cosine)));
    b = a * angle * 12 / pi;
}

// The spherified grid's inverse from the squares of its formula: with A = a^2, B = b^2,
// y^2 = A / 2 - A B / 6 and z^2 = B / 2 - A B / 6, so A - B = 2 (y^2 - z^2) and B is the smaller
// root of B^2 + (2 (y^2 - z^2) - 3) B + 6 z^2 = 0, written without the cancellation near B = 0.
void unmapSpherified(const UnitVector& p, double& a, double& b) {
    const double y2 = p.y * p.y, z2 = p.z * p.z;
    const double half = 3 - 2 * (y2 - z2);
    const double squareB = 12 * z2 / (half + std::sqrt(std::max(0.0, half * half - 24 * z2)));
    a = std::sqrt(squareB + 2 * (y2 - z2));
    b = std::sqrt(squareB);
}

double quadratic(double u) {
    return u * (2 + u) / 3;
}

// The smooth equal-area grid: the equal-angle map after the face warp
//   W(a, b) = a (1 + (1 - a^2) Q(a^2, b^2)),
// the coordinate along a becoming W(a, b) and the one along b W(b, a). W is odd in a, even in b
// and swapped with the coordinates, so the square's symmetries stay; W(1, b) = 1 keeps the border
// on the cube edges; a polynomial is smooth. Q is the fit of least mean corner deviation from
// 90 degrees among those of degree 5 whose cells differ in area by at most 0.1 percent (in the
// limit of small cells), without a corner beyond the 30 degrees of the cube corners.
// Written by docs/scripts/fit_smooth_equal_area.py (degree 5, area ratio at most 1.001); regenerate
// with /usr/bin/python3 docs/scripts/fit_smooth_equal_area.py. The coefficient of A^i B^j, row i
// holding j = 0 to 5 - i.
constexpr int warpDegree = 5;
constexpr double warpCoefficients[] = {
    // A^0
    -0.07844465481468427,
    0.20093538752215065,
    -1.2362920243515072,
    2.7344623144256133,
    -2.350941127268676,
    0.8043824096368791,
    // A^1
    -0.07017881608429773,
    0.2088956298647303,
    -0.38499412605685995,
    0.5749094582915407,
    -0.13025387722225604,
    // A^2
    0.20448578404142048,
    -0.5741894949670013,
    -0.4160785803374249,
    0.11616123919526072,
    // A^3
    -0.18654326909866192,
    0.7925966104861079,
    0.05343947703357283,
    // A^4
    0.07039057505184615,
    -0.3594118066086211,
    // A^5
    0.0017583027929940875,
};

constexpr int getWarpRow(int i) {
    return i * (warpDegree + 1) - i * (i - 1) / 2;
}

// a (1 + (1 - a^2) P(a^2, b^2)) for the coefficients of P, warpDegree and laid out as above.
double getPolynomialWarp(const double* coefficients, double a, double b) {
    const double squareA = a * a, squareB = b * b;
    double q = 0;
    for (int i = warpDegree; i >= 0; --i) {
        const double* row = coefficients + getWarpRow(i);
        double r = 0;
        for (int j = warpDegree - i; j >= 0; --j) {
            r = r * squareB + row[j];
        }
        q = q * squareA + r;
    }
    return a * (1 + (1 - squareA) * q);
}

double getWarp(double a, double b) {
    return getPolynomialWarp(warpCoefficients, a, b);
}

// W(a, b) and its derivatives along a and b, for the inverse.
struct Warp {
    double w, alongA, alongB;
};

// W(a, b) and W(b, a) with their slopes at once, from the powers of A and B rather than by
// Horner's rule: the terms are independent of one another, where Horner's rule waits for each
// multiply and add in turn, and this runs at every step of the way back.
void getWarpsAndSlopes(double a, double b, Warp& first, Warp& second) {
    const double squareA = a * a, squareB = b * b;
    double powerA[warpDegree + 1], powerB[warpDegree + 1];
    powerA[0] = powerB[0] = 1;
    for (int k = 1; k <= warpDegree; ++k) {
        powerA[k] = powerA[k - 1] * squareA, powerB[k] = powerB[k - 1] * squareB;
    }
    // Q and its derivatives by its first and second argument, at (A, B) and at (B, A).
    double q = 0, qA = 0, qB = 0, p = 0, pA = 0, pB = 0;
    // Unrolled in full: the compilers leave a triangle of constant bounds rolled, and the
    // loop's own counting then costs about 9 of the 150 ns that findCell takes at level 30
    // (bench/CellBench.cpp).
#pragma GCC unroll 8
    for (int i = 0; i <= warpDegree; ++i) {
        const double* row = warpCoefficients + getWarpRow(i);
        double r = 0, rB = 0, t = 0, tB = 0;
#pragma GCC unroll 8
        for (int j = 0; j <= warpDegree - i; ++j) {
            r += row[j] * powerB[j];
            t += row[j] * powerA[j];
            if (j > 0) {
                rB += j * row[j] * powerB[j - 1];
                tB += j * row[j] * powerA[j - 1];
            }
        }
        q += r * powerA[i];
        p += t * powerB[i];
        qB += rB * powerA[i];
        pB += tB * powerB[i];
        if (i > 0) {
            qA += i * r * powerA[i - 1];
            pA += i * t * powerB[i - 1];
        }
    }
    first = {a * (1 + (1 - squareA) * q),
             1 + (1 - 3 * squareA) * q + 2 * squareA * (1 - squareA) * qA,
             a * (1 - squareA) * 2 * b * qB};
    second = {b * (1 + (1 - squareB) * p),
              1 + (1 - 3 * squareB) * p + 2 * squareB * (1 - squareB) * pA,
              b * (1 - squareB) * 2 * a * pB};
}

// The start of the way back for the cube point (1, u, v), 1 >= u >= v >= 0: the fitted inverse of
// the whole map, within inverseWarpError of (a, b) (InverseWarpTable.h), straight from u and v so
// that a start good enough for the caller needs no arc tangent.
void startUnwarp(double u, double v, double& a, double& b) {
    const int column = std::min(int(u * inverseWarpPatches), inverseWarpPatches - 1);
    const int row = std::min(int(v * inverseWarpPatches), column);
    const InverseWarpPatch& patch = inverseWarpTable[column * (column + 1) / 2 + row];
    // Exact: the patch count is a power of two.
    const double x = u * inverseWarpPatches - column, y = v * inverseWarpPatches - row;
    const double *ca = patch.a, *cb = patch.b;
    a = b = 0;
    // Unrolled in full, as in getWarpsAndSlopes.
#pragma GCC unroll 8
    for (int p = inverseWarpDegree; p >= 0; --p) {
        double ra = 0, rb = 0;
#pragma GCC unroll 8
        for (int q = inverseWarpDegree - p; q >= 0; --q) {
            ra = ra * y + *ca++;
            rb = rb * y + *cb++;
        }
        a = a * x + ra, b = b * x + rb;
    }
}

// The inverse for the cube point (1, u, v), 1 >= u >= v >= 0: Newton's method on
// W(a, b) = 4 / pi atan(u), W(b, a) = 4 / pi atan(v) from the fitted start, whose error the
// first step squares; a second reaches double precision.
// With a tolerance it stops as soon as the error bound, inverseWarpError for the start and
// newtonErrorFactor times the last step's square after a step, is below it, and gives that bound
// (0 for double precision).
constexpr double newtonErrorFactor = 4;

double unwarp(double u, double v, double tolerance, double& a, double& b) {
    startUnwarp(u, v, a, b);
    if (inverseWarpError < tolerance) {
        return inverseWarpError;
    }
    const double wa = std::atan(u) * 4 / pi, wb = std::atan(v) * 4 / pi;
    for (int step = 0; step < 16; ++step) {
        Warp first, second;
        getWarpsAndSlopes(a, b, first, second);
        // The Jacobian of (W(a, b), W(b, a)) by (a, b).
        const double j11 = first.alongA, j12 = first.alongB;
        const double j21 = second.alongB, j22 = second.alongA;
        const double r1 = first.w - wa, r2 = second.w - wb;
        const double determinant = j11 * j22 - j12 * j21;
        const double da = (r1 * j22 - r2 * j12) / determinant;
        const double db = (r2 * j11 - r1 * j21) / determinant;
        a = std::clamp(a - da, 0.0, 1.0);
        b = std::clamp(b - db, 0.0, 1.0);
        // The error left after a step is of the order of the step's square.
        const double size = std::fabs(da) + std::fabs(db);
        if (size < 1e-10) {
            break;
        }
        if (newtonErrorFactor * size * size < tolerance) {
            return newtonErrorFactor * size * size;
        }
    }
    return 0;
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
        case Grid::smoothEqualArea:
            return normalize(1, std::tan(pi / 4 * getWarp(a, b)), std::tan(pi / 4 * getWarp(b, a)));
    }
    return {1, 0, 0};
}

// The inverse of mapOctant for the cube point (1, u, v), 1 >= u >= v >= 0, to within tolerance
// (the smooth equal-area grid's iteration; the others are exact as far as rounding goes): the
// error bound reached.
double unmapOctant(Grid grid, double u, double v, double tolerance, double& a, double& b) {
    switch (grid) {
        case Grid::normalized:
            a = u, b = v;
            return 0;
        case Grid::equalAngle:
            a = std::atan(u) * 4 / pi, b = std::atan(v) * 4 / pi;
            return 0;
        case Grid::quadratic:
            // The root of a^2 + 2 a - 3 u = 0 in [0, 1], without the cancellation near 0.
            a = 3 * u / (1 + std::sqrt(1 + 3 * u)), b = 3 * v / (1 + std::sqrt(1 + 3 * v));
            return 0;
        case Grid::spherified:
            unmapSpherified(normalize(1, u, v), a, b);
            return 0;
        case Grid::equalArea:
            unmapEqualArea(u, v, a, b);
            return 0;
        case Grid::smoothEqualArea:
            return unwarp(u, v, tolerance, a, b);
    }
    a = b = 0;
    return 0;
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

UnitVector getScaledDirection(const UnitVector& d) {
    const double largest = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    // Between these every ratio and triple product of the components is a normal number already.
    if (largest >= 0x1p-300 && largest <= 0x1p300) {
        return d;
    }
    int exponent = 0;
    std::frexp(largest, &exponent);
    return {std::ldexp(d.x, -exponent), std::ldexp(d.y, -exponent), std::ldexp(d.z, -exponent)};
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
    // std::clamp, std::max and std::min would pass a NaN in one coordinate on as a number.
    if (std::isnan(s) || std::isnan(t)) {
        const double nan = std::nan("");
        return {nan, nan, nan};
    }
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

FaceCoordinates unmapFacePoint(Grid grid, const UnitVector& p) {
    double error = 0;
    return unmapFacePointWithin(grid, p, 0, error);
}

FaceCoordinates unmapFacePointWithin(Grid grid, const UnitVector& p, double tolerance,
                                     double& error) {
    error = 0;
    if (!(p.x > 0)) {
        return {0, 0};
    }
    // The cube point (1, u, v) on the ray through p, in the octant of mapOctant.
    const double u = std::min(std::fabs(p.y) / p.x, 1.0), v = std::min(std::fabs(p.z) / p.x, 1.0);
    const bool uLarger = u >= v;
    double a, b;
    error = unmapOctant(grid, uLarger ? u : v, uLarger ? v : u, tolerance, a, b);
    // Rounding may carry a border point a little beyond it.
    a = std::clamp(a, 0.0, 1.0), b = std::clamp(b, 0.0, 1.0);
    const double alongY = uLarger ? a : b, alongZ = uLarger ? b : a;
    // y grows with -t and z with -s; + 0.0 makes a zero a plain zero.
    return {(p.z > 0 ? -alongZ : alongZ) + 0.0, (p.y > 0 ? -alongY : alongY) + 0.0};
}

UnitVector mapFacePoint(Grid grid, const FacePoint& point) {
    const UnitVector p = mapFacePoint(grid, point.s, point.t);
    return point.face >= 0 && point.face < 6 ? toFace(point.face, p) : p;
}

bool findFacePoint(Grid grid, const UnitVector& direction, FacePoint& point) {
    int face = 0;
    UnitVector onFace;
    if (!findFaceDirection(direction, face, onFace)) {
        return false;
    }
    const FaceCoordinates c = unmapFacePoint(grid, onFace);
    point = {face, c.s, c.t};
    return true;
}

}  // namespace cubesphere
