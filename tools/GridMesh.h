// GridMesh: the positions and normals of a cube-sphere mesh moved from the library's own
// equal-angle grid onto another grid of Grids.h, for cubesphere-export --grid. Texture
// coordinates and triangles stay as they are: each vertex keeps its grid row and column.
//
// Input: vertexCount positions (x, y, z) on the sphere of the given radius, each a grid point of
// the equal-angle grid at the given level, as every build of the mesh gives them (flat, smooth or
// welded; any face order). A vertex's face is its largest coordinate and its row and column the
// nearest grid line, so the small differences of the library's copies of a point along a seam
// vanish: every copy of a point goes to the same bits, and a point that two faces share is the
// same point from both. Output: the moved positions at the same radius, and normals that are
// either the unit directions (smooth and welded builds) or, with cellNormals, the normal of each
// cell's first triangle for all of the cell's vertices (the flat build, whose triangles come in
// pairs, one cell each, the first from the upper-left corner down and across).
#ifndef GRID_MESH_H
#define GRID_MESH_H

#include <vector>

#include "Grids.h"

struct GridMesh {
    std::vector<float> positions;  // 3 floats a vertex
    std::vector<float> normals;    // 3 floats a vertex, unit length
};

GridMesh moveToGrid(Grid grid, int subdivision, float radius, const float* positions,
                    unsigned int vertexCount, const unsigned int* indices, unsigned int indexCount,
                    bool cellNormals);

#endif
