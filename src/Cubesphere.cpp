// The two mesh builds (face 0 from the unit grid, the rest by face maps), face access, summary.
#include "Cubesphere.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iostream>

namespace {

// The same digits in both directions, so that a side length survives the round trip.
constexpr double sqrt3 = 1.7320508075688772;
// The float nearest to pi / 180, the factor the grid's listed values are computed with. The
// matrix module's DEG2RAD (3.141593f / 180) is one step of a float above it, so it is not shared.
constexpr float degreeToRadian = 0.0174532924f;
constexpr float degenerateCrossLength = 0.000001f;

// Faces 1 to 5 are rotations of face 0 (+X): each swaps and negates the coordinates of a face-0
// vector, so triangles stay counter-clockwise from outside, and a mapped value is bit for bit
// the face-0 value or its negation. Face f's vector is (sx v[x], sy v[y], sz v[z]), each sign
// +1 or -1.
struct FaceMap {
    int x, y, z;
    int sx, sy, sz;
};
constexpr FaceMap faceMaps[6] = {
    {0, 1, 2, 1, 1, 1},    // +X: ( x,  y,  z)
    {0, 1, 2, -1, 1, -1},  // -X: (-x,  y, -z)
    {2, 0, 1, -1, 1, -1},  // +Y: (-z,  x, -y)
    {2, 0, 1, -1, -1, 1},  // -Y: (-z, -x,  y)
    {2, 1, 0, -1, 1, 1},   // +Z: (-z,  y,  x)
    {2, 1, 0, 1, 1, -1},   // -Z: ( z,  y, -x)
};

// Negation rather than a product with -1, which would keep the sign of a NaN.
inline float withSign(float v, int sign) {
    return sign < 0 ? -v : v;
}

template <int F>
inline void mapToFace(const float* v, float* o) {
    constexpr FaceMap m = faceMaps[F];
    o[0] = withSign(v[m.x], m.sx), o[1] = withSign(v[m.y], m.sy), o[2] = withSign(v[m.z], m.sz);
}

// Where one face of the smooth build is read from (face 0) and written to (face f, separate
// arrays and interleaved records).
struct FaceBlock {
    const float* position0;
    const float* normal0;
    const float* texCoord0;
    float* position;
    float* normal;
    float* texCoord;
    float* record;
    std::size_t vertexCount;
};

// Writes face F's positions and normals from face 0's, and its interleaved records, each output
// float once.
template <int F>
void writeFaceVertices(const FaceBlock& b) {
    for (std::size_t m = 0; m < b.vertexCount; ++m) {
        float p[3], n[3];
        mapToFace<F>(b.position0 + 3 * m, p);
        mapToFace<F>(b.normal0 + 3 * m, n);
        const float s = b.texCoord0[2 * m], t = b.texCoord0[2 * m + 1];
        float* position = b.position + 3 * m;
        float* normal = b.normal + 3 * m;
        float* record = b.record + 8 * m;
        position[0] = p[0], position[1] = p[1], position[2] = p[2];
        normal[0] = n[0], normal[1] = n[1], normal[2] = n[2];
        record[0] = p[0], record[1] = p[1], record[2] = p[2];
        record[3] = n[0], record[4] = n[1], record[5] = n[2];
        record[6] = s, record[7] = t;
    }
}

// Face 0 already holds its separate arrays and needs only its records.
void writeFaceZeroRecords(const FaceBlock& b) {
    for (std::size_t m = 0; m < b.vertexCount; ++m) {
        float* record = b.record + 8 * m;
        const float* p = b.position0 + 3 * m;
        const float* n = b.normal0 + 3 * m;
        const float* t = b.texCoord0 + 2 * m;
        record[0] = p[0], record[1] = p[1], record[2] = p[2];
        record[3] = n[0], record[4] = n[1], record[5] = n[2];
        record[6] = t[0], record[7] = t[1];
    }
}

void writeFaceVertices(int face, const FaceBlock& b) {
    switch (face) {
        case 1:
            writeFaceVertices<1>(b);
            break;
        case 2:
            writeFaceVertices<2>(b);
            break;
        case 3:
            writeFaceVertices<3>(b);
            break;
        case 4:
            writeFaceVertices<4>(b);
            break;
        case 5:
            writeFaceVertices<5>(b);
            break;
        default:
            break;
    }
}

// The flat build writes four times the vertices of the smooth one, and written one float at a
// time they cost more in store instructions than in memory traffic. So it assembles its output
// in 16-byte vectors (the GCC and Clang vector extension, which each target lowers to its own
// SIMD instructions, or to scalar ones) and writes each with one unaligned store.
typedef float Float4 __attribute__((vector_size(16)));
typedef unsigned int Uint4 __attribute__((vector_size(16)));

inline void store(float* out, Float4 v) {
    std::memcpy(out, &v, sizeof v);
}
inline void store(unsigned int* out, Uint4 v, std::size_t count = 4) {
    std::memcpy(out, &v, count * sizeof(unsigned int));
}

// Joins the lanes of two vectors whose other lanes are +0.0 (no bit set), bit for bit.
inline Float4 join(Float4 a, Float4 b) {
    return (Float4)((Uint4)a | (Uint4)b);
}

// Negates the lanes whose sign bit is set in `signs`, as withSign does one float.
inline Float4 flip(Float4 v, Uint4 signs) {
    return (Float4)((Uint4)v ^ signs);
}

constexpr unsigned int signBit(int sign) {
    return sign < 0 ? 0x80000000u : 0u;
}

// The two segments that each face's lines take from a cell, in both builds, as its corners:
// 0 upper-left, 1 lower-left, 2 upper-right, 3 lower-right. Face 0's left and top edges leave out
// the last row and column of a face, so faces 1, 5 (left, bottom) and 3 (top, right) take other
// edges of the same cell, and each of the 12 cube edges is written by exactly one of its two faces.
constexpr Uint4 lineCorners[6] = {
    {0, 1, 0, 2}, {0, 1, 1, 3}, {0, 1, 0, 2}, {0, 2, 2, 3}, {0, 1, 0, 2}, {0, 1, 1, 3},
};

// What every face of the flat build is made from, face 0 in lanes 0 to 2 and +0.0 in lane 3:
// its grid points scaled to the radius, row by row, and its cell normals, cell by cell; about a
// fiftieth of the output at level 6, so it stays in cache while the six faces are written from it.
// A cell's texture coordinates come from steps (s, 0, s, 0) of its column plus those (0, t, 0, t')
// of its rows: (s, t, s, t') for its left corners, exact since every other lane adds +0.0.
struct FlatSource {
    std::vector<Float4> points;
    std::vector<Float4> cellNormals;
    std::vector<float> along;  // j / (n - 1), the same for rows and columns
    std::vector<Float4> columnSteps;
    int n;

