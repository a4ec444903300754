// TriangleEdges: line indices that outline triangles, for drawing a wireframe where the GL has
// no polygon mode (WebGL 2, see Platform.h). Each triangle (a, b, c) gives the three lines a-b,
// b-c and c-a, in that order, so an edge that two triangles share is listed twice, once for
// each of them, just as a polygon mode that outlines every triangle draws it. No GL here.
#ifndef TRIANGLE_EDGES_H
#define TRIANGLE_EDGES_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends 2 x count line indices for the count / 3 triangles of `indices` (three per triangle);
// a last incomplete triangle is left out.
void appendTriangleEdges(const std::uint32_t* indices, std::size_t count,
                         std::vector<std::uint32_t>& lines);
// Appends the edges of the count - 2 triangles of a triangle strip of vertices 0 .. count - 1,
// triangle i being (i, i + 1, i + 2); nothing for fewer than 3 vertices.
void appendStripEdges(int count, std::vector<std::uint32_t>& lines);

#endif
