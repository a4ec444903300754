#include "TriangleEdges.h"

void appendTriangleEdges(const std::uint32_t* indices, std::size_t count,
                         std::vector<std::uint32_t>& lines) {
    lines.reserve(lines.size() + count / 3 * 6);
    for (std::size_t i = 0; i + 2 < count; i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        lines.insert(lines.end(), {a, b, b, c, c, a});
    }
}

void appendStripEdges(int count, std::vector<std::uint32_t>& lines) {
    // A strip's odd triangles wind the other way; an outline does not care.
    for (std::uint32_t i = 0; int(i) + 2 < count; ++i)
        lines.insert(lines.end(), {i, i + 1, i + 1, i + 2, i + 2, i});
}
