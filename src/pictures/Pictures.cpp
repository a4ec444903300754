#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pictures {

namespace {

// A colour or a point; the scene is shaded in float RGB 0..1.
struct Vec {
    float x = 0;
    float y = 0;
    float z = 0;
};

Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator*(Vec a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec normalized(Vec a) {
    return a * (1.0f / std::sqrt(dot(a, a)));
}
Vec mix(Vec a, Vec b, float k) {
    return a * (1.0f - k) + b * k;
}
float clamp01(float v) {
    return std::min(1.0f, std::max(0.0f, v));
}

float smoothstep(float edge0, float edge1, float v) {
    const float k = clamp01((v - edge0) / (edge1 - edge0));
    return k * k * (3.0f - 2.0f * k);
}

unsigned char toByte(float v) {
    return static_cast<unsigned char>(clamp01(v) * 255.0f + 0.5f);
}

void putPixel(std::vector<unsigned char>& pixels, int size, int x, int y, Vec c) {
    unsigned char* p = &pixels[3 * (static_cast<size_t>(y) * size + x)];
    p[0] = toByte(c.x);
    p[1] = toByte(c.y);
    p[2] = toByte(c.z);
}

Vec rgb(int r, int g, int b) {
    return {r / 255.0f, g / 255.0f, b / 255.0f};
}

// ---- The grid --------------------------------------------------------------------------------

// 5 x 7 glyphs of the cell labels, '#' is ink.
struct Glyph {
    char code;
    const char* rows[7];
};

const Glyph glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
};

const Glyph* findGlyph(char code) {
    for (const Glyph& g : glyphs) {
        if (g.code == code) {
            return &g;
        }
    }
    return nullptr;
}

// Draws the glyph with its top-left corner at (x0, y0), each font pixel a scale x scale square.
void drawGlyph(std::vector<unsigned char>& pixels, int size, char code, int x0, int y0, int scale,
               Vec ink) {
    const Glyph* g = findGlyph(code);
    if (!g) {
        return;
    }
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 5; ++col) {
            if (g->rows[row][col] != '#') {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const int x = x0 + col * scale + dx;
                    const int y = y0 + row * scale + dy;
                    if (x >= 0 && x < size && y >= 0 && y < size) {
                        putPixel(pixels, size, x, y, ink);
                    }
                }
            }
        }
    }
}

// ---- The scene of the cube map -----------------------------------------------------------------

// Eye at the origin, ground plane below it; lengths in metres.
const float eyeHeight = 1.6f;
const float plazaRadius = 14.0f;
const float tileSize = 1.5f;
const float towerDistance = 10.0f;
const float towerRadius = 1.1f;
const float towerTop = 4.0f;  // above the eye
const float roofApex = 6.2f;  // above the eye
const float roofRadius = 1.55f;

const Vec sunDirection = normalized({0.40f, 0.66f, 0.72f});
const Vec sunColour = {1.0f, 0.96f, 0.86f};
const Vec zenithColour = rgb(58, 108, 186);
const Vec hazeColour = rgb(206, 219, 232);
const Vec hillColour = rgb(78, 108, 104);
const Vec stoneLight = rgb(214, 204, 186);
const Vec stoneDark = rgb(150, 140, 128);
const Vec groutColour = rgb(112, 104, 96);
const Vec kerbColour = rgb(96, 92, 90);
const Vec grassColour = rgb(92, 132, 70);
const Vec bandColour = rgb(236, 232, 222);

struct Tower {
    float x;
    float z;
    Vec colour;
};

const Tower towers[] = {
    {towerDistance, 0.0f, rgb(196, 58, 46)},   // +X red
    {-towerDistance, 0.0f, rgb(52, 96, 196)},  // -X blue
    {0.0f, towerDistance, rgb(232, 184, 48)},  // +Z yellow
    {0.0f, -towerDistance, rgb(54, 156, 82)},  // -Z green
};

// Integer hash of a lattice cell, so the clouds are the same on every run and every machine.
float latticeValue(int32_t x, int32_t y) {
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u;
    h ^= h >> 13;
    h *= 0x85ebca6bu;
    h ^= h >> 16;
    return (h & 0xffffu) / 65535.0f;
}