    Float4 rowSteps(int i) const { return Float4{0.0f, along[i], 0.0f, along[i + 1]}; }
};

// The flat build's arrays; face f's part of each starts at f times its per-face share.
struct FlatOut {
    float* position;
    float* normal;
    float* texCoord;
    float* record;
    unsigned int* index;
    unsigned int* line;
    std::size_t faceVertices;
};

// Writes face F from the flat source, not from face 0's output (read back, that is most of the
// build's memory traffic); one face at a time keeps the writes in six sequential streams. Each
// 16-byte group is a shuffle of source vectors with the face's swizzle folded in, with the face's
// signs flipped as they fall into its lanes. The shuffles are the kinds SSE2 does in one
// instruction (any lanes of one vector, or two lanes of each of two); a group that needs more joins
// two of them, lane 3 of a source (o below) giving the zeros.
template <int F>
void writeFlatFace(const FlatSource& source, const FlatOut& out) {
    constexpr FaceMap m = faceMaps[F];
    constexpr int x = m.x, y = m.y, z = m.z, o = 3;
    constexpr unsigned int sx = signBit(m.sx), sy = signBit(m.sy), sz = signBit(m.sz);
    const Uint4 xyzx = {sx, sy, sz, sx};
    const Uint4 yzxy = {sy, sz, sx, sy};
    const Uint4 zxyz = {sz, sx, sy, sz};
    const Uint4 yz00 = {sy, sz, 0, 0};

    const int n = source.n;
    const std::size_t first = F * out.faceVertices;
    float* position = out.position + 3 * first;
    float* normal = out.normal + 3 * first;
    float* texCoord = out.texCoord + 2 * first;
    float* record = out.record + 8 * first;
    unsigned int* index = out.index + F * (out.faceVertices / 4 * 6);
    unsigned int* line = out.line + first;
    const Float4* cellNormal = source.cellNormals.data();
    const Float4* columnSteps = source.columnSteps.data();
    unsigned int k = unsigned(first);
    for (int i = 0; i < n - 1; ++i) {
        const Float4* upper = &source.points[std::size_t(i) * n];
        const Float4* lower = upper + n;
        const Float4 rowSteps = source.rowSteps(i);
        for (int j = 0; j < n - 1; ++j, ++cellNormal) {
            // Corners upper-left, lower-left, upper-right, lower-right, swizzled, signs to come.
            const Float4 p0 = __builtin_shufflevector(upper[j], upper[j], x, y, z, o);
            const Float4 p1 = __builtin_shufflevector(lower[j], lower[j], x, y, z, o);
            const Float4 p2 = __builtin_shufflevector(upper[j + 1], upper[j + 1], x, y, z, o);
            const Float4 p3 = __builtin_shufflevector(lower[j + 1], lower[j + 1], x, y, z, o);
            const Float4 nm = *cellNormal;  // not swizzled: its shuffles below do that
            const Float4 left = columnSteps[j] + rowSteps;  // (s, t) of p0, then of p1
            const Float4 right = columnSteps[j + 1] + rowSteps;

            store(position, flip(join(p0, __builtin_shufflevector(p1, p1, o, o, o, 0)), xyzx));
            store(position + 4, flip(__builtin_shufflevector(p1, p2, 1, 2, 4, 5), yzxy));
            const Float4 p2Last = __builtin_shufflevector(p2, p2, 2, o, o, o);
            store(position + 8,
                  flip(join(p2Last, __builtin_shufflevector(p3, p3, o, 0, 1, 2)), zxyz));
            store(normal, flip(__builtin_shufflevector(nm, nm, x, y, z, x), xyzx));
            store(normal + 4, flip(__builtin_shufflevector(nm, nm, y, z, x, y), yzxy));
            store(normal + 8, flip(__builtin_shufflevector(nm, nm, z, x, y, z), zxyz));
            store(texCoord, left);
            store(texCoord + 4, right);
            // A record is the position and the normal's first lane, then its other two and (s, t).
            const Float4 normalFirst = __builtin_shufflevector(nm, nm, o, o, o, x);
            store(record, flip(join(p0, normalFirst), xyzx));
            store(record + 4, flip(__builtin_shufflevector(nm, left, y, z, 4, 5), yz00));
            store(record + 8, flip(join(p1, normalFirst), xyzx));
            store(record + 12, flip(__builtin_shufflevector(nm, left, y, z, 6, 7), yz00));
            store(record + 16, flip(join(p2, normalFirst), xyzx));
            store(record + 20, flip(__builtin_shufflevector(nm, right, y, z, 4, 5), yz00));
            store(record + 24, flip(join(p3, normalFirst), xyzx));
            store(record + 28, flip(__builtin_shufflevector(nm, right, y, z, 6, 7), yz00));

            // Triangles (upper-left, lower-left, upper-right) and (upper-right, lower-left,
            // lower-right); the second store writes only its first two lanes.
            const Uint4 base = {k, k, k, k};
            store(index, base + Uint4{0, 1, 2, 2});
            store(index + 4, base + Uint4{1, 3, 0, 0}, 2);
            store(line, base + lineCorners[F]);

            position += 12, normal += 12, texCoord += 8, record += 32;
            index += 6, line += 4, k += 4;
        }
    }
}

// Inline here so that the flat build, which calls it once per cell, does not pay for the call.
inline void faceNormal(const float* p1, const float* p2, const float* p3, float* normal) {
    normal[0] = normal[1] = normal[2] = 0.0f;
    const float ex1 = p2[0] - p1[0], ey1 = p2[1] - p1[1], ez1 = p2[2] - p1[2];
    const float ex2 = p3[0] - p1[0], ey2 = p3[1] - p1[1], ez2 = p3[2] - p1[2];
    const float nx = ey1 * ez2 - ez1 * ey2;
    const float ny = ez1 * ex2 - ex1 * ez2;
    const float nz = ex1 * ey2 - ey1 * ex2;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > degenerateCrossLength) {
        const float inverse = 1.0f / length;
        normal[0] = nx * inverse;
        normal[1] = ny * inverse;
        normal[2] = nz * inverse;
    }
}

