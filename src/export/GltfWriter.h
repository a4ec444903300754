// The .glb writer (not installed): binary glTF 2.0, the JSON chunk and one binary chunk.
// The binary chunk holds, tightly packed and in this order, the positions (12 bytes a vertex),
// the normals (12), the texture coordinates (8), the 32-bit indices (4 an index) and, with a
// picture, its PNG: buffer views 0 to 4 of buffer 0. The container counts its bytes in 32 bits,
// so the caller checks glbSize before writing.
#ifndef CUBESPHERE_GLTF_WRITER_H
#define CUBESPHERE_GLTF_WRITER_H

#include <cstddef>
#include <string>
#include <vector>

#include <cubesphere/MeshExport.h>

#include "BlockWriter.h"

namespace cubesphere {

// The glTF JSON of the mesh, padded with spaces to four bytes as its chunk holds it; the comment
// (one line already) is the asset's generator. pngSize 0 for no picture.
std::string glbJson(const MeshArrays& mesh, const std::string& comment, std::size_t pngSize);

// The bytes of the binary chunk's data: the four arrays and the picture, before padding.
std::size_t glbDataSize(const MeshArrays& mesh, std::size_t pngSize);

// The whole file for that JSON and that much data.
std::size_t glbSize(const std::string& json, std::size_t data);

// The file: a 12-byte header, the JSON chunk (json from glbJson with png.size()), the binary
// chunk padded with zeros to four bytes (only the picture can leave it short).
void writeGlb(const MeshArrays& mesh, const std::string& json,
              const std::vector<unsigned char>& png, BlockWriter& out);

}  // namespace cubesphere

#endif