float valueNoise(float x, float y) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx);
    const int32_t iy = static_cast<int32_t>(fy);
    const float u = smoothstep(0.0f, 1.0f, x - fx);
    const float v = smoothstep(0.0f, 1.0f, y - fy);
    const float a = latticeValue(ix, iy) + (latticeValue(ix + 1, iy) - latticeValue(ix, iy)) * u;
    const float b =
        latticeValue(ix, iy + 1) + (latticeValue(ix + 1, iy + 1) - latticeValue(ix, iy + 1)) * u;
    return a + (b - a) * v;
}

// Height of the far hills as an elevation (about y of a unit direction) by azimuth; whole
// frequencies keep it continuous all the way round.
float hillHeight(float azimuth) {
    return 0.032f + 0.016f * std::sin(2.0f * azimuth + 0.7f) +
           0.010f * std::sin(5.0f * azimuth + 2.1f) + 0.004f * std::sin(11.0f * azimuth + 0.3f);
}

Vec skyColour(Vec d) {
    const float up = clamp01(d.y);
    Vec c = mix(hazeColour, zenithColour, std::sqrt(up));

    // Soft fair-weather clouds on a plane high above, thinning towards the horizon.
    if (d.y > 0.04f) {
        const float k = 1.1f / d.y;
        const float cx = d.x * k;
        const float cz = d.z * k;
        const float n =
            0.65f * valueNoise(cx, cz) + 0.35f * valueNoise(2.3f * cx + 5.3f, 2.3f * cz);
        const float cover = smoothstep(0.55f, 0.80f, n) * smoothstep(0.05f, 0.30f, d.y);
        const Vec cloud =
            mix(rgb(236, 240, 246), rgb(250, 248, 242), clamp01(dot(d, sunDirection)));
        c = mix(c, cloud, 0.85f * cover);
    }

    const float toSun = dot(d, sunDirection);
    const float glow = 0.30f * std::pow(std::max(toSun, 0.0f), 48.0f) +
                       0.10f * std::pow(std::max(toSun, 0.0f), 6.0f);
    c = c + rgb(255, 214, 150) * glow;
    // A disc of about 1.8 degrees radius with a soft rim one texel wide.
    const float disc = smoothstep(0.99945f, 0.99960f, toSun);
    return mix(c, sunColour, disc);
}

Vec fog(Vec c, float distance) {
    return mix(c, hazeColour, 1.0f - std::exp(-distance / 70.0f));
}

// How much of a ground point the towers hide from the sun: 0 lit, 1 in shadow.
float towerShadow(float px, float pz) {
    const float sx = sunDirection.x;
    const float sz = sunDirection.z;
    const float horizontal = sx * sx + sz * sz;
    float shadow = 0.0f;
    for (const Tower& tower : towers) {
        const float along = ((tower.x - px) * sx + (tower.z - pz) * sz) / horizontal;
        if (along <= 0.0f) {
            continue;
        }
        const float qx = px + sx * along - tower.x;
        const float qz = pz + sz * along - tower.z;
        const float miss = std::sqrt(qx * qx + qz * qz);
        // Height of the sun ray where it passes the tower; the roof counts as half its height.
        const float rise = -eyeHeight + sunDirection.y * along;
        const float top = 0.5f * (towerTop + roofApex);
        const float side = 1.0f - smoothstep(towerRadius * 0.92f, towerRadius * 1.08f, miss);
        const float over = 1.0f - smoothstep(top - 0.2f, top + 0.2f, rise);
        shadow = std::max(shadow, side * over);
    }
    return shadow;
}

Vec groundColour(Vec d) {
    const float t = eyeHeight / -d.y;
    const float px = d.x * t;
    const float pz = d.z * t;
    const float r = std::sqrt(px * px + pz * pz);

    Vec c;
    if (r < plazaRadius) {
        const float gx = px / tileSize;
        const float gz = pz / tileSize;
        const int parity =
            (static_cast<int>(std::floor(gx)) + static_cast<int>(std::floor(gz))) & 1;
        // Far tiles are smaller than a texel: fade their contrast to keep the plaza calm.
        const float contrast = 1.0f - smoothstep(4.0f, plazaRadius, r);
        const Vec mean = mix(stoneLight, stoneDark, 0.5f);
        c = mix(mean, parity ? stoneLight : stoneDark, contrast);
        const float ex = std::fabs(gx - std::floor(gx + 0.5f));
        const float ez = std::fabs(gz - std::floor(gz + 0.5f));
        const float grout = (1.0f - smoothstep(0.012f, 0.03f, std::min(ex, ez))) * contrast;
        c = mix(c, groutColour, 0.7f * grout);
    } else if (r < plazaRadius + 0.8f) {
        c = kerbColour;
    } else {
        const float n = valueNoise(px * 0.15f, pz * 0.15f);
        c = grassColour * (0.85f + 0.3f * n);
    }
    const float light = 0.62f + 0.38f * (1.0f - towerShadow(px, pz));
    return fog(c * light, r);
}

