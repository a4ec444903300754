#include "Cubesphere.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace {

// The same digits in both directions, so that a side length survives the round trip.
constexpr double sqrt3 = 1.7320508075688772;
constexpr float degreeToRadian = 0.0174532924f;
constexpr float degenerateCrossLength = 0.000001f;

// Where one face's vertices are read from (face 0) and written to (face f, separate arrays and
// interleaved records).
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

// Writes face f's positions and normals from face 0's through the face's rotation `map`, and
// its interleaved records, each output float once.
template <typename Map>
void writeFaceVertices(const FaceBlock& b, Map map) {
    for (std::size_t m = 0; m < b.vertexCount; ++m) {
        float p[3], n[3];
        map(b.position0 + 3 * m, p);
        map(b.normal0 + 3 * m, n);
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

// Faces 1 to 5 are rotations of face 0 (+X), so triangles stay counter-clockwise from outside.
void writeFaceVertices(int face, const FaceBlock& b) {
    switch (face) {
        case 1:  // -X
            writeFaceVertices(
                b, [](const float* v, float* o) { o[0] = -v[0], o[1] = v[1], o[2] = -v[2]; });
            break;
        case 2:  // +Y
            writeFaceVertices(
                b, [](const float* v, float* o) { o[0] = -v[2], o[1] = v[0], o[2] = -v[1]; });
            break;
        case 3:  // -Y
            writeFaceVertices(
                b, [](const float* v, float* o) { o[0] = -v[2], o[1] = -v[0], o[2] = v[1]; });
            break;
        case 4:  // +Z
            writeFaceVertices(
                b, [](const float* v, float* o) { o[0] = -v[2], o[1] = v[1], o[2] = v[0]; });
            break;
        case 5:  // -Z
            writeFaceVertices(
                b, [](const float* v, float* o) { o[0] = v[2], o[1] = v[1], o[2] = -v[0]; });
            break;
        default:
            break;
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
                line[0] = k1, line[1] = k2, line[2] = k1, line[3] = k1 + 1;
                index += 6, line += 4;
            }
        }
    }
    buildOtherFaces(false);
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

    const float r = radius;
    const float last = float(n - 1);
    float* position = vertices.data();
    float* normal = normals.data();
    float* texCoord = texCoords.data();
    unsigned int* index = indices.data();
    unsigned int* line = lineIndices.data();
    std::vector<float> along(n);  // j / (n - 1), the same for rows and columns
    for (int j = 0; j < n; ++j) {
        along[j] = float(j) / last;
    }
    unsigned int k = 0;
    for (int i = 0; i < n - 1; ++i) {
        const float t0 = along[i];
        const float t1 = along[i + 1];
        for (int j = 0; j < n - 1; ++j, k += 4) {
            // Corners upper-left, lower-left, upper-right, lower-right.
            const float* g[4];
            g[0] = &grid[3 * (std::size_t(i) * n + j)];
            g[1] = g[0] + 3 * n;
            g[2] = g[0] + 3;
            g[3] = g[1] + 3;
            float cellNormal[3];
            faceNormal(g[0], g[1], g[2], cellNormal);  // the unit corners, before scaling
            const float s0 = along[j];
            const float s1 = along[j + 1];
            const float st[8] = {s0, t0, s0, t1, s1, t0, s1, t1};
            for (int c = 0; c < 4; ++c) {
                position[0] = g[c][0] * r, position[1] = g[c][1] * r, position[2] = g[c][2] * r;
                normal[0] = cellNormal[0], normal[1] = cellNormal[1], normal[2] = cellNormal[2];
                texCoord[0] = st[2 * c], texCoord[1] = st[2 * c + 1];
                position += 3, normal += 3, texCoord += 2;
            }
            index[0] = k, index[1] = k + 1, index[2] = k + 2;
            index[3] = k + 2, index[4] = k + 1, index[5] = k + 3;
            line[0] = k, line[1] = k + 1, line[2] = k, line[3] = k + 2;  // left edge, top edge
            index += 6, line += 4;
        }
    }
    buildOtherFaces(true);
}

// Once face 0 is in place, every face (face 0 included) gets its interleaved records, and faces 1
// to 5 their vertices, index and line entries, each output element written once: the records are
// filled in the same pass as the separate arrays instead of by reading those back afterwards.
//
// Face 0's line entries come in groups (a, b, c, d), a cell's segment down (a, b) and segment
// right (c, d). That pattern leaves the last row and column of a face out, so faces 1, 5 and 3
// take other edges of the same cell, and each of the 12 cube edges is written by exactly one of
// its two faces.
void Cubesphere::buildOtherFaces(bool flat) {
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

        const unsigned int* line0 = lineIndices.data();
        unsigned int* line = lineIndices.data() + face * faceLines;
        for (std::size_t q = 0; q < faceLines; q += 4, line += 4) {
            const unsigned int a = base + line0[q];
            const unsigned int b = base + line0[q + 1];
            const unsigned int d = base + line0[q + 3];
            if (face == 2 || face == 4) {  // the same two segments as face 0
                line[0] = a, line[1] = b, line[2] = a, line[3] = d;
            } else if (face == 3) {  // right, and down along the next column
                if (flat) {
                    line[0] = a, line[1] = d, line[2] = d, line[3] = a + 3;
                } else {
                    line[0] = a, line[1] = d, line[2] = a + 1, line[3] = b + 1;
                }
            } else {  // faces 1 and 5: down, and right along the next row
                line[0] = a, line[1] = b, line[2] = b, line[3] = flat ? a + 3 : b + 1;
            }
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