template <typename T, typename A>
void release(std::vector<T, A>& array) {
    std::vector<T, A>().swap(array);
}

// A rebuild to the same size (a new radius, the same level again) keeps the storage; any other
// size releases it first, so the object never holds more than its current mesh.
template <typename T, typename A>
void resizeExactly(std::vector<T, A>& array, std::size_t size) {
    if (array.size() != size) {
        release(array);
        array.resize(size);
    }
}

}  // namespace

Cubesphere::Cubesphere(float radius, int subdivision, bool smooth)
    : radius(radius),
      subdivision(clampSubdivision(subdivision)),
      smooth(smooth),
      interleavedStride(32),
      vertexCountPerRow(0),
      vertexCountPerFace(0) {
    setSubdivision(this->subdivision);
}

int Cubesphere::clampSubdivision(int subdivision) {
    return std::min(std::max(subdivision, minSubdivision), maxSubdivision);
}

void Cubesphere::setRadius(float radius) {
    this->radius = radius;
    rebuild();
}

void Cubesphere::setSideLength(float side) {
    radius = float(double(side) * sqrt3 * 0.5);
    rebuild();
}

void Cubesphere::setSubdivision(int subdivision) {
    this->subdivision = clampSubdivision(subdivision);
    vertexCountPerRow = int(std::pow(2.0, this->subdivision)) + 1;
    vertexCountPerFace = vertexCountPerRow * vertexCountPerRow;
    rebuild();
}