// The nearest tower surface along the ray from the eye, or no hit (distance < 0).
struct TowerHit {
    float distance = -1.0f;
    Vec colour;
};

TowerHit traceTowers(Vec d) {
    TowerHit best;
    const float a2 = d.x * d.x + d.z * d.z;
    if (a2 < 1e-8f) {
        return best;
    }
    const float k2 = (roofRadius / (roofApex - towerTop)) * (roofRadius / (roofApex - towerTop));
    for (const Tower& tower : towers) {
        // Wall: a vertical cylinder from the ground to towerTop.
        const float b = -(d.x * tower.x + d.z * tower.z);
        const float c = tower.x * tower.x + tower.z * tower.z - towerRadius * towerRadius;
        const float disc = b * b - a2 * c;
        if (disc >= 0.0f) {
            const float t = (-b - std::sqrt(disc)) / a2;
            const float y = d.y * t;
            if (t > 0.0f && y >= -eyeHeight && y <= towerTop &&
                (best.distance < 0.0f || t < best.distance)) {
                const Vec normal = {(d.x * t - tower.x) / towerRadius, 0.0f,
                                    (d.z * t - tower.z) / towerRadius};
                const bool band = (y > 2.9f && y < 3.4f) || (y > -eyeHeight && y < -1.3f);
                const Vec base = band ? bandColour : tower.colour;
                const float light = 0.50f + 0.50f * std::max(dot(normal, sunDirection), 0.0f);
                best.distance = t;
                best.colour = base * light;
            }
        }
        // Roof: a cone from roofRadius at towerTop to a point at roofApex.
        const float qa = a2 - k2 * d.y * d.y;
        const float qb = 2.0f * b + 2.0f * k2 * roofApex * d.y;
        const float qc = tower.x * tower.x + tower.z * tower.z - k2 * roofApex * roofApex;
        const float qd = qb * qb - 4.0f * qa * qc;
        if (qd >= 0.0f && std::fabs(qa) > 1e-8f) {
            const float root = std::sqrt(qd);
            const float roots[2] = {(-qb - root) / (2.0f * qa), (-qb + root) / (2.0f * qa)};
            for (float t : roots) {
                const float y = d.y * t;
                if (t > 0.0f && y >= towerTop && y <= roofApex &&
                    (best.distance < 0.0f || t < best.distance)) {
                    const Vec normal =
                        normalized({d.x * t - tower.x, k2 * (roofApex - y), d.z * t - tower.z});
                    const float light = 0.45f + 0.55f * std::max(dot(normal, sunDirection), 0.0f);
                    best.distance = t;
                    best.colour = mix(tower.colour, rgb(60, 56, 58), 0.45f) * light;
                }
            }
        }
    }
    if (best.distance > 0.0f) {
        best.colour = fog(best.colour, best.distance * std::sqrt(a2));
    }
    return best;
}

Vec sceneColour(Vec d) {
    const TowerHit tower = traceTowers(d);
    if (tower.distance > 0.0f && (d.y >= 0.0f || tower.distance < eyeHeight / -d.y)) {
        return tower.colour;
    }
    if (d.y < 0.0f) {
        return groundColour(d);
    }
    const float hill = hillHeight(std::atan2(d.z, d.x));
    // Hills are drawn in front of the sky, hazier towards their foot.
    const float cover = smoothstep(hill + 0.0015f, hill - 0.0015f, d.y);
    if (cover <= 0.0f) {
        return skyColour(d);
    }
    const Vec hills = mix(hillColour, hazeColour, 0.25f + 0.65f * clamp01(1.0f - d.y / hill));
    return mix(skyColour(d), hills, cover);
}

}  // namespace

