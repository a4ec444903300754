// MeshExport: writes a Cubesphere to a file that other programs read, for cubesphere-export.
//
// Two formats, chosen by the file ending (any case):
//   .obj  Wavefront OBJ text: v (position), vn (normal), vt (texture coordinate) per vertex, in
//         the mesh's vertex order, then one f line per triangle, v/vt/vn numbers counted from 1.
//         Numbers are written in the shortest form that reads back as the same 32-bit float.
//   .ply  binary little-endian PLY: one vertex element per vertex with float x, y, z, nx, ny, nz,
//         s, t (the mesh's interleaved record), one face element per triangle as a uchar count 3
//         and three uint indices.
// Triangles wind counter-clockwise seen from outside, as in the mesh. Texture coordinates are
// written as the mesh holds them: t = 0 is the first row of the picture as the demo uploads it
// (its top row), so tools that put v = 0 at the bottom show each face's picture upside down.
// The file appears whole or not at all: it is written under a temporary name in the same folder
// and renamed over the target at the end.
#ifndef MESH_EXPORT_H
#define MESH_EXPORT_H

#include <string>

#include "Cubesphere.h"

enum class MeshFormat { unknown, obj, ply };

MeshFormat getMeshFormat(const std::string& path);

// comment: one line saying how the file was made, written at the top of the file (line breaks in
// it become spaces). On failure returns false, leaves no file behind and puts a one-line message
// into error.
bool exportMesh(const Cubesphere& sphere, const std::string& path, const std::string& comment,
                std::string& error);

#endif
