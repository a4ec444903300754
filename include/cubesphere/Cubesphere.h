// Cubesphere: a sphere mesh made from a cube whose six faces are square grids projected onto the
// sphere, as arrays ready for a GPU: upload the interleaved vertices and the triangle indices, or
// read the separate arrays; the fixed-function draw operations (another library: see draw below)
// serve contexts that still offer client arrays. WeldedCubesphere.h has the same sphere as one
// closed surface.
//
// Data model. Every face is a grid of vertexCountPerRow x vertexCountPerRow points, with
// vertexCountPerRow = 2^subdivision + 1, lying at `radius` from the origin and spaced as the grid
// says (Grid.h): evenly in angle by default, the grid getUnitPositiveX computes. The smooth build
// shares the grid points of a face between its triangles and uses each point's direction as its
// normal; the flat build gives every grid cell four vertices of its own carrying the cell's normal.
// The arrays hold, face by face in the order +X, -X, +Y, -Y, +Z, -Z (face numbers 0 to 5), the same
// number of vertices per face:
//   - vertices (x, y, z), normals (unit, outward) and texCoords (s, t in 0..1, the whole texture
//     once per face), one entry per vertex in the same order;
//   - interleavedVertices: one 32-byte record per vertex, position at byte 0, normal at 12,
//     texture coordinate at 24;
//   - indices: triangles, 3 unsigned 32-bit entries each, counter-clockwise seen from outside;
//     face f's entries equal face 0's plus the number of face f's first vertex;
//   - lineIndices: wireframe segments, 2 entries each, every grid edge exactly once.
// Every build replaces all arrays, so pointers returned here stay valid until the next rebuild.
// A build made for a file (CubesphereArrays::surface) makes only vertices, normals, texCoords and
// indices; interleavedVertices and lineIndices then stay empty.
// The object owns all of its storage and touches no other static object, so it may be a global.
// A rebuild allocates nothing unless the level or the build (smooth or flat) changes: the object
// keeps face 0's unit grid of its level (12 bytes a grid point) between builds.
#ifndef CUBESPHERE_CUBESPHERE_H
#define CUBESPHERE_CUBESPHERE_H

#include <cstddef>
#include <vector>

#include <cubesphere/Grid.h>

// The arrays a build makes: all of them, what the demo draws from, or the surface only (vertices,
// normals, texCoords, indices), what a mesh file holds, without the interleaved records and the
// line indices, which double the flat build's memory.
namespace cubesphere {
enum class CubesphereArrays { all, surface };
}  // namespace cubesphere

class Cubesphere {
public:
    // Levels are clamped to minSubdivision..maxSubdivision when stored. Any level below 0 is
    // stored as -1: one grid point per row, no cells, and both builds give the empty mesh. Up to
    // level 11 every count and byte size would fit 32 bits, but from level 11 on every cell of the
    // flat build is smaller than computeFaceNormal's degenerate-triangle threshold and all its
    // normals would be zero, so 10 (25 million flat vertices, about 1.9 GB) is the maximum.
    static constexpr int minSubdivision = -1;
    static constexpr int maxSubdivision = 10;

    Cubesphere(float radius, int subdivision, bool smooth,
               cubesphere::Grid grid = cubesphere::Grid::equalAngle,
               cubesphere::CubesphereArrays arrays = cubesphere::CubesphereArrays::all);

    float getRadius() const { return radius; }
    int getSubdivision() const { return subdivision; }
    bool getSmooth() const { return smooth; }
    cubesphere::Grid getGrid() const { return grid; }
    cubesphere::CubesphereArrays getArrays() const { return arrays; }

    // Each setter rebuilds, except setSmooth and setGrid with the stored value, which change
    // nothing.
    void setRadius(float radius);
    void setSideLength(float side);
    void setSubdivision(int subdivision);
    void setSmooth(bool smooth);
    void setGrid(cubesphere::Grid grid);
    // Turns the mesh inside out: negated normals, reversed winding. Lasts until the next rebuild.
    void reverseNormals();

