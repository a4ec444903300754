// The two mesh builds (face 0 from the unit grid, the rest by face maps), face access, summary.
// The build compiles this library with -ffp-contract=off (src/CMakeLists.txt): every multiply and
// add rounds on its own, so the values are the same bit for bit on every target.
#include <cubesphere/Cubesphere.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

#include "CubeFaces.h"
#include "FaceGrid.h"

using cubesphere::CubesphereArrays;
using cubesphere::Grid;

namespace {

// The same digits in both directions, so that a side length survives the round trip.
constexpr double sqrt3 = 1.7320508075688772;
// The float nearest to pi / 180, the factor the grid's listed values are computed with. The
// matrix module's DEG2RAD (3.141593f / 180) is one step of a float above it, so it is not shared.
constexpr float degreeToRadian = 0.0174532924f;
constexpr float degenerateCrossLength = 0.000001f;

// The two segments each face's lines take from a cell, in both builds, as corners of the cell:
// 0 upper-left, 1 lower-left, 2 upper-right, 3 lower-right (seen from outside, face 0). Face 0's
// left and top edges leave out the last row and column of a face, so faces 1, 5 (left, bottom)
// and 3 (top, right) take other edges of the same cell, and each of the 12 cube edges is written
// by exactly one of its two faces.
constexpr int lineCorners[6][4] = {
    {0, 1, 0, 2}, {0, 1, 1, 3}, {0, 1, 0, 2}, {0, 2, 2, 3}, {0, 1, 0, 2}, {0, 1, 1, 3},
};

// A cell's two triangles in the same corner numbers, split along the diagonal from lower-left to
// upper-right: (upper-left, lower-left, upper-right) and (upper-right, lower-left, lower-right).
constexpr int cellTriangles[6] = {0, 1, 2, 2, 1, 3};

// The equal-angle grid of the +X face at n >= 2 points per row into points (3n^2 floats), with
// angles (4n floats) for its sines and cosines.
void writeEqualAngleGrid(unsigned int n, float* points, float* angles) {
    const float d = float(n - 1);
    // The longitude angle depends on the column only and the latitude angle on the row only, so
    // each pair is computed once, into arrays of floats. Held in arrays the sines and cosines are
    // rounded to float on every compiler: GCC 12's SLP vectorizer drops that rounding from a
    // sine and cosine pair held in local variables at -O2 and above.
    float* s1 = angles;
    float* c1 = angles + n;
    float* s2 = angles + 2 * n;
    float* c2 = angles + 3 * n;
    for (unsigned int k = 0; k < n; ++k) {
        const double a1 = (k * 90.0 / d - 45.0) * double(degreeToRadian);  // -45 to +45 degrees
        const double a2 = (45.0 - k * 90.0 / d) * double(degreeToRadian);  // +45 to -45 degrees
        s1[k] = float(std::sin(a1));
        c1[k] = float(std::cos(a1));
        s2[k] = float(std::sin(a2));
        c2[k] = float(std::cos(a2));
    }
    float* out = points;
    for (unsigned int i = 0; i < n; ++i) {
        for (unsigned int j = 0; j < n; ++j) {
            // Longitude plane normal (-s1, 0, -c1) crossed with latitude plane normal (-s2, c2, 0).
            const double x = double(c1[j]) * c2[i];
            const double y = double(c1[j]) * s2[i];
            const double z = -double(s1[j]) * c2[i];
            const float scale = float(1.0 / std::sqrt(x * x + y * y + z * z));
            out[0] = float(x * scale), out[1] = float(y * scale), out[2] = float(z * scale);
            out += 3;
        }
    }
}

// Any grid's points (3n^2 floats) as getFaceGrid computes them, rounded to float.
void writeGridPoints(Grid grid, unsigned int n, float* points) {
    for (unsigned int i = 0; i < n; ++i) {
        for (unsigned int j = 0; j < n; ++j) {
            const cubesphere::UnitVector p = cubesphere::getGridPoint(grid, n, i, j);
            points[0] = float(p.x), points[1] = float(p.y), points[2] = float(p.z);
            points += 3;
        }
    }
}

template <typename T>
void release(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

// A rebuild to the same size (a new radius, the same level again) keeps the storage; any other
// size releases it, so the object never holds more than its current mesh.
template <typename T>
void releaseUnlessSized(std::vector<T>& array, std::size_t size) {
    if (array.size() != size) {
        release(array);
    }
}

}  // namespace

Cubesphere::Cubesphere(float radius, int subdivision, bool smooth, Grid grid,
                       CubesphereArrays arrays)
    : radius(radius),
      subdivision(clampSubdivision(subdivision)),
      smooth(smooth),
      grid(grid),
      arrays(arrays),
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

void Cubesphere::setGrid(Grid grid) {
    if (grid == this->grid) {
        return;
    }
    this->grid = grid;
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
        }
    }
    for (std::size_t m = 0; 8 * m < interleavedVertices.size(); ++m) {
        for (std::size_t k = 0; k < 3; ++k) {
            interleavedVertices[8 * m + 3 + k] = normals[3 * m + k];
        }
    }
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        std::swap(indices[t], indices[t + 2]);
    }
}

