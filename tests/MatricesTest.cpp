/*
 * Checks vector and matrix arithmetic against values obtained another way: textbook matrices
 * written out element by element, small cases solved by hand, and products that must come back to
 * the identity. Storage is column-major, so the element at a row and column of a 4 x 4 matrix has
 * index 4 * col + row, and products act on column vectors. The near overloads funnel vectors and
 * matrices into one element-wise comparison. The helper matrices are built without calling the
 * in-place transforms under test, though combining them relies on operator*. One shared set of
 * sample matrices feeds both the inversion and the transform tests.
 */
#include "Matrices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string format(const float* v, int n) {
    // Nine significant digits are enough to tell any two different floats apart, so a failure
    // message never shows equal text for unequal values.
    std::ostringstream out;
    out.precision(9);
    out << "(";
    for (int i = 0; i < n; ++i) {
        out << (i ? ", " : "") << v[i];
    }
    out << ")";
    return out.str();
}

::testing::AssertionResult near(const float* have, const float* want, int n, float tol) {
    // Stops at the first element out of tolerance but prints both arrays whole, since a misplaced
    // row or column is easier to recognise from the full picture.
    for (int i = 0; i < n; ++i) {
        // Written as a negated <= so that a NaN difference fails: every comparison with NaN is
        // false, and a plain > would let it pass. Infinity against infinity also fails, as their
        // difference is NaN. With tol 0 the elements must be equal.
        if (!(std::fabs(have[i] - want[i]) <= tol)) {
            return ::testing::AssertionFailure() << "element " << i << ": have " << format(have, n)
                                                 << ", want " << format(want, n);
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult near(const Matrix4& have, const Matrix4& want, float tol = 1e-5f) {
    return near(have.get(), want.get(), 16, tol);
}

::testing::AssertionResult near(const Vector3& have, const Vector3& want, float tol) {
    // Copied component by component, so the comparison does not depend on how Vector3 lays out its
    // members.
    const float h[3] = {have.x, have.y, have.z};
    const float w[3] = {want.x, want.y, want.z};
    return near(h, w, 3, tol);
}

// The transforms as textbook matrices, written out element by element (column-major).
Matrix4 translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

Matrix4 scaling(float x, float y, float z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}

// Rotation about the unit axis u: c I + s [u]x + (1 - c) u u^T.
Matrix4 rotation(float degrees, float x, float y, float z) {
    // The angle is converted and the sine and cosine taken in double, then rounded once to float,
    // so the expected matrix does not lean on the DEG2RAD constant under test.
    const double t = degrees * 3.14159265358979 / 180;
    const float c = static_cast<float>(std::cos(t)), s = static_cast<float>(std::sin(t));
    const float k = 1 - c;
    // The axis is used as given and must have unit length; otherwise the result is no rotation.
    const float u[3] = {x, y, z};
    const float cross[3][3] = {{0, -z, y}, {z, 0, -x}, {-y, x, 0}};  // [u]x, rows
    // Starts as the identity; the loops fill just the upper-left 3 x 3 block, so the last row and
    // column stay (0, 0, 0, 1).
    Matrix4 r;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            // For 90 degrees about z, c = 0, s = 1 and k = 1: row 1, column 0 gives 1 *
            // cross[1][0] = 1, so r[1] = 1 and the x axis turns onto y.
            r[4 * col + row] = (row == col ? c : 0) + s * cross[row][col] + k * u[row] * u[col];
        }
    }
    return r;
}

Matrix4 eulerMatrix(float pitch, float yaw, float roll) {
    // With column vectors the rightmost factor acts first: roll, then yaw, then pitch. The angle
    // tests expect getAngle to return its angles for this order.
    return rotation(pitch, 1, 0, 0) * rotation(yaw, 0, 1, 0) * rotation(roll, 0, 0, 1);
}

// Well-conditioned matrices of each kind the program meets.
struct Sample {
    const char* name;
    Matrix4 m;
    // The two flags decide which specialised inversions a sample may be given to. A euclidean
    // sample must also be marked affine.
    bool euclidean;  // rotation plus translation
    bool affine;     // bottom row (0, 0, 0, 1)
};

// The order matters: the determinant test takes the general matrix by its index, 4. A new sample
// also goes through the 2 x 2 block inversion, so its upper-left 2 x 2 block must be invertible.
std::vector<Sample> samples() {
    return {
        {"identity", Matrix4(), true, true},
        {"rotation and translation",
         translation(1, -2, 3) * rotation(35, 0.6f, 0.0f, 0.8f) * rotation(-70, 0, 1, 0), true,
         true},
        {"scale, shear and translation",
         {2, 0.5f, 0, 0, 0.3f, 1.5f, 0.2f, 0, 0, -0.4f, 3, 0, 4, 5, -6, 1},
         false,
         true},
        {"perspective",
         {1.3f, 0, 0, 0, 0, 1.7f, 0, 0, 0.1f, -0.2f, -1.02f, -1, 0, 0, -0.202f, 0},
         false,
         false},
        {"general", {3, 1, 0, 2, -1, 2, 1, 0, 0.5f, 0, 4, 1, 1, -2, 0, 3}, false, false},
    };
}

TEST(VectorsTest, CrossAndNormalize) {
    // Small integers are exact in float, so the cross products are compared with tolerance 0. The
    // first fixes the handedness: x cross y is +z.
    EXPECT_TRUE(near(cross({1, 0, 0}, {0, 1, 0}), {0, 0, 1}, 0));
    EXPECT_TRUE(near(cross({1, 2, 3}, {4, 5, 6}), {-3, 6, -3}, 0));
    EXPECT_TRUE(near(Vector3(3, 0, -4).normalize(), {0.6f, 0, -0.8f}, 1e-7f));
    // A zero vector has no direction, and normalize gives a result that is not finite instead of
    // some fallback, so a caller has to rule out zero length beforehand.
    EXPECT_FALSE(std::isfinite(Vector3(0, 0, 0).normalize().x));
}

TEST(MatricesTest, Constants) {
    // Compared exactly, so a change in the last digit of a conversion factor or of the singular
    // threshold shows up here.
    EXPECT_EQ(DEG2RAD, 0.017453294f);
    EXPECT_EQ(RAD2DEG, 57.295773f);
    EXPECT_EQ(EPSILON, 0.00001f);
}

// A determinant at or under EPSILON counts as singular and gives the identity.
TEST(MatricesTest, Matrix2Invert) {
    // The next float after EPSILON. Together with the cases at exactly EPSILON it pins the
    // threshold to one float step and tells <= from <. The case with determinant -EPSILON shows
    // that the magnitude is what counts.
    const float justAbove = std::nextafter(EPSILON, 1.0f);
    struct Case {
        const char* name;
        Matrix2 in;
        Matrix2 want;
    };
    // clang-format off
    const Case cases[] = {
        {"regular", {4, 7, 2, 6}, {0.6f, -0.7f, -0.2f, 0.4f}},
        {"singular", {1, 2, 2, 4}, {1, 0, 0, 1}},
        {"determinant EPSILON", {EPSILON, 0, 0, 1}, {1, 0, 0, 1}},
        {"determinant -EPSILON", {0, 1, EPSILON, 0}, {1, 0, 0, 1}},
        {"determinant just above EPSILON", {justAbove, 0, 0, 1}, {1 / justAbove, 0, 0, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Matrix2 m = c.in;
        m.invert();
        // The tolerance grows with the first expected element: just above EPSILON the inverse
        // holds about 1e5, where 1e-6 absolute is finer than a float can resolve, so about 0.1 is
        // allowed.
        EXPECT_TRUE(near(m.get(), c.want.get(), 4, 1e-6f * std::fmax(1, std::fabs(c.want[0]))))
            << c.name;
    }
}

// The regular case has columns (2, 0, 0), (1, 1, 0) and (0, 3, 4), determinant 2 * 1 * 4 = 8. Its
// inverse is not symmetric, so a transposed result would fail.
TEST(MatricesTest, Matrix3Invert) {
    const float justAbove = std::nextafter(EPSILON, 1.0f);
    struct Case {
        const char* name;
        Matrix3 in;
        Matrix3 want;
    };
    // clang-format off
    const Case cases[] = {
        {"regular", {2, 0, 0, 1, 1, 0, 0, 3, 4}, {0.5f, 0, 0, -0.5f, 1, 0, 0.375f, -0.75f, 0.25f}},
        {"singular", {1, 2, 3, 2, 4, 6, 1, 1, 1}, Matrix3()},
        {"determinant EPSILON", {EPSILON, 0, 0, 0, 1, 0, 0, 0, 1}, Matrix3()},
        {"determinant just above EPSILON", {justAbove, 0, 0, 0, 1, 0, 0, 0, 1}, {1 / justAbove, 0, 0, 0, 1, 0, 0, 0, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Matrix3 m = c.in;
        m.invert();
        EXPECT_TRUE(near(m.get(), c.want.get(), 9, 1e-6f * std::fmax(1, std::fabs(c.want[0]))))
            << c.name;
    }
}

TEST(MatricesTest, Matrix2Angle) {
    for (float angle : {0.0f, 30.0f, 150.0f, -150.0f, -90.0f}) {
        // 150 and -150 degrees share a cosine, so the sign of the sine alone separates them; an
        // angle taken from the cosine only would fail here.
        const float c = std::cos(angle * DEG2RAD), s = std::sin(angle * DEG2RAD);
        EXPECT_NEAR(Matrix2(c, s, -s, c).getAngle(), angle, 1e-4f);
    }
}

TEST(MatricesTest, TransposeAndDeterminant) {
    // Each element holds its own index, so after the transpose the value found at i names the
    // place it came from. For i = 6 (column 1, row 2) that is 4 * 2 + 1 = 9 (column 2, row 1).
    Matrix4 m(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    m.transpose();
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m[i], 4 * (i % 4) + i / 4) << "element " << i;
    }
    Matrix3 m3(0, 1, 2, 3, 4, 5, 6, 7, 8);
    m3.transpose();
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m3[i], 3 * (i % 3) + i / 3) << "element " << i;
    }
    // Every term of the expansion counts: 1 x -24 - 2 x -20 + 3 x -5.
    EXPECT_EQ(Matrix3(1, 2, 3, 0, 1, 4, 5, 6, 0).getDeterminant(), 1);

    // The odd permutation swaps two columns of the identity, so a lost sign shows. With the bottom
    // row in play the determinant is 1 * 1 - 2 * 3 = -5, whereas the upper 3 x 3 block alone would
    // give 1.
    struct Case {
        const char* name;
        Matrix4 m;
        float want;
    };
    // clang-format off
    const Case cases[] = {
        {"diagonal", scaling(2, 3, 4) * Matrix4(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5), 120},
        {"odd permutation", {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1},
        {"bottom row in play", {1, 0, 0, 2, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}, -5},
        {"general", samples()[4].m, 80.5f},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_NEAR(c.m.getDeterminant(), c.want, 1e-4f) << c.name;
    }
}

TEST(MatricesTest, ProductOrder) {
    // T x S scales first and keeps the translation; S x T scales the translation too.
    const Matrix4 ts = translation(1, 2, 3) * scaling(2, 2, 2);
    // The same two factors in the other order: the translation (1, 2, 3) becomes (2, 4, 6). A
    // product that swapped its operands would exchange the two expected results.
    const Matrix4 st = scaling(2, 2, 2) * translation(1, 2, 3);
    EXPECT_TRUE(near(ts, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}));
    EXPECT_TRUE(near(st, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1}));
}

// Cases where the choice of path or the singular fallback decides the result.
TEST(MatricesTest, InvertEdgeCases) {
    // Rows (1, 2, 1, 5), (2, 4, 1, 6), (3, 6, 1, 7), (0, 0, 0, 1): the 3 x 3 block is singular.
    const Matrix4 singularBlock(1, 2, 3, 0, 2, 4, 6, 0, 1, 1, 1, 0, 5, 6, 7, 1);
    // For a singular 3 x 3 block the affine inverse takes the identity as the block's inverse and
    // still negates the translation, so (5, 6, 7) becomes (-5, -6, -7). invertGeneral returns the
    // plain identity for the same matrix.
    const Matrix4 identityBlockMinusT(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -5, -6, -7, 1);
    // Every 2 x 2 block is the identity, so S = D - C A^-1 B is zero.
    const Matrix4 singularS(1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1);
    // The bottom row (0, 0, 0, 2) tests how invert picks its path: the inverse needs 1 / 2 in the
    // corner and the translation halved as well as negated, (-0.5, -1, -1.5), which a purely
    // affine inverse would miss.
    const Matrix4 bottomRow2(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 2);
    const Matrix4 bottomRow2Inverse(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.5f, -1, -1.5f, 0.5f);
    const Matrix4 detEpsilon = scaling(EPSILON, 1, 1);

    struct Case {
        const char* name;
        // A member pointer lets the table name the inversion, so one input can be run through
        // different paths.
        Matrix4& (Matrix4::*invert)();
        Matrix4 in;
        Matrix4 want;
    };
    // clang-format off
    const Case cases[] = {
        {"invert, bottom row (0, 0, 0, 1): affine path", &Matrix4::invert, singularBlock, identityBlockMinusT},
        {"invertAffine, singular block keeps -t", &Matrix4::invertAffine, singularBlock, identityBlockMinusT},
        {"invertGeneral, singular", &Matrix4::invertGeneral, singularBlock, Matrix4()},
        {"invertGeneral, determinant EPSILON", &Matrix4::invertGeneral, detEpsilon, Matrix4()},
        {"invertProjective, singular S", &Matrix4::invertProjective, singularS, Matrix4()},
        {"invert, bottom row (0, 0, 0, 2): general path", &Matrix4::invert, bottomRow2, bottomRow2Inverse},
    };
    // clang-format on
    for (const Case& c : cases) {
        Matrix4 m = c.in;
        (m.*c.invert)();
        EXPECT_TRUE(near(m, c.want)) << c.name;
    }
}

TEST(MatricesTest, InversesTimesOriginalAreIdentity) {
    struct Inversion {
        const char* name;
        Matrix4& (Matrix4::*invert)();
        // Keeps a specialised inversion away from matrices that break its assumption: invertAffine
        // needs the bottom row (0, 0, 0, 1), invertEuclidean a rotation plus translation.
        bool (*applies)(const Sample&);
    };
    // clang-format off
    const Inversion inversions[] = {
        {"invert", &Matrix4::invert, [](const Sample&) { return true; }},
        {"invertGeneral", &Matrix4::invertGeneral, [](const Sample&) { return true; }},
        // Every sample has an invertible upper-left 2 x 2 block.
        {"invertProjective", &Matrix4::invertProjective, [](const Sample&) { return true; }},
        {"invertAffine", &Matrix4::invertAffine, [](const Sample& s) { return s.affine; }},
        {"invertEuclidean", &Matrix4::invertEuclidean, [](const Sample& s) { return s.euclidean; }},
    };
    // clang-format on
    for (const Sample& s : samples()) {
        for (const Inversion& inv : inversions) {
            if (!inv.applies(s)) {
                continue;
            }
            Matrix4 m = s.m;
            (m.*inv.invert)();
            // Multiplied from both sides, because rounding falls on different elements in the two
            // products and an error small in one can be larger in the other.
            EXPECT_TRUE(near(m * s.m, Matrix4(), 1e-5f)) << inv.name << " of " << s.name;
            EXPECT_TRUE(near(s.m * m, Matrix4(), 1e-5f)) << inv.name << " of " << s.name;
        }
    }
}

// Each transform, applied in place, equals its own matrix times the matrix before the call.
TEST(MatricesTest, TransformsLeftMultiply) {
    const float third = 1.0f / 3;
    struct Transform {
        const char* name;
        void (*apply)(Matrix4&);
        Matrix4 matrix;
    };
    // clang-format off
    const Transform transforms[] = {
        {"translate(x, y, z)", [](Matrix4& m) { m.translate(1.5f, -2, 3); }, translation(1.5f, -2, 3)},
        {"translate(Vector3)", [](Matrix4& m) { m.translate(Vector3(-1, 0.5f, 2)); }, translation(-1, 0.5f, 2)},
        {"scale(s)", [](Matrix4& m) { m.scale(2.5f); }, scaling(2.5f, 2.5f, 2.5f)},
        {"scale(x, y, z)", [](Matrix4& m) { m.scale(2, -1, 0.5f); }, scaling(2, -1, 0.5f)},
        {"rotateX", [](Matrix4& m) { m.rotateX(40); }, rotation(40, 1, 0, 0)},
        {"rotateY", [](Matrix4& m) { m.rotateY(-75); }, rotation(-75, 0, 1, 0)},
        {"rotateZ", [](Matrix4& m) { m.rotateZ(130); }, rotation(130, 0, 0, 1)},
        {"rotate about x", [](Matrix4& m) { m.rotate(40, 1, 0, 0); }, rotation(40, 1, 0, 0)},
        {"rotate about a tilted axis", [](Matrix4& m) { m.rotate(63, Vector3(1.0f / 3, 2.0f / 3, -2.0f / 3)); }, rotation(63, third, 2 * third, -2 * third)},
        // The axis is not normalised: about (0, 0, 2) the xy plane also scales by 2 and z by 4.
        {"rotate(90, 0, 0, 2)", [](Matrix4& m) { m.rotate(90, 0, 0, 2); }, {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}},
        {"rotate about a zero axis", [](Matrix4& m) { m.rotate(60, 0, 0, 0); }, scaling(0.5f, 0.5f, 0.5f)},
    };
    // clang-format on
    for (const Sample& s : samples()) {
        // The samples include matrices whose bottom row is not (0, 0, 0, 1), so a transform that
        // updates only the first three columns, or assumes that row, fails here.
        for (const Transform& t : transforms) {
            Matrix4 m = s.m;
            t.apply(m);
            EXPECT_TRUE(near(m, t.matrix * s.m, 2e-5f)) << t.name << " on " << s.name;
        }
    }

    // T x M, not M x T: with a bottom row (1, 0, 0, 1) the translation reaches column 0.
    Matrix4 m;
    m[3] = 1;
    m.translate(2, 3, 4);
    // Column 0 is (1, 0, 0, 1) before the call, and its last element brings in the translation: (1
    // + 2, 3, 4, 1). Under M x T the column would stay unchanged and the corner element would
    // become 3.
    EXPECT_TRUE(near(m, {3, 3, 4, 1, 0, 1, 0, 0, 0, 0, 1, 0, 2, 3, 4, 1}));
}

TEST(MatricesTest, LookAt) {
    struct Case {
        const char* name;
        Vector3 position;
        Vector3 target;
        bool withUp;
        Vector3 up;
        // Column 2 is the unit direction from position to target, column 0 the normalised up cross
        // column 2, and column 1 column 2 cross column 0. Looking straight up or down, the y axis
        // is parallel to the view and that cross product vanishes, so those cases expect a
        // substitute up of -z or +z.
        Vector3 want0, want1, want2;  // columns 0, 1, 2
    };
    // clang-format off
    const Case cases[] = {
        {"straight up", {1, 2, 3}, {1, 7, 3}, false, {}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"straight down", {1, 2, 3}, {1, -7, 3}, false, {}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {"along +x", {0, 0, 0}, {4, 0, 0}, false, {}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {"given up, not unit", {0, 1, 0}, {0, 1, -5}, true, {0, 2, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {"given up, tilted", {0, 0, 0}, {0, 0, 3}, true, {1, 1, 0}, {0.70710678f, -0.70710678f, 0}, {0.70710678f, 0.70710678f, 0}, {0, 0, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // lookAt takes the viewpoint from the matrix's own translation, so it has to be set first.
        // From (1, 2, 3) to (1, 7, 3) the direction is (0, 1, 0), and the translation must survive
        // the call.
        Matrix4 m = translation(c.position.x, c.position.y, c.position.z);
        if (c.withUp) {
            m.lookAt(c.target, c.up);
        } else {
            m.lookAt(c.target.x, c.target.y, c.target.z);
        }
        const Matrix4 want(c.want0.x, c.want0.y, c.want0.z, 0, c.want1.x, c.want1.y, c.want1.z, 0,
                           c.want2.x, c.want2.y, c.want2.z, 0, c.position.x, c.position.y,
                           c.position.z, 1);
        EXPECT_TRUE(near(m, want, 1e-6f)) << c.name;

        // The other overload of the same call forwards the components in order x, y, z.
        Matrix4 other = translation(c.position.x, c.position.y, c.position.z);
        if (c.withUp) {
            other.lookAt(c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z);
        } else {
            other.lookAt(c.target);
        }
        // Tolerance 0, since two overloads of one computation must agree exactly; swapped
        // components would show up in the tilted case.
        EXPECT_TRUE(near(other, m, 0)) << c.name << ", other overload";
    }
}

// getAngle of Matrix4 and of Matrix3 (through getRotationMatrix) with its exact expected
// angles; yaw always comes back within -90..90.
TEST(MatricesTest, GetAngle) {
    // The chained calls multiply from the left, so rotateZ, rotateY, rotateX builds Rx Ry Rz. At
    // yaw 90 or -90 pitch and roll turn about the same axis and only their sum or difference can
    // be recovered: it goes into pitch and roll is 0, giving 30 + 20 = 50 at yaw 90 and 30 - 20 =
    // 10 at yaw -90.
    struct Case {
        const char* name;
        Matrix4 m;
        Vector3 want;
    };
    // clang-format off
    const Case cases[] = {
        {"identity", Matrix4(), {0, 0, 0}},
        {"Rx(40) Ry(30) Rz(20)", Matrix4().rotateZ(20).rotateY(30).rotateX(40), {40, 30, 20}},
        // The equivalent triple of (0, 120, 0).
        {"Ry(120)", Matrix4().rotateY(120), {-180, 60, -180}},
        {"Rz(90)", Matrix4().rotateZ(90), {0, 0, 90}},
        {"Rx(120) Ry(30)", Matrix4().rotateY(30).rotateX(120), {120, 30, 0}},
        {"Rx(30) Ry(-90) Rz(20)", Matrix4().rotateZ(20).rotateY(-90).rotateX(30), {10, -90, 0}},
        {"Rx(30) Ry(90) Rz(20)", Matrix4().rotateZ(20).rotateY(90).rotateX(30), {50, 90, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_TRUE(near(c.m.getAngle(), c.want, 1e-3f)) << c.name;
        EXPECT_TRUE(near(c.m.getRotationMatrix().getAngle(), c.want, 1e-3f))
            << "Matrix3 " << c.name;
    }
}

TEST(MatricesTest, GetAngleRoundTrips) {
    const float pitches[] = {-170, -100, -45, 0, 30, 90, 135, 180};
    // Yaw stops at 89 degrees either way, short of the poles where pitch and roll merge.
    const float yaws[] = {-89, -60, -10, 0, 25, 70, 89};
    const float rolls[] = {-179, -90, -30, 0, 15, 90, 160};
    for (float pitch : pitches) {
        for (float yaw : yaws) {
            for (float roll : rolls) {
                const Matrix4 m = eulerMatrix(pitch, yaw, roll);
                const Vector3 angles = m.getAngle();
                const std::string name = "Rx(" + std::to_string(pitch) + ") Ry(" +
                                         std::to_string(yaw) + ") Rz(" + std::to_string(roll) + ")";
                // Compares the rebuilt matrices rather than the angles, because 180 and -180
                // degrees are different numbers for the same rotation.
                EXPECT_TRUE(near(eulerMatrix(angles.x, angles.y, angles.z), m, 1e-4f)) << name;
                const Vector3 angles3 = m.getRotationMatrix().getAngle();
                // The 3 x 3 version must return exactly the same angles as the 4 x 4 one, not
                // merely an equivalent triple.
                EXPECT_TRUE(near(angles3, angles, 0)) << "Matrix3 " << name;
            }
        }
    }
}

// The window's corners land on clip space's: (0, 0) on (-1, -1), (width, height) on (1, 1),
// and z is negated.
TEST(MatricesTest, WindowOrtho) {
    struct Case {
        int width, height;
        float point[4], want[4];
    };
    // clang-format off
    const Case cases[] = {
        {1500, 500, { 0, 0, 0, 1}, {-1, -1, 0, 1}},
        {1500, 500, {1500, 500, 0, 1}, { 1, 1, 0, 1}},
        {1500, 500, { 750, 250, 0.5f, 1}, { 0, 0, -0.5f, 1}},
        { 1, 2, { 1, 1, 0, 1}, { 1, 0, 0, 1}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Matrix4 ortho = windowOrtho(c.width, c.height);
        // Zeroed because the loops below accumulate into it. They compute ortho times the column
        // vector: for x = 750 in a width of 1500, 750 * 2 / 1500 - 1 = 0, the middle of clip
        // space.
        float have[4] = {};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                have[row] += ortho[4 * col + row] * c.point[col];
        EXPECT_TRUE(near(have, c.want, 4, 1e-6f)) << c.width << " x " << c.height;
    }
    EXPECT_EQ(windowOrtho(1500, 500)[0], 2.0f / 1500) << "the scale is the float quotient";
    // A zero width, as a window may report while minimised, gives an infinite scale through float
    // division instead of stopping the program, so a caller that needs finite values must check
    // the size first.
    EXPECT_TRUE(std::isinf(windowOrtho(0, 500)[0])) << "a window without width";
}

}  // namespace
