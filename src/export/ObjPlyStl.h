// The writers of the three simpler formats (not installed): Wavefront OBJ text and its material
// file, binary little-endian PLY and binary STL, each as MeshExport.h describes it. The comment
// is one line already (oneLine); every writer writes the whole file into out, whose error the
// caller reads once at the end.
#ifndef CUBESPHERE_OBJ_PLY_STL_H
#define CUBESPHERE_OBJ_PLY_STL_H

#include <string>

#include <cubesphere/MeshExport.h>

#include "BlockWriter.h"

namespace cubesphere {

// library: the material file's name for the mtllib line, empty for none.
void writeObj(const MeshArrays& mesh, const std::string& comment, const std::string& library,
              BlockWriter& out);

// The OBJ's one material, the picture as its diffuse map.
void writeMaterial(const std::string& comment, const std::string& picture, BlockWriter& out);

void writePly(const MeshArrays& mesh, const std::string& comment, BlockWriter& out);

void writeStl(const MeshArrays& mesh, const std::string& comment, BlockWriter& out);

// The cross product of triangle t's edges from its first corner, in double: the direction of
// its STL facet normal, zero for a triangle without area. corners gets its three positions.
void getFacetCross(const MeshArrays& mesh, unsigned int t, const float* corners[3],
                   double cross[3]);

}  // namespace cubesphere

#endif