void Cubesphere::setSmooth(bool smooth) {
    if (smooth == this->smooth) {
        return;
    }
    this->smooth = smooth;
    rebuild();
}

void Cubesphere::rebuild() {
    if (smooth) {
        buildVerticesSmooth();
    } else {
        buildVerticesFlat();
    }
}

void Cubesphere::reverseNormals() {
    for (std::size_t m = 0; 3 * m < normals.size(); ++m) {
        for (std::size_t k = 0; k < 3; ++k) {
            normals[3 * m + k] = -normals[3 * m + k];
            interleavedVertices[8 * m + 3 + k] = normals[3 * m + k];
        }
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::swap(indices[t], indices[t + 2]);
    }
}

const float* Cubesphere::faceStart(const Array<float>& array, int face) const {
    if (unsigned(face) > 5) {
        return array.data();
    }
    return array.data() + std::size_t(face) * array.size() / 6;
}

const float* Cubesphere::getVerticesForFace(int face) const {
    return faceStart(vertices, face);
}
const float* Cubesphere::getNormalsForFace(int face) const {
    return faceStart(normals, face);
}
const float* Cubesphere::getTexCoordsForFace(int face) const {
    return faceStart(texCoords, face);
}
const float* Cubesphere::getInterleavedVerticesForFace(int face) const {
    return faceStart(interleavedVertices, face);
}

void Cubesphere::printSelf() const {
    std::cout << "===== Cubesphere =====\n"
              << "        Radius: " << radius << "\n"
              << "   Side Length: " << float(radius * 2.0 / sqrt3) << "\n"
              << "   Subdivision: " << subdivision << "\n"
              << "    Smoothness: " << (smooth ? "true" : "false") << "\n"
              << "Triangle Count: " << getTriangleCount() << "\n"
              << "   Index Count: " << getIndexCount() << "\n"
              << "  Vertex Count: " << getVertexCount() << "\n"
              << "  Normal Count: " << getNormalCount() << "\n"
              << "TexCoord Count: " << getTexCoordCount() << "\n"
              << std::flush;
}

