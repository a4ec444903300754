// Test helper: what a reader that welds a triangle soup by exact position sees in it. Points are
// told apart by the bits of their three coordinates, as STL readers and mesh tools do before any
// tolerance; then every edge must lie in exactly two triangles, once in each direction, the
// triangles round every point must form one fan, and the surface must be one piece.
#ifndef CLOSED_SURFACE_H
#define CLOSED_SURFACE_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <ostream>
#include <vector>

struct SurfaceReport {
    long long points = 0;  // distinct positions that triangles use
    long long edges = 0;   // distinct unordered pairs of points joined by a triangle side
    long long triangles = 0;
    long long unusedPoints = 0;   // positions in the array that no triangle uses
    long long badEdgeSides = 0;   // triangle sides without exactly one opposite partner
    long long pinchedPoints = 0;  // points whose triangles form more than one fan
    long long degenerate = 0;     // triangles with a point twice
    long long pieces = 0;         // connected pieces

    long long euler() const { return points - edges + triangles; }
    bool closedSphere() const {
        return unusedPoints == 0 && badEdgeSides == 0 && pinchedPoints == 0 && degenerate == 0 &&
               pieces == 1 && euler() == 2;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SurfaceReport& r) {
    return out << r.points << " points, " << r.edges << " edges, " << r.triangles
               << " triangles (Euler characteristic " << r.euler() << "), " << r.unusedPoints
               << " unused points, " << r.badEdgeSides << " unmatched edge sides, "
               << r.pinchedPoints << " pinched points, " << r.degenerate << " degenerate, "
               << r.pieces << " pieces";
}

// positions: x, y, z per entry; corners: three entries per triangle, counter-clockwise seen
// from the side that should be outside.
inline SurfaceReport describeSurface(const float* positions, std::size_t count,
                                     const unsigned int* corners, std::size_t cornerCount) {
    SurfaceReport report;
    report.triangles = (long long)(cornerCount / 3);

    // One number per distinct bit pattern of a position: sort (bits, entry) and count the runs.
    struct Entry {
        std::uint32_t x, y, z;
        unsigned int entry;
    };
    std::vector<Entry> entries(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t bits[3];
        std::memcpy(bits, positions + 3 * k, sizeof bits);
        entries[k] = {bits[0], bits[1], bits[2], unsigned(k)};
    }
    auto samePosition = [](const Entry& a, const Entry& b) {
        return a.x == b.x && a.y == b.y && a.z == b.z;
    };
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z;
    });
    std::vector<unsigned int> pointOf(count);
    unsigned int* point = pointOf.data();
    unsigned int distinct = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0 && !samePosition(entries[k], entries[k - 1])) {
            ++distinct;
        }
        point[entries[k].entry] = distinct;
    }
    distinct = count > 0 ? distinct + 1 : 0;

    // Each point's corners as the pair (next, after next) of its triangle.
    std::vector<std::size_t> start(distinct + 1, 0);
    for (std::size_t q = 0; q < cornerCount; ++q) {
        ++start[point[corners[q]] + 1];
    }
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::array<unsigned int, 2>> fanPairs(cornerCount);
    std::array<unsigned int, 2>* fans = fanPairs.data();
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    std::vector<unsigned int> parents(distinct);
    std::iota(parents.begin(), parents.end(), 0u);
    unsigned int* parent = parents.data();
    auto root = [&](unsigned int v) {
        while (parent[v] != v) {
            v = parent[v] = parent[parent[v]];
        }
        return v;
    };
    for (std::size_t t = 0; t + 2 < cornerCount; t += 3) {
        const unsigned int p[3] = {point[corners[t]], point[corners[t + 1]], point[corners[t + 2]]};
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
            ++report.degenerate;
        }
        for (int k = 0; k < 3; ++k) {
            fans[fill[p[k]]++] = {p[(k + 1) % 3], p[(k + 2) % 3]};
        }
        parent[root(p[1])] = root(p[0]);
        parent[root(p[2])] = root(p[0]);
    }

    for (unsigned int v = 0; v < distinct; ++v) {
        const std::size_t first = start[v], size = start[v + 1] - first;
        if (size == 0) {
            ++report.unusedPoints;
            continue;
        }
        ++report.points;
        if (root(v) == v) {
            ++report.pieces;
        }
        // Edges counted once, from their lower end.
        for (std::size_t k = 0; k < 2 * size; ++k) {
            const unsigned int a = fans[first + k / 2][k % 2];
            bool seen = a < v;
            for (std::size_t l = 0; l < k && !seen; ++l) {
                seen = fans[first + l / 2][l % 2] == a;
            }
            report.edges += !seen;
        }
        // Side v -> a needs exactly one partner a -> v: a is the second of exactly one pair, and
        // the first of exactly one.
        for (std::size_t k = 0; k < size; ++k) {
            const unsigned int a = fans[first + k][0];
            long long asFirst = 0, asSecond = 0;
            for (std::size_t l = 0; l < size; ++l) {
                asFirst += fans[first + l][0] == a;
                asSecond += fans[first + l][1] == a;
            }
            if (asFirst != 1 || asSecond != 1) {
                ++report.badEdgeSides;
            }
        }
        // One fan: following first -> second from any neighbour visits all of them.
        std::size_t steps = 0;
        unsigned int at = fans[first][0];
        do {
            std::size_t k = 0;
            while (k < size && fans[first + k][0] != at) {
                ++k;
            }
            if (k == size) {
                break;
            }
            at = fans[first + k][1];
            ++steps;
        } while (at != fans[first][0] && steps <= size);
        if (steps != size || at != fans[first][0]) {
            ++report.pinchedPoints;
        }
    }
    return report;
}

#endif
