// The six faces of the cube as rotations of face 0 (+X), in the mesh's face order +X, -X, +Y, -Y,
// +Z, -Z: the one description of the faces that every build of the mesh library and the grids'
// face maps (toFace, fromFace) use (not installed). Face f's vector is (sign[0] v[axis[0]],
// sign[1] v[axis[1]], sign[2] v[axis[2]]) of a face-0 vector v. A rotation keeps triangles
// counter-clockwise from outside, and a mapped value is bit for bit the face-0 value or its
// negation (a product with -1 is exact; only a NaN, which is no number, keeps its sign bit).
#ifndef CUBE_FACES_H
#define CUBE_FACES_H

struct FaceMap {
    int axis[3];
    float sign[3];
};

constexpr FaceMap faceMaps[6] = {
    {{0, 1, 2}, {1, 1, 1}},    // +X: ( x,  y,  z)
    {{0, 1, 2}, {-1, 1, -1}},  // -X: (-x,  y, -z)
    {{2, 0, 1}, {-1, 1, -1}},  // +Y: (-z,  x, -y)
    {{2, 0, 1}, {-1, -1, 1}},  // -Y: (-z, -x,  y)
    {{2, 1, 0}, {-1, 1, 1}},   // +Z: (-z,  y,  x)
    {{2, 1, 0}, {1, 1, -1}},   // -Z: ( z,  y, -x)
};

template <typename Real>
void mapToFace(const FaceMap& map, const Real* v, Real* out) {
    for (int c = 0; c < 3; ++c)
        out[c] = Real(map.sign[c]) * v[map.axis[c]];
}

// The inverse: the face-0 vector of face f's vector v (each sign is its own inverse).
template <typename Real>
void mapFromFace(const FaceMap& map, const Real* v, Real* out) {
    for (int c = 0; c < 3; ++c)
        out[map.axis[c]] = Real(map.sign[c]) * v[c];
}

#endif
