// WeldedCubesphere: the cube sphere as one closed surface, for programs that need a watertight
// mesh (3D printing, solid modelling, a mesh that other tools weld by exact position). It has
// the points and triangles of Cubesphere's smooth build at the same radius, level and grid, but a
// point where two or three cube faces meet is one vertex instead of one per face.
//
// Data model. Level L, N = 2^L cells along a face edge: 6N^2 + 2 vertices, 12N^2 triangles,
// 36N^2 index entries. Vertices come face by face in the order +X, -X, +Y, -Y, +Z, -Z, each face
// giving its grid points row by row without those an earlier face holds; so the first (N+1)^2
// are face 0's grid exactly as the smooth build numbers it. Per vertex:
//   - position: bit for bit the smooth build's copy of the point on the first face that holds it,
//     with every negative zero written as +0; no two vertices share a position;
//   - normal: the point's unit direction, as the smooth build gives it;
//   - texture coordinate (s, t): that same face's, t = 0 on the picture's top row. A picture has
//     one coordinate per point only inside a face, so the cells of later faces along a seam
//     squeeze their picture towards the earlier face's coordinates: texture this mesh by
//     direction (a cube map), or use Cubesphere's smooth build for a picture per face.
// Triangles are those of the smooth build, counter-clockwise seen from outside; every edge is in
// exactly two of them, once in each direction. Levels are clamped as Cubesphere clamps them;
// below 0 the mesh is empty. The object owns its arrays; pointers stay valid while it lives.
#ifndef CUBESPHERE_WELDED_CUBESPHERE_H
#define CUBESPHERE_WELDED_CUBESPHERE_H

#include <vector>

#include <cubesphere/Grid.h>

namespace cubesphere {

class WeldedCubesphere {
public:
    WeldedCubesphere(float radius, int subdivision, Grid grid = Grid::equalAngle);

    float getRadius() const { return radius; }
    int getSubdivision() const { return subdivision; }
    Grid getGrid() const { return grid; }

    unsigned int getVertexCount() const { return unsigned(vertices.size() / 3); }
    unsigned int getIndexCount() const { return unsigned(indices.size()); }
    unsigned int getTriangleCount() const { return getIndexCount() / 3; }

    const float* getVertices() const { return vertices.data(); }
    const float* getNormals() const { return normals.data(); }
    const float* getTexCoords() const { return texCoords.data(); }
    const unsigned int* getIndices() const { return indices.data(); }

private:
    void build();

    float radius;
    int subdivision;
    Grid grid;
    std::vector<float> vertices;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<unsigned int> indices;
};

}  // namespace cubesphere

#endif