const float* Cubesphere::faceStart(const std::vector<float>& array, int face) const {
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
    std::vector<float> angles(4 * std::size_t(pointsPerRow));
    writeEqualAngleGrid(pointsPerRow, grid.data(), angles.data());
    return grid;
}

std::vector<float> cubesphere::getUnitFaceGrid(Grid grid, unsigned int pointsPerRow) {
    if (grid == Grid::equalAngle) {
        return Cubesphere::getUnitPositiveX(pointsPerRow);
    }
    std::vector<float> points(std::size_t(3) * pointsPerRow * pointsPerRow);
    writeGridPoints(grid, pointsPerRow, points.data());
    return points;
}

void Cubesphere::computeFaceNormal(const float* p1, const float* p2, const float* p3,
                                   float* normal) {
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
    const std::size_t cells = std::size_t(n - 1) * (n - 1);
    sizeArrays(std::size_t(vertexCountPerFace), 6 * cells, 4 * cells);
    writeUnitGrid();
    const float* along = gridTables.data();
    const bool withLines = !lineIndices.empty();

    // Face 0: every grid point once, its direction as its normal; the cell whose upper-left
    // corner it is gets its two triangles and its left and top edges.
    float* position = vertices.data();
    float* normal = normals.data();
    float* texCoord = texCoords.data();
    unsigned int* index = indices.data();
    unsigned int* line = lineIndices.data();
    const float* point = unitGrid.data();
    unsigned int k = 0;  // the point's vertex
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j, ++k) {
            for (int c = 0; c < 3; ++c) {
                position[c] = point[c] * radius;
                normal[c] = point[c];
            }
            texCoord[0] = along[j];
            texCoord[1] = along[i];
            point += 3, position += 3, normal += 3, texCoord += 2;
            if (i < n - 1 && j < n - 1) {
                const unsigned int corner[4] = {k, k + n, k + 1, k + n + 1};
                for (int m : cellTriangles)
                    *index++ = corner[m];
                if (withLines)
                    for (int m : lineCorners[0])
                        *line++ = corner[m];
            }
        }
    }
    // From a cell's upper-left corner, the lower-left one is a row of n points further and the
    // upper-right one the next point.
    writeFaces(std::size_t(vertexCountPerFace), unsigned(n), 1);
}

void Cubesphere::buildVerticesFlat() {
    const int n = vertexCountPerRow;
    if (n < 2) {
        clearArrays();
        return;
    }
    const std::size_t cells = std::size_t(n - 1) * (n - 1);
    sizeArrays(4 * cells, 6 * cells, 4 * cells);
    writeUnitGrid();
    const float* points = unitGrid.data();
    const float* along = gridTables.data();
    const bool withLines = !lineIndices.empty();

    // Face 0: four vertices of its own for every cell, in the corner order upper-left,
    // lower-left, upper-right, lower-right, all with the normal of the unit corners' first
    // triangle.
    float* position = vertices.data();
    float* normal = normals.data();
    float* texCoord = texCoords.data();
    unsigned int* index = indices.data();
    unsigned int* line = lineIndices.data();
    unsigned int k = 0;  // the cell's first vertex
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < n - 1; ++j, k += 4) {
            const float* upper = &points[3 * (std::size_t(i) * n + j)];
            const float* lower = upper + 3 * n;
            const float* corner[4] = {upper, lower, upper + 3, lower + 3};
            float cellNormal[3];
            computeFaceNormal(corner[0], corner[1], corner[2], cellNormal);
            const float s[4] = {along[j], along[j], along[j + 1], along[j + 1]};
            const float t[4] = {along[i], along[i + 1], along[i], along[i + 1]};
            for (int m = 0; m < 4; ++m) {
                for (int c = 0; c < 3; ++c) {
                    position[c] = corner[m][c] * radius;
                    normal[c] = cellNormal[c];
                }
                texCoord[0] = s[m];
                texCoord[1] = t[m];
                position += 3, normal += 3, texCoord += 2;
            }
            for (int m : cellTriangles)
                *index++ = k + m;
            if (withLines)
                for (int m : lineCorners[0])
                    *line++ = k + m;
        }
    }
    // A cell's own corners: lower-left next to upper-left, upper-right two further.
    writeFaces(4 * cells, 1, 2);
}