std::vector<float> Cubesphere::getUnitPositiveX(unsigned int pointsPerRow) {
    std::vector<float> grid;
    if (pointsPerRow == 0) {
        return grid;
    }
    if (pointsPerRow == 1) {
        // One point has no angle step; the face centre is what every finer grid converges on.
        grid = {1.0f, 0.0f, 0.0f};
        return grid;
    }
    grid.resize(std::size_t(3) * pointsPerRow * pointsPerRow);
    float* out = grid.data();
    const float d = float(pointsPerRow - 1);

    // The longitude angle depends on the column only, so each column's pair is computed once.
    std::vector<float> s1(pointsPerRow), c1(pointsPerRow);
    for (unsigned int j = 0; j < pointsPerRow; ++j) {
        const double a1 = (j * 90.0 / d - 45.0) * double(degreeToRadian);
        s1[j] = float(std::sin(a1));
        c1[j] = float(std::cos(a1));
    }
    for (unsigned int i = 0; i < pointsPerRow; ++i) {
        const double a2 = (45.0 - i * 90.0 / d) * double(degreeToRadian);
        const float s2 = float(std::sin(a2));
        const float c2 = float(std::cos(a2));
        for (unsigned int j = 0; j < pointsPerRow; ++j) {
            // Longitude plane normal (-s1, 0, -c1) crossed with latitude plane normal (-s2, c2, 0).
            const double x = double(c1[j]) * c2;
            const double y = double(c1[j]) * s2;
            const double z = -double(s1[j]) * c2;
            const float scale = float(1.0 / std::sqrt(x * x + y * y + z * z));
            out[0] = float(x * scale), out[1] = float(y * scale), out[2] = float(z * scale);
            out += 3;
        }
    }
    return grid;
}

void Cubesphere::computeFaceNormal(const float* p1, const float* p2, const float* p3,
                                   float* normal) {
    faceNormal(p1, p2, p3, normal);
}

void Cubesphere::scaleVertex(float* v, float scale) {
    v[0] *= scale;
    v[1] *= scale;
    v[2] *= scale;
}

float Cubesphere::computeScaleForLength(const float* v, float length) {
    return length / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void Cubesphere::buildVerticesSmooth() {
    const int n = vertexCountPerRow;
    // Below two points per row there is no cell; the empty mesh also avoids the 0 / 0 texture
    // coordinate a lone point would get.
    if (n < 2) {
        clearArrays();
        return;
    }
    const std::vector<float> grid = getUnitPositiveX(unsigned(n));
    const std::size_t cells = std::size_t(n - 1) * (n - 1);
    sizeArrays(std::size_t(vertexCountPerFace), 6 * cells, 4 * cells);

    const float r = radius;
    const float last = float(n - 1);
    float* position = vertices.data();
    float* normal = normals.data();
    float* texCoord = texCoords.data();
    unsigned int* index = indices.data();
    unsigned int* line = lineIndices.data();
    unsigned int k1 = 0;
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / last;
        unsigned int k2 = k1 + unsigned(n);
        for (int j = 0; j < n; ++j, ++k1, ++k2) {
            const float* p = &grid[3 * (std::size_t(i) * n + j)];
            position[0] = p[0] * r, position[1] = p[1] * r, position[2] = p[2] * r;
            normal[0] = p[0], normal[1] = p[1], normal[2] = p[2];
            texCoord[0] = float(j) / last, texCoord[1] = t;
            position += 3, normal += 3, texCoord += 2;
            if (i < n - 1 && j < n - 1) {  // the upper-left corner of a cell
                index[0] = k1, index[1] = k2, index[2] = k1 + 1;
                index[3] = k1 + 1, index[4] = k2, index[5] = k2 + 1;
                const unsigned int corner[4] = {k1, k2, k1 + 1, k2 + 1};
                for (int e = 0; e < 4; ++e)
                    line[e] = corner[lineCorners[0][e]];
                index += 6, line += 4;
            }
        }
    }
    buildOtherFaces();
}