    unsigned int getVertexCount() const { return unsigned(vertices.size() / 3); }
    unsigned int getNormalCount() const { return unsigned(normals.size() / 3); }
    unsigned int getTexCoordCount() const { return unsigned(texCoords.size() / 2); }
    unsigned int getIndexCount() const { return unsigned(indices.size()); }
    unsigned int getLineIndexCount() const { return unsigned(lineIndices.size()); }
    unsigned int getTriangleCount() const { return getIndexCount() / 3; }
    unsigned int getIndexSize() const { return unsigned(indices.size() * sizeof(unsigned int)); }
    unsigned int getInterleavedVertexSize() const {
        return unsigned(interleavedVertices.size() * sizeof(float));
    }
    int getInterleavedStride() const { return interleavedStride; }

    const float* getVertices() const { return vertices.data(); }
    const float* getNormals() const { return normals.data(); }
    const float* getTexCoords() const { return texCoords.data(); }
    const unsigned int* getIndices() const { return indices.data(); }
    const unsigned int* getLineIndices() const { return lineIndices.data(); }
    const float* getInterleavedVertices() const { return interleavedVertices.data(); }

    // The first element of face 0..5; the start of the array for any other face number.
    const float* getVerticesForFace(int face) const;
    const float* getNormalsForFace(int face) const;
    const float* getTexCoordsForFace(int face) const;
    const float* getInterleavedVerticesForFace(int face) const;

    void printSelf() const;

    // Fixed-function client-array drawing; needs a context that still offers it, and the
    // interleaved records (the surface build draws nothing). Defined in
    // CubesphereDraw.cpp, the library cubesphere::mesh_gl (find_package(cubesphere COMPONENTS
    // gl), pkg-config cubesphere-gl), which links OpenGL: a program linking cubesphere::mesh
    // alone must not call them. The mesh-only build has no such library.
    void draw() const;
    void drawLines(const float* lineColor) const;      // 4 floats: red, green, blue, alpha
    void drawWithLines(const float* lineColor) const;  // triangles pushed back, then lines
    void drawFace(int face) const;                     // nothing for a face outside 0..5

    static int clampSubdivision(int subdivision);
    // The unit-length equal-angle grid of the +X face, row by row from +Y to -Y, each row from +Z
    // to -Z. One point per row gives the face centre (1, 0, 0); zero gives an empty array.
    static std::vector<float> getUnitPositiveX(unsigned int pointsPerRow);
    // Unit normal for which p1, p2, p3 are counter-clockwise; (0, 0, 0) when the edge cross
    // product is no longer than 1e-6 (an absolute test, not relative to the triangle's size).
    static void computeFaceNormal(const float* p1, const float* p2, const float* p3, float* normal);
    static void scaleVertex(float* v, float scale);
    static float computeScaleForLength(const float* v, float length);

private:
    void rebuild();
    void buildVerticesSmooth();
    void buildVerticesFlat();
    void writeFaces(std::size_t faceVertices, unsigned int downStep, unsigned int rightStep);
    void clearArrays();
    void sizeArrays(std::size_t faceVertexCount, std::size_t faceIndexCount,
                    std::size_t faceLineIndexCount);
    void writeUnitGrid();
    const float* faceStart(const std::vector<float>& array, int face) const;

    float radius;
    int subdivision;
    bool smooth;
    cubesphere::Grid grid;
    cubesphere::CubesphereArrays arrays;
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<unsigned int> indices;
    std::vector<unsigned int> lineIndices;
    std::vector<float> interleavedVertices;
    // The build's own tables: face 0's unit grid (3 floats a point: getUnitPositiveX's for the
    // equal-angle grid, else the grid's double points rounded to float),
    // and the texture coordinate of each grid row and column followed by the equal-angle grid's
    // sines and cosines (5 floats a row).
    std::vector<float> unitGrid;
    std::vector<float> gridTables;
    int interleavedStride;
    int vertexCountPerRow;
    int vertexCountPerFace;
};

#endif