Direction cubeFaceDirection(int face, float s, float t) {
    // OpenGL picks the face by the major axis and maps (sc, tc) to s = (sc / |ma| + 1) / 2,
    // t = (tc / |ma| + 1) / 2; this is that table solved for the direction.
    const float u = 2.0f * s - 1.0f;
    const float v = 2.0f * t - 1.0f;
    switch (face) {
        case 0:
            return {1.0f, -v, -u};
        case 1:
            return {-1.0f, -v, u};
        case 2:
            return {u, 1.0f, v};
        case 3:
            return {u, -1.0f, -v};
        case 4:
            return {u, -v, 1.0f};
        default:
            return {-u, -v, -1.0f};
    }
}

std::vector<unsigned char> makeGrid(int size) {
    std::vector<unsigned char> pixels(3 * static_cast<size_t>(size) * size);
    const int cell = size / 8;
    const int border = std::max(2, size / 80);
    const Vec guide = rgb(200, 204, 210);
    const Vec line = rgb(62, 70, 84);
    const Vec frame = rgb(36, 42, 54);
    const Vec marker = rgb(208, 46, 40);
    const Vec ink = rgb(44, 54, 72);
    auto paper = [](int cx, int cy) {
        if (cx == 0 && cy == 0) {
            return rgb(250, 214, 204);
        }
        return ((cx + cy) & 1) ? rgb(226, 233, 240) : rgb(247, 244, 236);
    };

    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int ox = x % cell;
            const int oy = y % cell;
            Vec c = paper(x / cell, y / cell);
            // Faint half-cell lines show how the sphere stretches each cell.
            if (ox == cell / 2 || oy == cell / 2) {
                c = guide;
            }
            // Two pixels wide, centred on the cell boundary.
            if (ox == 0 || ox == cell - 1 || oy == 0 || oy == cell - 1) {
                c = line;
            }
            if (x < border || y < border || x >= size - border || y >= size - border) {
                c = frame;
            }
            // A red right triangle fills the corner at s = 0, t = 0.
            if (x >= border && y >= border && (x - border) + (y - border) < cell * 3 / 8) {
                c = marker;
            }
            putPixel(pixels, size, x, y, c);
        }
    }

    // Labels: column letter then row digit, centred in the cell on a clear patch of paper,
    // upright when t = 0 is at the top.
    const int scale = std::max(1, cell / 21);
    const int labelWidth = 11 * scale;
    const int labelHeight = 7 * scale;
    for (int cy = 0; cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            const int x0 = cx * cell + (cell - labelWidth) / 2;
            const int y0 = cy * cell + (cell - labelHeight) / 2;
            for (int y = y0 - scale; y < y0 + labelHeight + scale; ++y) {
                for (int x = x0 - scale; x < x0 + labelWidth + scale; ++x) {
                    putPixel(pixels, size, x, y, paper(cx, cy));
                }
            }
            drawGlyph(pixels, size, static_cast<char>('A' + cx), x0, y0, scale, ink);
            drawGlyph(pixels, size, static_cast<char>('1' + cy), x0 + 6 * scale, y0, scale, ink);
        }
    }
    return pixels;
}

std::vector<unsigned char> makeCubemapFace(int face, int size) {
    std::vector<unsigned char> pixels(3 * static_cast<size_t>(size) * size);
    // Each texel is the mean of the scene at its four corners: one shading per texel, edges
    // softened, and the outermost corners lie on the cube's edges, where neighbouring faces
    // shade the very same directions. Row 0 is the top row of the picture, t = 0 on upload.
    std::vector<Vec> above(size + 1);
    std::vector<Vec> below(size + 1);
    auto shadeRow = [face, size](int row, std::vector<Vec>& out) {
        for (int col = 0; col <= size; ++col) {
            const Direction d = cubeFaceDirection(face, static_cast<float>(col) / size,
                                                  static_cast<float>(row) / size);
            out[col] = sceneColour(normalized({d.x, d.y, d.z}));
        }
    };
    shadeRow(0, above);
    for (int row = 0; row < size; ++row) {
        shadeRow(row + 1, below);
        for (int col = 0; col < size; ++col) {
            putPixel(pixels, size, col, row,
                     (above[col] + above[col + 1] + below[col] + below[col + 1]) * 0.25f);
        }
        above.swap(below);
    }
    return pixels;
}

}  // namespace Pictures
