// MeshExport: writes a mesh to a file that other programs read, chosen by the file ending: any
// mesh's arrays (exportMesh), or a cube sphere built for the file (exportSphere).
// The data model is MeshArrays: arrays borrowed from a mesh that outlives the call, per vertex a
// position (x, y, z), a unit normal (x, y, z) and a texture coordinate (s, t), t = 0 on the
// picture's top row; three vertex numbers per triangle, counter-clockwise seen from outside.
// Every function reports failure as false and a one-line message; none prints or ends the
// process, and a failed export leaves every file as it was.
#ifndef CUBESPHERE_MESH_EXPORT_H
#define CUBESPHERE_MESH_EXPORT_H

#include <string>

#include <cubesphere/Cubesphere.h>
#include <cubesphere/Grid.h>
#include <cubesphere/WeldedCubesphere.h>

namespace cubesphere {

// The four formats, by file ending in any case:
//   .obj  Wavefront OBJ text: v (position), vn (normal), vt (texture coordinate) per vertex, in
//         the mesh's vertex order, then one f line per triangle, v/vt/vn numbers counted from 1.
//         Numbers are written in the shortest form that reads back as the same 32-bit float.
//         With a picture, a material file of the same name ending in .mtl is written beside it
//         (one material, the picture as its diffuse map) and the OBJ names it.
//   .ply  binary little-endian PLY: one vertex element per vertex with float x, y, z, nx, ny, nz,
//         texture_u, texture_v, one face element per triangle as a uchar count 3 and three uint
//         indices.
//   .glb  binary glTF 2.0: one buffer holding the positions, the normals, the texture
//         coordinates (each tightly packed, in that order) and the 32-bit triangle indices; one
//         accessor for each, the positions' with their bounds; one mesh of one triangle
//         primitive, one node, one scene. The comment is the asset's generator. With a picture,
//         the picture too, embedded as PNG after the indices, and a material that shows it.
//         The container counts its bytes in 32 bits: a mesh that would pass 4 GiB is refused.
//   .stl  binary STL: an 80-byte header, the triangle count, then per triangle its unit normal
//         (computed from its corners) and its three corners; positions only.
// Each file says the texture coordinates the way its readers expect: OBJ and PLY put v = 0 at
// the bottom of the picture, so they hold v = 1 - t; glTF puts (0, 0) at the top left, so it
// holds t itself.
enum class MeshFormat { unknown, obj, ply, glb, stl };

MeshFormat getMeshFormat(const std::string& path);

struct MeshArrays {
    const float* positions;
    const float* normals;
    const float* texCoords;
    unsigned int vertexCount;
    const unsigned int* indices;
    unsigned int indexCount;
};

MeshArrays getMeshArrays(const Cubesphere& sphere);
MeshArrays getMeshArrays(const WeldedCubesphere& sphere);

// What exportMesh and exportSphere refuse before they build or write anything: a path whose
// ending names no format (or that is an ending alone, ".obj"), a picture for a format that takes
// none. A program checks its command line with it to fail early with the same words.
bool checkExportPath(const std::string& path, const std::string& picture, std::string& error);

// comment: one line saying how the file was made, written at the top of the file (line breaks in
// it become spaces). picture: the picture the mesh shows, a BMP file as a path from the output's
// folder (or an absolute path); empty for none. An OBJ names it in a material file of its own;
// a .glb reads it and embeds it as PNG (8 bits a pixel as grey, 24 and 32 as RGB since a BMP
// pixel's fourth byte is unused, 32 with BI_BITFIELDS masks as the masks say, RGBA with an
// alpha mask); only a regular file is read, a FIFO, a device or a folder is refused at once.
// PLY and STL take no picture. The arrays are refused before anything is written when one is
// missing (a null pointer), when there is no triangle or the index count is not whole
// triangles, an index names a vertex past the count, a number is not finite, for glTF (whose
// readers require it) a normal is not of unit length, or for STL (whose facet normals come
// from the corners) a triangle has no area. On failure, running out of memory
// included, returns false, leaves every file as it was and puts a one-line message into error,
// each path in it quoted as a POSIX shell would read it back (the BMP reader's own sentence
// after it as the reader wrote it).
// A file appears whole or not at all: it is written under a temporary name beside its target
// (within the folder's file-name limit, cut before a character), synced to the disk, and renamed
// over the target, whose folder is then synced; an OBJ and its material are both written first
// and replaced together, never mixed with another export's of the same files. A replaced file
// keeps its mode, extended attributes and access control list (and, for root, its owner), or
// is not replaced; a path that is a symbolic link writes the file the link names and keeps the
// link, but in a sticky world-writable folder only the caller's or the folder owner's link is
// followed (the kernel's protected_symlinks rule). Names written into a file are made safe
// for it: comments become one line (control characters as spaces), glTF's JSON is valid UTF-8
// (each byte that is not part of well-formed UTF-8 as U+FFFD), and an OBJ names its material
// file and its picture as its readers read them: "./" before a name that starts with '-' or a
// space, and a refusal for a name that no prefix saves (one that is not UTF-8 or holds a
// control character, a space other than U+0020, two spaces in a row or one at its end, or a
// word after a space that starts with '-').
bool exportMesh(const MeshArrays& mesh, const std::string& path, const std::string& comment,
                const std::string& picture, std::string& error);

inline bool exportMesh(const Cubesphere& sphere, const std::string& path,
                       const std::string& comment, std::string& error) {
    return exportMesh(getMeshArrays(sphere), path, comment, "", error);
}

// The three meshes of the sphere: Cubesphere's flat and smooth builds, and the WeldedCubesphere.
enum class MeshBuild { flat, smooth, welded };

// A sphere to build and write. exportSphere refuses, as the export tool does, a radius outside
// the normal floats, 1.17549435e-38 to 3.40282347e+38 (below them the facets collapse; NaN and
// infinity are no radius), a level outside 0 to Cubesphere::maxSubdivision, and a build or grid
// that is none of the enumerators.
struct SphereOptions {
    float radius = 1.0f;
    int subdivision = 3;
    MeshBuild build = MeshBuild::flat;
    Grid grid = Grid::equalAngle;
};

// What a file holds.
struct MeshCounts {
    unsigned int vertexCount = 0;
    unsigned int indexCount = 0;
};

// Builds the sphere and writes it to path as exportMesh does (the same comment, picture and
// failures); written gets the counts of the mesh in the file. The build makes only the arrays
// that the writers read (no interleaved records, no line indices) and is gone when this returns.
bool exportSphere(const SphereOptions& sphere, const std::string& path, const std::string& comment,
                  const std::string& picture, MeshCounts& written, std::string& error);

}  // namespace cubesphere

#endif
