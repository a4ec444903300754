#include <cubesphere/Relief.h>

#include <cmath>
#include <cstdint>

namespace cubesphere {

namespace {

// Improved gradient noise (Perlin 2002) with its analytic gradient: the twelve gradients of the
// cube's edge midpoints, chosen at each lattice point by an integer hash (no permutation table,
// so nothing to fill and no period short enough to show on a planet). Its value is scaled by
// 0.8 so that it stays inside [-1, 1]: the sum of the eight corners' terms is at most
// sqrt(3) / 2 * sqrt(2) = 1.22 before.
constexpr double noiseScale = 0.8;

// Stored as doubles: the corners' dot products then need no conversion.
constexpr double gradients[12][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                                     {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
                                     {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};

// A 64-bit mix of the lattice point and the seed (one round of SplitMix64's finaliser), its top
// bits scaled to 0..11 by a multiply rather than a division. The products of each axis are made
// once for the lattice cell's two planes: h = seed C0 ^ x C1 ^ y C2 ^ z C3, then mixed.
unsigned int mixLattice(std::uint64_t h) {
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return unsigned(((h >> 32) * 12) >> 32);
}

double fade(double t) {
    return t * t * t * (t * (t * 6 - 15) + 10);
}
double fadeSlope(double t) {
    return 30 * t * t * (t * (t - 2) + 1);
}

double lerp(double a, double b, double t) {
    return a + t * (b - a);
}

// The noise at p and, when gradient is not null, its gradient. The sum of the corners' terms,
// weight (a product of fades) times dot (the corner's gradient with the offset from it), is taken
// as nested interpolations, along x, then y, then z, which shares the products between corners.
// Its gradient is the same sum differentiated: the fades' slopes times the interpolated
// differences of the dots, plus the corners' gradients interpolated with the same weights.
double noise(const double p[3], std::uint64_t seed, double* gradient) {
    constexpr std::uint64_t axisFactors[3] = {0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                                              0xD6E8FEB86659FD93ull};
    double u[3], w[3], r[3][2];  // r: the offsets from the cell's low and high sides
    std::uint64_t planes[3][2];
    for (int c = 0; c < 3; ++c) {
        double f = std::floor(p[c]);
        std::int64_t cell = std::int64_t(f);
        u[c] = p[c] - f;
        r[c][0] = u[c];
        r[c][1] = u[c] - 1;
        w[c] = fade(u[c]);
        planes[c][0] = std::uint64_t(cell) * axisFactors[c];
        planes[c][1] = std::uint64_t(cell + 1) * axisFactors[c];
    }
    const std::uint64_t seedPart = seed * 0x9E3779B97F4A7C15ull;
    // Corner k is at (k & 1, k >> 1 & 1, k >> 2 & 1) from the cell's low corner.
    const double* g[8];
    double dots[8];
    for (int k = 0; k < 8; ++k) {
        int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
        g[k] = gradients[mixLattice(seedPart ^ planes[0][dx] ^ planes[1][dy] ^ planes[2][dz])];
        dots[k] = g[k][0] * r[0][dx] + g[k][1] * r[1][dy] + g[k][2] * r[2][dz];
    }
    // Along x: four edges, at y and z of the cell's sides.
    double alongX[4], stepX[4];
    for (int e = 0; e < 4; ++e) {
        stepX[e] = dots[2 * e + 1] - dots[2 * e];
        alongX[e] = dots[2 * e] + w[0] * stepX[e];
    }
    double alongY[2] = {lerp(alongX[0], alongX[1], w[1]), lerp(alongX[2], alongX[3], w[1])};
    double value = lerp(alongY[0], alongY[1], w[2]);
    if (gradient) {
        double slope[3];
        for (int c = 0; c < 3; ++c)
            slope[c] = fadeSlope(u[c]);
        double stepXY[2] = {lerp(stepX[0], stepX[1], w[1]), lerp(stepX[2], stepX[3], w[1])};
        double first[3] = {slope[0] * lerp(stepXY[0], stepXY[1], w[2]),
                           slope[1] * lerp(alongX[1] - alongX[0], alongX[3] - alongX[2], w[2]),
                           slope[2] * (alongY[1] - alongY[0])};
        for (int c = 0; c < 3; ++c) {
            double x[4];
            for (int e = 0; e < 4; ++e)
                x[e] = lerp(g[2 * e][c], g[2 * e + 1][c], w[0]);
            double y0 = lerp(x[0], x[1], w[1]), y1 = lerp(x[2], x[3], w[1]);
            gradient[c] = noiseScale * (first[c] + lerp(y0, y1, w[2]));
        }
    }
    return noiseScale * value;
}

int getOctaves(const Relief& relief) {
    return relief.octaves < 0 ? 0 : relief.octaves > 30 ? 30 : relief.octaves;
}

double sumOctaves(const Relief& relief, const UnitVector& d, double* gradient) {
    if (gradient)
        gradient[0] = gradient[1] = gradient[2] = 0;
    if (!relief.enabled)
        return 0;
    double height = 0, frequency = relief.baseFrequency, amplitude = relief.amplitude;
    int octaves = getOctaves(relief);
    for (int k = 0; k < octaves; ++k) {
        // Each octave its own seed, so that octaves do not line up at the origin's lattice point.
        std::uint64_t seed = std::uint64_t(relief.seed) * 64 + unsigned(k);
        double p[3] = {d.x * frequency, d.y * frequency, d.z * frequency}, g[3];
        height += amplitude * noise(p, seed, gradient ? g : nullptr);
        if (gradient)
            for (int c = 0; c < 3; ++c)
                gradient[c] += amplitude * frequency * g[c];
        frequency *= 2;
        amplitude *= 0.5;
    }
    return height;
}

}  // namespace

double getReliefHeight(const Relief& relief, const UnitVector& direction) {
    double length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                              direction.z * direction.z);
    if (!(length > 0) || !std::isfinite(length))
        return 0;
    UnitVector d{direction.x / length, direction.y / length, direction.z / length};
    return sumOctaves(relief, d, nullptr);
}

double getReliefHeight(const Relief& relief, const UnitVector& direction, double gradient[3]) {
    return sumOctaves(relief, direction, gradient);
}

UnitVector getReliefNormal(const Relief& relief, const UnitVector& d) {
    double g[3];
    double height = sumOctaves(relief, d, g);
    return getReliefNormal(d, height, g);
}

UnitVector getReliefNormal(const UnitVector& d, double height, const double g[3]) {
    // The ground is r(d) = (1 + h(d)) d; its normal is d less the tangential part of grad h
    // over the distance from the centre.
    double along = g[0] * d.x + g[1] * d.y + g[2] * d.z;
    double scale = 1 / (1 + height);
    double n[3] = {d.x - (g[0] - along * d.x) * scale, d.y - (g[1] - along * d.y) * scale,
                   d.z - (g[2] - along * d.z) * scale};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {n[0] / length, n[1] / length, n[2] / length};
}

double getReliefLimit(const Relief& relief) {
    if (!relief.enabled)
        return 0;
    double limit = 0, amplitude = std::fabs(relief.amplitude);
    for (int k = 0; k < getOctaves(relief); ++k, amplitude *= 0.5)
        limit += amplitude;
    return limit;
}

// Linear interpolation over a triangle of circumradius rho departs from a function by at most
// half its largest second derivative times rho^2, and a triangle whose longest side is spacing
// has rho at most spacing / sqrt 3 where it is acute (an obtuse one departs no more than along
// its longest side, spacing / 2). The noise's second derivative is at most noiseCurvature per
// unit of its lattice squared (9.4 measured at 200,000 points, with a margin), and never more
// than its range allows: an octave contributes at most twice its amplitude.
double getReliefError(const Relief& relief, double spacing) {
    constexpr double noiseCurvature = 12.0;
    if (!relief.enabled)
        return 0;
    double error = 0, frequency = relief.baseFrequency, amplitude = std::fabs(relief.amplitude);
    for (int k = 0; k < getOctaves(relief); ++k) {
        double x = frequency * spacing;
        double bound = amplitude * noiseCurvature * x * x / 6;
        error += bound < 2 * amplitude ? bound : 2 * amplitude;
        frequency *= 2;
        amplitude *= 0.5;
    }
    return error;
}

}  // namespace cubesphere
