// Vectors: the 2-, 3- and 4-component single-precision vectors of the math module.
//
// Plain value types with public components and no heap storage; copying copies the components.
// Matrix4 takes Vector3 points, directions and rotation axes and returns (pitch, yaw, roll) in
// degrees as a Vector3; the text overlay takes its colour (red, green, blue, alpha) as a Vector4
// and its scale factors as a Vector2. A default-constructed vector is all zeros.
#ifndef VECTORS_H
#define VECTORS_H

#include <cmath>

struct Vector2 {
    float x = 0;
    float y = 0;

    Vector2() = default;
    Vector2(float x, float y) : x(x), y(y) {}
};

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    Vector3() = default;
    Vector3(float x, float y, float z) : x(x), y(y), z(z) {}

    float length() const { return std::sqrt(x * x + y * y + z * z); }

    // No guard: a zero vector becomes non-finite. lookAt relies on the caller for that.
    Vector3& normalize() {
        const float inv = 1.0f / length();
        x *= inv;
        y *= inv;
        z *= inv;
        return *this;
    }

    Vector3 operator+(const Vector3& rhs) const { return {x + rhs.x, y + rhs.y, z + rhs.z}; }
    Vector3 operator-(const Vector3& rhs) const { return {x - rhs.x, y - rhs.y, z - rhs.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
};

inline float dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    Vector4() = default;
    Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
};

#endif
