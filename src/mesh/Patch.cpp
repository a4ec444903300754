#include <cubesphere/Patch.h>

#include <cmath>

namespace cubesphere {

namespace {

bool isPowerOfTwo(unsigned int n) {
    return n && !(n & (n - 1));
}

int log2Of(unsigned int n) {
    int k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

// Face coordinate of grid line number index at level k: exact, since 2 index / 2^k is a dyadic
// number of at most 31 bits, so every cell and patch that names the line gets the same double.
double getFaceCoordinate(unsigned int index, int level) {
    return std::ldexp(2.0 * index, -level) - 1;
}

// The height comes from the gradient's sum in every caller, with d as mapFacePoint gives it, so
// that buildPatch, which needs the gradient for the normal, and getPatchPoint agree to the bit.
UnitVector getGroundPoint(const PatchShape& shape, const UnitVector& d, double height) {
    double scale = shape.radius * (1 + height);
    // + 0.0 makes a negative zero positive: the faces that share a point on a cube edge may give
    // its zero coordinate either sign, and a file compared by its bytes must see one point.
    return {d.x * scale + 0.0, d.y * scale + 0.0, d.z * scale + 0.0};
}

bool isCellInShape(const PatchShape& shape, const Cell& cell) {
    int level = int(cell.level);
    if (cell.face < 0 || cell.face > 5 || level < 0 || level + log2Of(shape.quads) > 30)
        return false;
    unsigned long long side = 1ull << level;
    return (unsigned long long)cell.row < side && (unsigned long long)cell.column < side;
}

}  // namespace

bool checkPatchShape(const PatchShape& shape, std::string& error) {
    if (!(shape.radius > 0) || !std::isfinite(shape.radius)) {
        error = "the radius must be a positive finite number";
        return false;
    }
    if (!isPowerOfTwo(shape.quads) || shape.quads > maxPatchQuads) {
        error = "a patch's quad count must be a power of two from 1 to " +
                std::to_string(maxPatchQuads);
        return false;
    }
    return true;
}

UnitVector getPatchPoint(const PatchShape& shape, const Cell& cell, unsigned int row,
                         unsigned int column) {
    int level = int(cell.level) + log2Of(shape.quads);
    FacePoint point{int(cell.face),
                    getFaceCoordinate(unsigned(cell.column) * shape.quads + column, level),
                    getFaceCoordinate(unsigned(cell.row) * shape.quads + row, level)};
    UnitVector d = mapFacePoint(shape.grid, point);
    double gradient[3];
    return getGroundPoint(shape, d, getReliefHeight(shape.relief, d, gradient));
}

bool buildPatch(const PatchShape& shape, const Cell& cell, Patch& patch) {
    std::string error;
    if (!checkPatchShape(shape, error) || !isCellInShape(shape, cell))
        return false;
    unsigned int n = shape.quads, row = n + 1;
    int level = int(cell.level) + log2Of(n);
    // The cell's centre is grid line number (2 row + 1) of the next level.
    FacePoint middle{int(cell.face),
                     getFaceCoordinate(2 * unsigned(cell.column) + 1, int(cell.level) + 1),
                     getFaceCoordinate(2 * unsigned(cell.row) + 1, int(cell.level) + 1)};
    UnitVector centreDirection = mapFacePoint(shape.grid, middle);
    double gradient[3];
    UnitVector centre = getGroundPoint(shape, centreDirection,
                                       getReliefHeight(shape.relief, centreDirection, gradient));
    patch.cell = cell;
    patch.centre[0] = centre.x;
    patch.centre[1] = centre.y;
    patch.centre[2] = centre.z;
    patch.offsets.resize(3 * row * row);
    patch.normals.resize(3 * row * row);
    patch.texCoords.resize(2 * row * row);
    double farthest = 0;
    for (unsigned int i = 0; i <= n; ++i) {
        double t = getFaceCoordinate(unsigned(cell.row) * n + i, level);
        for (unsigned int j = 0; j <= n; ++j) {
            double s = getFaceCoordinate(unsigned(cell.column) * n + j, level);
            UnitVector d = mapFacePoint(shape.grid, FacePoint{int(cell.face), s, t});
            double height = getReliefHeight(shape.relief, d, gradient);
            UnitVector p = getGroundPoint(shape, d, height);
            UnitVector normal = getReliefNormal(d, height, gradient);
            double offset[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
            unsigned int v = i * row + j;
            for (int c = 0; c < 3; ++c)
                patch.offsets[3 * v + c] = float(offset[c]);
            patch.normals[3 * v] = float(normal.x);
            patch.normals[3 * v + 1] = float(normal.y);
            patch.normals[3 * v + 2] = float(normal.z);
            patch.texCoords[2 * v] = float(j) / float(n);
            patch.texCoords[2 * v + 1] = float(i) / float(n);
            double distance =
                std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]);
            farthest = distance > farthest ? distance : farthest;
        }
    }
    patch.boundingRadius = farthest;
    return true;
}

PatchIndices makePatchIndices(unsigned int quads) {
    PatchIndices result;
    if (!isPowerOfTwo(quads) || quads < 2 || quads > maxPatchQuads)
        return result;
    unsigned int n = quads, row = n + 1;
    result.quads = n;
    std::vector<unsigned int>& out = result.indices;
    // Triangles are listed counter-clockwise in (s, t) and written in the other order: the
    // face's s and t directions make a left-handed frame seen from outside.
    auto triangle = [&out](unsigned int a, unsigned int b, unsigned int c) {
        out.push_back(a);
        out.push_back(c);
        out.push_back(b);
    };
    auto vertex = [row](unsigned int i, unsigned int j) { return i * row + j; };
    for (unsigned int variant = 0; variant < patchVariantCount; ++variant) {
        result.first[variant] = unsigned(out.size());
        // The inner quads, then a strip along each edge between the border points (outer) and
        // the next line in (inner, its points 1 to N - 1). Each edge is walked with the patch on
        // its left, so one list of triangles serves all four; the corner quads are cut by the
        // diagonal from the patch's corner, half to each edge's strip. Walk w is the cell's
        // edge 3 - w: row 0, column N, row N, column 0.
        for (unsigned int i = 1; i + 2 <= n; ++i)
            for (unsigned int j = 1; j + 2 <= n; ++j) {
                triangle(vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1));
                triangle(vertex(i, j), vertex(i + 1, j + 1), vertex(i + 1, j));
            }
        for (unsigned int edge = 0; edge < 4; ++edge) {
            auto outer = [&](unsigned int k) {
                return edge == 0   ? vertex(0, k)
                       : edge == 1 ? vertex(k, n)
                       : edge == 2 ? vertex(n, n - k)
                                   : vertex(n - k, 0);
            };
            auto inner = [&](unsigned int k) {
                return edge == 0   ? vertex(1, k)
                       : edge == 1 ? vertex(k, n - 1)
                       : edge == 2 ? vertex(n - 1, n - k)
                                   : vertex(n - k, 1);
            };
            if (variant & (1u << (3 - edge))) {
                // A coarser neighbour: the odd outer points are left out, each even pair fans to
                // the inner point between them, and the inner points fan to the even one.
                for (unsigned int k = 0; k < n; k += 2)
                    triangle(outer(k), outer(k + 2), inner(k + 1));
                for (unsigned int k = 2; k < n; k += 2) {
                    triangle(outer(k), inner(k + 1), inner(k));
                    triangle(outer(k), inner(k), inner(k - 1));
                }
            } else {
                triangle(outer(0), outer(1), inner(1));
                for (unsigned int k = 1; k + 1 < n; ++k) {
                    triangle(outer(k), outer(k + 1), inner(k + 1));
                    triangle(outer(k), inner(k + 1), inner(k));
                }
                triangle(outer(n - 1), outer(n), inner(n - 1));
            }
        }
        result.count[variant] = unsigned(out.size()) - result.first[variant];
    }
    return result;
}

}  // namespace cubesphere
