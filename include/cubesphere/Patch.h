// Patch: the mesh of one cell of a cube face (Cell.h), for a planet whose detail follows the
// camera (Lod.h draws the sphere as a set of them). No GL; the caller uploads the arrays.
//
// A patch of a cell of level L at N x N quads (N a power of two, 1 to 64, and L + log2 N at most
// 30) has (N + 1)^2 vertices, row by row: vertex (i, j), i the row (along the face's t) and j the
// column (along s), both 0 to N, is number i (N + 1) + j. It is the face grid point of level
// L + log2 N at row cell.row N + i and column cell.column N + j, on the patch's grid
// (mapFacePoint of Grid.h), pushed out to radius (1 + height) by the relief (Relief.h): so a
// point that two patches share, along an edge between two cells of the same level or between
// levels L and L + 1 (every second point of the finer one), across cube edges too, is computed
// from the same double values and is bit for bit the same double point in both.
//
// Positions are kept as the patch's centre in double (the ground point of the cell's centre
// direction) plus float offsets from it, so that a viewer draws a patch relative to the camera,
// float(centre - eye) + offset, and a level-24 cell of a 6,371 km sphere keeps its vertices to a
// small fraction of a millimetre. Normals are the ground's unit normals (the same for a shared
// point in every patch); texture coordinates run from (0, 0) at vertex (0, 0) to (1, 1) at vertex
// (N, N), one copy of a picture per patch (u along columns, v along rows), which float keeps
// exact at every level where face-wide coordinates would not.
//
// Indices are shared by every patch of one N (PatchIndices): 16 variants, one per set of edges
// whose neighbour is one level coarser. On such an edge the odd border points (the ones the
// coarser neighbour does not have) are left out and the triangles along it fan to the even ones,
// so the two sides meet point for point: no crack, no T-junction, no skirt. Variant bit k is the
// cell's edge k as Cell.h counts them (getEdgeNeighbours' k-th neighbour): patchEdgeColumn0
// (column 0, low s), patchEdgeRowN (row N, high t), patchEdgeColumnN, patchEdgeRow0.
// Triangles wind counter-clockwise seen from outside. A full variant (0) has 2 N^2 triangles;
// each coarse edge takes away N / 2. Stitching needs N >= 2 (a 1 x 1 patch has no odd point to
// leave out, and its corner would meet a coarser edge in the middle).
#ifndef CUBESPHERE_PATCH_H
#define CUBESPHERE_PATCH_H

#include <string>
#include <vector>

#include <cubesphere/Cell.h>
#include <cubesphere/Grid.h>
#include <cubesphere/Relief.h>

namespace cubesphere {

constexpr unsigned int patchEdgeColumn0 = 1, patchEdgeRowN = 2, patchEdgeColumnN = 4,
                       patchEdgeRow0 = 8;
constexpr unsigned int patchVariantCount = 16;
constexpr unsigned int maxPatchQuads = 64;

// What every patch of one planet shares.
struct PatchShape {
    double radius = 1.0;  // any unit; positions, centres and offsets are in it
    Grid grid = Grid::equalAngle;
    unsigned int quads = 16;  // N, a power of two 1 to maxPatchQuads
    Relief relief;            // relief.enabled false: the plain sphere
};

// False (and a one-line message) for a radius that is not a positive finite number or a quad
// count that is not a power of two from 1 to maxPatchQuads.
bool checkPatchShape(const PatchShape& shape, std::string& error);

struct Patch {
    Cell cell{};
    double centre[3] = {0, 0, 0};
    std::vector<float> offsets;    // 3 per vertex: position - centre
    std::vector<float> normals;    // 3 per vertex, unit
    std::vector<float> texCoords;  // 2 per vertex, 0 to 1 across the patch
    // The farthest any vertex lies from centre: with centre, the patch's bounding sphere.
    double boundingRadius = 0;
};

// The double position of vertex (row, column) of cell's patch: the value every patch that holds
// the point computes. row and column 0 to shape.quads.
UnitVector getPatchPoint(const PatchShape& shape, const Cell& cell, unsigned int row,
                         unsigned int column);

// Fills patch for cell, reusing its arrays' storage (no allocation when they already hold a patch
// of the same N). False, and patch unchanged, for a bad shape or a cell outside its face, its
// level beyond 30 - log2 N.
bool buildPatch(const PatchShape& shape, const Cell& cell, Patch& patch);

// The 16 index variants of one N, made once, in one array (one element buffer for a viewer):
// variant v is count[v] indices from first[v]. Vertex numbers as above, below (N + 1)^2.
struct PatchIndices {
    unsigned int quads = 0;
    std::vector<unsigned int> indices;
    unsigned int first[patchVariantCount] = {};
    unsigned int count[patchVariantCount] = {};
};

// Empty (quads 0) for a quad count that is not a power of two from 2 to maxPatchQuads.
PatchIndices makePatchIndices(unsigned int quads);

}  // namespace cubesphere

#endif
