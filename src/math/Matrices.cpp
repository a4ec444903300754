#include "Matrices.h"

#include <cmath>

namespace {

// Euler angles of the rotation block R = Rx(pitch) x Ry(yaw) x Rz(roll), given by its elements
// (row, column); shared by Matrix3 and Matrix4.
//
// The yaw comes from asin and so lies in -90..90, where cos(yaw) >= 0; pitch and roll then come
// from atan2 of elements that carry cos(yaw) as a common factor. A yaw beyond 90 degrees in the
// angles that built the matrix shows up as its equivalent triple (pitch + 180, 180 - yaw,
// roll + 180), which builds the same matrix. Moving the yaw beyond 90 without also moving pitch
// and roll would return angles of a different matrix.
//
// Gimbal lock is cos(yaw) = 0, when the whole of row 0 but the sin(yaw) element vanishes; then
// only pitch +- roll is known and the roll is taken as 0. The test looks at both row-0 elements
// because one of them alone also vanishes for a roll of +-90 degrees.
Vector3 eulerAngles(float r00, float r01, float r02, float r10, float r11, float r12, float r22) {
    const float yaw = RAD2DEG * std::asin(r02);
    float pitch;
    float roll;
    if (-EPSILON < r00 && r00 < EPSILON && -EPSILON < r01 && r01 < EPSILON) {
        // Rx(p) x Ry(90) x Rz(r) has (r10, r11) = (sin(p + r), cos(p + r)) and Rx(p) x Ry(-90)
        // x Rz(r) has (sin(r - p), cos(r - p)): pitch p + r, or p - r, with roll 0 rebuilds it.
        roll = 0;
        pitch = RAD2DEG * std::atan2(r02 < 0 ? -r10 : r10, r11);
    } else {
        roll = RAD2DEG * std::atan2(-r01, r00);
        pitch = RAD2DEG * std::atan2(-r12, r22);
    }
    return {pitch, yaw, roll};
}

// Determinant of the 3 x 3 minor of a 4 x 4 column-major matrix without the given row and column.
float minor4(const float* a, int row, int col) {
    float v[9];
    int n = 0;
    for (int c = 0; c < 4; ++c) {
        if (c == col) {
            continue;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != row) {
                v[n++] = a[4 * c + r];
            }
        }
    }
    return v[0] * (v[4] * v[8] - v[5] * v[7]) - v[1] * (v[3] * v[8] - v[5] * v[6]) +
           v[2] * (v[3] * v[7] - v[4] * v[6]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Matrix2

Matrix2 Matrix2::operator*(const Matrix2& rhs) const {
    return {m[0] * rhs.m[0] + m[2] * rhs.m[1], m[1] * rhs.m[0] + m[3] * rhs.m[1],
            m[0] * rhs.m[2] + m[2] * rhs.m[3], m[1] * rhs.m[2] + m[3] * rhs.m[3]};
}

Matrix2 Matrix2::operator-(const Matrix2& rhs) const {
    return {m[0] - rhs.m[0], m[1] - rhs.m[1], m[2] - rhs.m[2], m[3] - rhs.m[3]};
}

Matrix2 Matrix2::operator-() const {
    return {-m[0], -m[1], -m[2], -m[3]};
}

Matrix2& Matrix2::transpose() {
    const float t = m[1];
    m[1] = m[2];
    m[2] = t;
    return *this;
}

float Matrix2::getDeterminant() const {
    return m[0] * m[3] - m[1] * m[2];
}

Matrix2& Matrix2::invert() {
    const float det = getDeterminant();
    if (std::fabs(det) <= EPSILON) {
        *this = Matrix2();
        return *this;
    }
    const float i = 1.0f / det;
    *this = Matrix2(m[3] * i, -m[1] * i, -m[2] * i, m[0] * i);
    return *this;
}

float Matrix2::getAngle() const {
    return RAD2DEG * std::atan2(m[1], m[0]);
}

// ---------------------------------------------------------------------------------------------
// Matrix3

Matrix3& Matrix3::transpose() {
    float t = m[1];
    m[1] = m[3];
    m[3] = t;
    t = m[2];
    m[2] = m[6];
    m[6] = t;
    t = m[5];
    m[5] = m[7];
    m[7] = t;
    return *this;
}

float Matrix3::getDeterminant() const {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3& Matrix3::invert() {
    const float t[9] = {
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const float det = m[0] * t[0] + m[1] * t[3] + m[2] * t[6];
    if (std::fabs(det) <= EPSILON) {
        *this = Matrix3();
        return *this;
    }
    const float inv = 1.0f / det;
    for (int k = 0; k < 9; ++k) {
        m[k] = t[k] * inv;
    }
    return *this;
}

Vector3 Matrix3::getAngle() const {
    return eulerAngles(m[0], m[3], m[6], m[1], m[4], m[7], m[8]);
}

// ---------------------------------------------------------------------------------------------
// Matrix4

Matrix4 Matrix4::operator*(const Matrix4& rhs) const {
    Matrix4 r;
    for (int c = 0; c < 4; ++c) {
        const float* b = rhs.m + 4 * c;
        for (int row = 0; row < 4; ++row) {
            r.m[4 * c + row] =
                m[row] * b[0] + m[4 + row] * b[1] + m[8 + row] * b[2] + m[12 + row] * b[3];
        }
    }
    return r;
}

Matrix4& Matrix4::transpose() {
    static const int pairs[6][2] = {{1, 4}, {2, 8}, {3, 12}, {6, 9}, {7, 13}, {11, 14}};
    for (const auto& p : pairs) {
        const float t = m[p[0]];
        m[p[0]] = m[p[1]];
        m[p[1]] = t;
    }
    return *this;
}

float Matrix4::getDeterminant() const {
    return m[0] * minor4(m, 0, 0) - m[1] * minor4(m, 1, 0) + m[2] * minor4(m, 2, 0) -
           m[3] * minor4(m, 3, 0);
}

float Matrix4::getCofactor(float m0, float m1, float m2, float m3, float m4, float m5, float m6,
                           float m7, float m8) const {
    return m0 * (m4 * m8 - m5 * m7) - m1 * (m3 * m8 - m5 * m6) + m2 * (m3 * m7 - m4 * m6);
}

Matrix4& Matrix4::invert() {
    // Exact comparison: only a bottom row that is exactly (0, 0, 0, 1) is affine.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0 && m[15] == 1) {
        return invertAffine();
    }
    return invertGeneral();
}

Matrix4& Matrix4::invertEuclidean() {
    const float tx = m[12], ty = m[13], tz = m[14];
    const float r[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
    m[1] = r[3];
    m[4] = r[1];
    m[2] = r[6];
    m[8] = r[2];
    m[6] = r[7];
    m[9] = r[5];
    m[12] = -(r[0] * tx + r[1] * ty + r[2] * tz);
    m[13] = -(r[3] * tx + r[4] * ty + r[5] * tz);
    m[14] = -(r[6] * tx + r[7] * ty + r[8] * tz);
    return *this;
}

Matrix4& Matrix4::invertAffine() {
    Matrix3 r(m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]);
    r.invert();
    m[0] = r[0];
    m[1] = r[1];
    m[2] = r[2];
    m[4] = r[3];
    m[5] = r[4];
    m[6] = r[5];
    m[8] = r[6];
    m[9] = r[7];
    m[10] = r[8];
    const float tx = m[12], ty = m[13], tz = m[14];
    m[12] = -(r[0] * tx + r[3] * ty + r[6] * tz);
    m[13] = -(r[1] * tx + r[4] * ty + r[7] * tz);
    m[14] = -(r[2] * tx + r[5] * ty + r[8] * tz);
    return *this;
}

Matrix4& Matrix4::invertProjective() {
    Matrix2 a(m[0], m[1], m[4], m[5]);
    const Matrix2 b(m[8], m[9], m[12], m[13]);
    const Matrix2 c(m[2], m[3], m[6], m[7]);
    const Matrix2 d(m[10], m[11], m[14], m[15]);

    a.invert();
    const Matrix2 ab = a * b;
    const Matrix2 ca = c * a;
    Matrix2 s = d - ca * b;
    if (std::fabs(s.getDeterminant()) <= EPSILON) {
        *this = Matrix4();
        return *this;
    }
    const Matrix2 d2 = s.invert();
    const Matrix2 n = -d2;
    const Matrix2 c2 = n * ca;
    const Matrix2 b2 = ab * n;
    const Matrix2 a2 = a - ab * c2;

    m[0] = a2[0];
    m[1] = a2[1];
    m[4] = a2[2];
    m[5] = a2[3];
    m[8] = b2[0];
    m[9] = b2[1];
    m[12] = b2[2];
    m[13] = b2[3];
    m[2] = c2[0];
    m[3] = c2[1];
    m[6] = c2[2];
    m[7] = c2[3];
    m[10] = d2[0];
    m[11] = d2[1];
    m[14] = d2[2];
    m[15] = d2[3];
    return *this;
}

Matrix4& Matrix4::invertGeneral() {
    const float det = getDeterminant();
    if (std::fabs(det) <= EPSILON) {
        *this = Matrix4();
        return *this;
    }
    const Matrix4 old = *this;
    const float inv = 1.0f / det;
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            // The adjugate is the transposed cofactor matrix: element (r, c) takes cofactor (c, r).
            const float sign = ((r + c) % 2 == 0) ? 1.0f : -1.0f;
            m[4 * c + r] = sign * minor4(old.m, c, r) * inv;
        }
    }
    return *this;
}

Matrix4& Matrix4::translate(float x, float y, float z) {
    for (int c = 0; c < 4; ++c) {
        float* col = m + 4 * c;
        col[0] += x * col[3];
        col[1] += y * col[3];
        col[2] += z * col[3];
    }
    return *this;
}

Matrix4& Matrix4::translate(const Vector3& v) {
    return translate(v.x, v.y, v.z);
}

Matrix4& Matrix4::scale(float s) {
    return scale(s, s, s);
}

Matrix4& Matrix4::scale(float x, float y, float z) {
    for (int c = 0; c < 4; ++c) {
        float* col = m + 4 * c;
        col[0] *= x;
        col[1] *= y;
        col[2] *= z;
    }
    return *this;
}

Matrix4& Matrix4::rotate(float angle, float x, float y, float z) {
    const float t = angle * DEG2RAD;
    const float c = std::cos(t);
    const float s = std::sin(t);
    const float k = 1.0f - c;
    const float r0 = x * x * k + c, r1 = x * y * k + z * s, r2 = x * z * k - y * s;
    const float r3 = x * y * k - z * s, r4 = y * y * k + c, r5 = y * z * k + x * s;
    const float r6 = x * z * k + y * s, r7 = y * z * k - x * s, r8 = z * z * k + c;
    for (int i = 0; i < 4; ++i) {
        float* col = m + 4 * i;
        const float a = col[0], b = col[1], d = col[2];
        col[0] = r0 * a + r3 * b + r6 * d;
        col[1] = r1 * a + r4 * b + r7 * d;
        col[2] = r2 * a + r5 * b + r8 * d;
    }
    return *this;
}

Matrix4& Matrix4::rotate(float angle, const Vector3& axis) {
    return rotate(angle, axis.x, axis.y, axis.z);
}

Matrix4& Matrix4::rotateX(float angle) {
    const float t = angle * DEG2RAD;
    const float c = std::cos(t);
    const float s = std::sin(t);
    for (int i = 0; i < 4; ++i) {
        float* col = m + 4 * i;
        const float b = col[1], d = col[2];
        col[1] = c * b - s * d;
        col[2] = s * b + c * d;
    }
    return *this;
}

Matrix4& Matrix4::rotateY(float angle) {
    const float t = angle * DEG2RAD;
    const float c = std::cos(t);
    const float s = std::sin(t);
    for (int i = 0; i < 4; ++i) {
        float* col = m + 4 * i;
        const float a = col[0], d = col[2];
        col[0] = c * a + s * d;
        col[2] = -s * a + c * d;
    }
    return *this;
}

Matrix4& Matrix4::rotateZ(float angle) {
    const float t = angle * DEG2RAD;
    const float c = std::cos(t);
    const float s = std::sin(t);
    for (int i = 0; i < 4; ++i) {
        float* col = m + 4 * i;
        const float a = col[0], b = col[1];
        col[0] = c * a - s * b;
        col[1] = s * a + c * b;
    }
    return *this;
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz) {
    const Vector3 position(m[12], m[13], m[14]);
    Vector3 forward = Vector3(tx, ty, tz) - position;
    forward.normalize();

    // Straight up or down, the usual (0, 1, 0) is parallel to forward; take a z axis instead.
    Vector3 up(0, 1, 0);
    if (std::fabs(forward.x) < EPSILON && std::fabs(forward.z) < EPSILON) {
        up = forward.y > 0 ? Vector3(0, 0, -1) : Vector3(0, 0, 1);
    }
    Vector3 left = cross(up, forward);
    left.normalize();
    up = cross(forward, left);

    m[0] = left.x;
    m[1] = left.y;
    m[2] = left.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = forward.x;
    m[9] = forward.y;
    m[10] = forward.z;
    return *this;
}

Matrix4& Matrix4::lookAt(const Vector3& target) {
    return lookAt(target.x, target.y, target.z);
}

Matrix4& Matrix4::lookAt(float tx, float ty, float tz, float ux, float uy, float uz) {
    const Vector3 position(m[12], m[13], m[14]);
    Vector3 forward = Vector3(tx, ty, tz) - position;
    forward.normalize();
    Vector3 left = cross(Vector3(ux, uy, uz), forward);
    left.normalize();
    Vector3 up = cross(forward, left);
    up.normalize();

    m[0] = left.x;
    m[1] = left.y;
    m[2] = left.z;
    m[4] = up.x;
    m[5] = up.y;
    m[6] = up.z;
    m[8] = forward.x;
    m[9] = forward.y;
    m[10] = forward.z;
    return *this;
}

Matrix4& Matrix4::lookAt(const Vector3& target, const Vector3& up) {
    return lookAt(target.x, target.y, target.z, up.x, up.y, up.z);
}

Matrix3 Matrix4::getRotationMatrix() const {
    return {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};
}

Vector3 Matrix4::getAngle() const {
    return eulerAngles(m[0], m[4], m[8], m[1], m[5], m[9], m[10]);
}

Matrix4 windowOrtho(int width, int height) {
    Matrix4 ortho;
    ortho[0] = 2.0f / float(width);
    ortho[5] = 2.0f / float(height);
    ortho[10] = -1;
    ortho[12] = -1;
    ortho[13] = -1;
    return ortho;
}