// Face 0's vertices, index and line entries are in place. Every face gets its interleaved
// records (when the build makes them), and faces 1 to 5 their vertices as the face maps of face
// 0's, face 0's texture coordinates, face 0's index entries plus the face's first vertex, and each
// cell's edges by lineCorners, counted from the cell's upper-left corner (the first of face 0's
// line entries for the cell) in steps down and right.
void Cubesphere::writeFaces(std::size_t faceVertices, unsigned int downStep,
                            unsigned int rightStep) {
    const std::size_t faceIndices = indices.size() / 6;
    const std::size_t faceLines = lineIndices.size() / 6;
    const unsigned int cornerStep[4] = {0, downStep, rightStep, downStep + rightStep};
    const float* position0 = vertices.data();
    const float* normal0 = normals.data();
    const float* texCoord0 = texCoords.data();
    const bool withRecords = !interleavedVertices.empty();

    for (int face = 0; face < 6; ++face) {
        const FaceMap& map = faceMaps[face];
        const std::size_t first = face * faceVertices;
        float* position = &vertices[3 * first];
        float* normal = &normals[3 * first];
        float* record = withRecords ? &interleavedVertices[8 * first] : nullptr;
        for (std::size_t m = 0; m < faceVertices; ++m) {
            float p[3], q[3];
            mapToFace(map, position0 + 3 * m, p);
            mapToFace(map, normal0 + 3 * m, q);
            if (withRecords) {
                record[0] = p[0], record[1] = p[1], record[2] = p[2];
                record[3] = q[0], record[4] = q[1], record[5] = q[2];
                record[6] = texCoord0[2 * m], record[7] = texCoord0[2 * m + 1];
                record += 8;
            }
            if (face > 0) {
                position[0] = p[0], position[1] = p[1], position[2] = p[2];
                normal[0] = q[0], normal[1] = q[1], normal[2] = q[2];
                position += 3, normal += 3;
            }
        }
        if (face == 0)
            continue;

        std::copy(texCoord0, texCoord0 + 2 * faceVertices, &texCoords[2 * first]);
        const unsigned int base = unsigned(first);
        unsigned int* index = &indices[face * faceIndices];
        for (std::size_t q = 0; q < faceIndices; ++q)
            index[q] = base + indices[q];
        unsigned int lineStep[4];
        for (int e = 0; e < 4; ++e)
            lineStep[e] = base + cornerStep[lineCorners[face][e]];
        unsigned int* line = lineIndices.data() + face * faceLines;  // empty in the surface build
        for (std::size_t q = 0; q < faceLines; q += 4)
            for (int e = 0; e < 4; ++e)
                line[q + e] = lineIndices[q] + lineStep[e];
    }
}

void Cubesphere::clearArrays() {
    release(vertices);
    release(normals);
    release(texCoords);
    release(indices);
    release(lineIndices);
    release(interleavedVertices);
    release(unitGrid);
    release(gridTables);
}

// Sizes every array for six faces of the given face-0 counts, and the build's tables for the
// level; the build then writes every element. A rebuild to the same sizes keeps the storage and
// writes over the previous mesh. Any other size releases every array that changes before the first
// new one is allocated, and the build allocates nothing else, so no array's place in the heap
// depends on which of them is allocated first or on a temporary of the build.
void Cubesphere::sizeArrays(std::size_t faceVertexCount, std::size_t faceIndexCount,
                            std::size_t faceLineIndexCount) {
    const bool all = arrays == CubesphereArrays::all;
    const std::size_t n = std::size_t(vertexCountPerRow);
    const std::size_t sizes[8] = {6 * 3 * faceVertexCount,
                                  6 * 3 * faceVertexCount,
                                  6 * 2 * faceVertexCount,
                                  all ? 6 * 8 * faceVertexCount : 0,
                                  3 * n * n,
                                  5 * n,
                                  6 * faceIndexCount,
                                  all ? 6 * faceLineIndexCount : 0};
    std::vector<float>* floats[6] = {&vertices, &normals,   &texCoords, &interleavedVertices,
                                     &unitGrid, &gridTables};
    std::vector<unsigned int>* integers[2] = {&indices, &lineIndices};
    for (int a = 0; a < 6; ++a)
        releaseUnlessSized(*floats[a], sizes[a]);
    for (int a = 0; a < 2; ++a)
        releaseUnlessSized(*integers[a], sizes[6 + a]);
    for (int a = 0; a < 6; ++a)
        floats[a]->resize(sizes[a]);
    for (int a = 0; a < 2; ++a)
        integers[a]->resize(sizes[6 + a]);
}

// Face 0's unit grid and the texture coordinates of its rows and columns, for the level's
// vertexCountPerRow >= 2 points a row.
void Cubesphere::writeUnitGrid() {
    const unsigned int n = unsigned(vertexCountPerRow);
    float* steps = gridTables.data();
    for (unsigned int j = 0; j < n; ++j)
        steps[j] = float(j) / float(n - 1);
    if (grid == Grid::equalAngle) {
        writeEqualAngleGrid(n, unitGrid.data(), steps + n);
    } else {
        writeGridPoints(grid, n, unitGrid.data());
    }
}