void Cubesphere::buildVerticesFlat() {
    const int n = vertexCountPerRow;
    if (n < 2) {
        clearArrays();
        return;
    }
    const std::vector<float> grid = getUnitPositiveX(unsigned(n));
    const std::size_t cells = std::size_t(n - 1) * (n - 1);
    sizeArrays(4 * cells, 6 * cells, 4 * cells);

    FlatSource source;
    source.n = n;
    source.points.resize(std::size_t(n) * n);
    for (std::size_t m = 0; m < source.points.size(); ++m) {
        const float* g = &grid[3 * m];
        // Lane 3 is set after the scaling: a negative or infinite radius would not leave +0.0.
        source.points[m] = Float4{g[0] * radius, g[1] * radius, g[2] * radius, 0.0f};
    }
    source.cellNormals.resize(cells);
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n - 1; ++j) {
            const float* g = &grid[3 * (std::size_t(i) * n + j)];
            float normal[3];
            faceNormal(g, g + 3 * n, g + 3, normal);  // the unit corners, before scaling
            source.cellNormals[std::size_t(i) * (n - 1) + j] =
                Float4{normal[0], normal[1], normal[2], 0.0f};
        }
    }
    source.along.resize(n);
    source.columnSteps.resize(n);
    const float last = float(n - 1);
    for (int j = 0; j < n; ++j) {
        source.along[j] = float(j) / last;
        source.columnSteps[j] = Float4{source.along[j], 0.0f, source.along[j], 0.0f};
    }

    const FlatOut out = {
        vertices.data(), normals.data(),     texCoords.data(), interleavedVertices.data(),
        indices.data(),  lineIndices.data(), 4 * cells};
    writeFlatFace<0>(source, out);
    writeFlatFace<1>(source, out);
    writeFlatFace<2>(source, out);
    writeFlatFace<3>(source, out);
    writeFlatFace<4>(source, out);
    writeFlatFace<5>(source, out);
}

// Once face 0 of the smooth build is in place, every face (face 0 included) gets its
// interleaved records, and faces 1 to 5 their vertices, index and line entries, each output
// element written once: the records are filled in the same pass as the separate arrays instead of
// by reading those back afterwards.
// Their line entries take each cell's corners from lineCorners, as the flat build's do.
void Cubesphere::buildOtherFaces() {
    const std::size_t faceVertices = vertices.size() / 18;
    const std::size_t faceIndices = indices.size() / 6;
    const std::size_t faceLines = lineIndices.size() / 6;

    for (int face = 0; face < 6; ++face) {
        const std::size_t first = face * faceVertices;
        const FaceBlock block = {vertices.data(),
                                 normals.data(),
                                 texCoords.data(),
                                 vertices.data() + 3 * first,
                                 normals.data() + 3 * first,
                                 texCoords.data() + 2 * first,
                                 interleavedVertices.data() + 8 * first,
                                 faceVertices};
        if (face == 0) {
            writeFaceZeroRecords(block);
            continue;
        }
        writeFaceVertices(face, block);
        std::copy_n(texCoords.data(), 2 * faceVertices, block.texCoord);

        const unsigned int base = unsigned(first);
        const unsigned int* index0 = indices.data();
        unsigned int* index = indices.data() + face * faceIndices;
        for (std::size_t q = 0; q < faceIndices; ++q) {
            index[q] = base + index0[q];
        }

        // Face 0's group for a cell starts with its upper-left and lower-left corners.
        const Uint4 corners = lineCorners[face];
        const unsigned int* line0 = lineIndices.data();
        unsigned int* line = lineIndices.data() + face * faceLines;
        for (std::size_t q = 0; q < faceLines; q += 4, line += 4) {
            const unsigned int a = base + line0[q];
            const unsigned int b = base + line0[q + 1];
            const unsigned int corner[4] = {a, b, a + 1, b + 1};
            for (int e = 0; e < 4; ++e)
                line[e] = corner[corners[e]];
        }
    }
}

void Cubesphere::clearArrays() {
    release(vertices);
    release(normals);
    release(texCoords);
    release(indices);
    release(lineIndices);
    release(interleavedVertices);
}

// Sizes every array for six faces of the given face-0 counts. The elements are left
// uninitialised, or hold the previous mesh: the build writes each of them exactly once.
void Cubesphere::sizeArrays(std::size_t faceVertexCount, std::size_t faceIndexCount,
                            std::size_t faceLineIndexCount) {
    resizeExactly(vertices, 6 * 3 * faceVertexCount);
    resizeExactly(normals, 6 * 3 * faceVertexCount);
    resizeExactly(texCoords, 6 * 2 * faceVertexCount);
    resizeExactly(interleavedVertices, 6 * 8 * faceVertexCount);
    resizeExactly(indices, 6 * faceIndexCount);
    resizeExactly(lineIndices, 6 * faceLineIndexCount);
}
