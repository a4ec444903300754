// Matrices: the 2 x 2, 3 x 3 and 4 x 4 single-precision matrices of the math module.
//
// Matrix4 is the one the program works with: the Application builds its model, view, projection
// and normal matrices with it and the text overlay builds each string's transform with it.
// Matrix3 and Matrix2 serve Matrix4's block inversions and Euler-angle extraction.
//
// Data model: every matrix stores its elements column-major, as OpenGL expects them; element
// m[N * c + r] is row r, column c. In a Matrix4, m[12..14] hold the translation, m[3], m[7],
// m[11] the projective (bottom) row, and columns 0..2 of the upper-left block the rotated x, y and
// z axes. A default-constructed matrix is the identity.
//
// Every operation that changes a matrix works in place and returns the matrix, so that calls
// chain. Every transform multiplies on the left: m.rotateY(a).rotateX(b) gives Rx(b) x Ry(a), the
// new transform applied after those already in the matrix. Angles are in degrees. Plain value
// types: no heap, no shared state; nothing reports an error (see invert for singular matrices).
#ifndef MATRICES_H
#define MATRICES_H

#include "Vectors.h"

constexpr float DEG2RAD = 3.141593f / 180;
constexpr float RAD2DEG = 180 / 3.141593f;
// Every singularity and near-zero test of the math module uses this threshold.
constexpr float EPSILON = 0.00001f;

class Matrix2 {
public:
    Matrix2() : m{1, 0, 0, 1} {}
    Matrix2(float m0, float m1, float m2, float m3) : m{m0, m1, m2, m3} {}

    const float* get() const { return m; }
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }

    Matrix2 operator*(const Matrix2& rhs) const;
    Matrix2 operator-(const Matrix2& rhs) const;
    Matrix2 operator-() const;

    Matrix2& transpose();
    float getDeterminant() const;
    // A singular matrix (|det| <= EPSILON) becomes the identity; test the determinant first to
    // tell that from a real inverse.
    Matrix2& invert();
    // Rotation angle in degrees, -180..180.
    float getAngle() const;

private:
    float m[4];
};

class Matrix3 {
public:
    Matrix3() : m{1, 0, 0, 0, 1, 0, 0, 0, 1} {}
    Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
            float m8)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8} {}

    const float* get() const { return m; }
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }

    Matrix3& transpose();
    float getDeterminant() const;
    // A singular matrix (|det| <= EPSILON) becomes the identity.
    Matrix3& invert();
    // (pitch, yaw, roll) in degrees with the matrix = Rx(pitch) x Ry(yaw) x Rz(roll); yaw is
    // within -90..90. Not a number when |m[6]| > 1.
    Vector3 getAngle() const;

private:
    float m[9];
};

class Matrix4 {
public:
    Matrix4() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7,
            float m8, float m9, float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15} {}

    // The 16 elements, contiguous and column-major, for glUniformMatrix4fv without transpose.
    const float* get() const { return m; }
    float operator[](int index) const { return m[index]; }
    float& operator[](int index) { return m[index]; }

    Matrix4 operator*(const Matrix4& rhs) const;

    Matrix4& transpose();
    float getDeterminant() const;
    // Determinant of the 3 x 3 matrix of these nine values.
    float getCofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                      float m7, float m8) const;

    // Affine path for a bottom row of exactly (0, 0, 0, 1), the general one otherwise.
    Matrix4& invert();
    // Rotation plus translation only: nothing is checked.
    Matrix4& invertEuclidean();
    // A singular 3 x 3 block becomes the identity block; the translation is still recomputed.
    Matrix4& invertAffine();
    // For an invertible upper-left 2 x 2 block; a singular one is replaced by the identity and
    // the result is not an inverse.
    Matrix4& invertProjective();
    // A singular matrix (|det| <= EPSILON) becomes the identity.
    Matrix4& invertGeneral();

    Matrix4& translate(float x, float y, float z);
    Matrix4& translate(const Vector3& v);
    Matrix4& scale(float s);
    Matrix4& scale(float x, float y, float z);
    // The axis is used as given: a non-unit axis also scales.
    Matrix4& rotate(float angle, float x, float y, float z);
    Matrix4& rotate(float angle, const Vector3& axis);
    Matrix4& rotateX(float angle);
    Matrix4& rotateY(float angle);
    Matrix4& rotateZ(float angle);

    // Point column 2 (the z axis) from the matrix's own position toward target, keeping the
    // translation and the bottom row. A target at the position, or an up vector parallel to the
    // direction, gives non-finite elements.
    Matrix4& lookAt(float tx, float ty, float tz);
    Matrix4& lookAt(const Vector3& target);
    Matrix4& lookAt(float tx, float ty, float tz, float ux, float uy, float uz);
    Matrix4& lookAt(const Vector3& target, const Vector3& up);

    Matrix3 getRotationMatrix() const;
    // (pitch, yaw, roll) in degrees with the rotation block = Rx(pitch) x Ry(yaw) x Rz(roll); yaw
    // is within -90..90. Not a number when |m[8]| > 1.
    Vector3 getAngle() const;

private:
    float m[16];
};

// The orthographic projection of a window of width x height pixels with its origin at the
// bottom-left corner: x 0..width and y 0..height onto -1..1, z negated (near -1, far 1). The two
// scales are 2 / width and 2 / height in float; a zero size gives an infinite scale.
Matrix4 windowOrtho(int width, int height);

#endif
