// Relief: heights that depend on the direction alone, a gradient and normal that agree with
// them, and the bounds that the level-of-detail selection relies on.
#include <cubesphere/Relief.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace cubesphere {

namespace {

UnitVector normalise(double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    return {x / l, y / l, z / l};
}

// Directions spread over the sphere, the same on every run.
std::vector<UnitVector> sampleDirections(int count) {
    std::mt19937_64 random(7);
    std::normal_distribution<double> normal;
    std::vector<UnitVector> directions;
    for (int k = 0; k < count; ++k)
        directions.push_back(normalise(normal(random), normal(random), normal(random)));
    return directions;
}

UnitVector ground(const Relief& relief, const UnitVector& d) {
    double r = 1 + getReliefHeight(relief, d);
    return {d.x * r, d.y * r, d.z * r};
}

}  // namespace

TEST(Relief, HeightDependsOnTheDirectionAloneAndStaysWithinItsLimit) {
    Relief relief;
    double limit = getReliefLimit(relief), highest = 0;
    for (const UnitVector& d : sampleDirections(2000)) {
        double h = getReliefHeight(relief, d);
        highest = std::fmax(highest, std::fabs(h));
        for (double length : {1e-3, 3.0, 6.371e6}) {
            UnitVector scaled{d.x * length, d.y * length, d.z * length};
            // The normalised direction may differ from d in its last bit.
            ASSERT_NEAR(getReliefHeight(relief, scaled), h, 1e-12) << "length " << length;
        }
    }
    EXPECT_LE(highest, limit);
    // Not flat either: the octaves reach a good part of their sum.
    EXPECT_GT(highest, 0.25 * limit);
}

TEST(Relief, DisabledIsThePlainSphere) {
    Relief relief;
    relief.enabled = false;
    for (const UnitVector& d : sampleDirections(50)) {
        EXPECT_EQ(getReliefHeight(relief, d), 0.0);
        UnitVector n = getReliefNormal(relief, d);
        EXPECT_NEAR(n.x, d.x, 1e-15);
        EXPECT_NEAR(n.y, d.y, 1e-15);
        EXPECT_NEAR(n.z, d.z, 1e-15);
    }
    EXPECT_EQ(getReliefLimit(relief), 0.0);
    EXPECT_EQ(getReliefError(relief, 0.1), 0.0);
}

TEST(Relief, SeedsMakeOtherPlanets) {
    Relief one, two;
    two.seed = 2;
    int differ = 0;
    for (const UnitVector& d : sampleDirections(100))
        differ += getReliefHeight(one, d) != getReliefHeight(two, d);
    EXPECT_EQ(differ, 100);
}

// The normal is the one of the ground itself: perpendicular to the ground's two tangents taken
// by finite differences (steps well inside the finest octave's lattice cell), for the first
// octave alone and for all of them.
TEST(Relief, NormalIsPerpendicularToTheGround) {
    // clang-format off
    const struct { const char* name; int octaves; double amplitude; double step; double tolerance; } cases[] = {
        {"first octave, steep", 1,  0.05,   1e-6, 1e-6},
        {"every octave",        17, 4.7e-4, 1e-8, 1e-4},
    };
    // clang-format on
    for (const auto& c : cases)
        for (const UnitVector& d : sampleDirections(200)) {
            Relief relief;
            relief.octaves = c.octaves;
            relief.amplitude = c.amplitude;
            // Two tangents of the unit sphere at d.
            UnitVector a = std::fabs(d.x) < 0.9 ? UnitVector{1, 0, 0} : UnitVector{0, 1, 0};
            UnitVector u =
                normalise(a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x);
            UnitVector v{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
            UnitVector n = getReliefNormal(relief, d);
            for (const UnitVector& t : {u, v}) {
                UnitVector p = ground(
                    relief, normalise(d.x + c.step * t.x, d.y + c.step * t.y, d.z + c.step * t.z));
                UnitVector m = ground(
                    relief, normalise(d.x - c.step * t.x, d.y - c.step * t.y, d.z - c.step * t.z));
                double tangent[3] = {p.x - m.x, p.y - m.y, p.z - m.z};
                double l = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] +
                                     tangent[2] * tangent[2]);
                double cosine = (tangent[0] * n.x + tangent[1] * n.y + tangent[2] * n.z) / l;
                ASSERT_LT(std::fabs(cosine), c.tolerance) << c.name;
            }
        }
}

// The interpolation bound holds: the ground at the middle of a segment and the centre of a
// triangle departs from the linear interpolation of its corners by no more than getReliefError
// of the longest side, at spacings from a continent down to a few metres of a 6,371 km planet.
TEST(Relief, InterpolationErrorStaysWithinItsBound) {
    Relief relief;
    std::vector<UnitVector> directions = sampleDirections(3000);
    for (double spacing : {0.3, 3e-2, 3e-3, 3e-4, 3e-5, 3e-6, 3e-7}) {
        double bound = getReliefError(relief, spacing), worst = 0;
        for (std::size_t k = 0; k + 2 < directions.size(); k += 3) {
            const UnitVector& d = directions[k];
            // An equilateral triangle of side spacing around d, turned by the sample.
            UnitVector a = directions[k + 1];
            UnitVector u =
                normalise(a.y * d.z - a.z * d.y, a.z * d.x - a.x * d.z, a.x * d.y - a.y * d.x);
            UnitVector v{d.y * u.z - d.z * u.y, d.z * u.x - d.x * u.z, d.x * u.y - d.y * u.x};
            double r = spacing / std::sqrt(3.0);
            UnitVector corners[3];
            double heights[3];
            for (int i = 0; i < 3; ++i) {
                double cs = r * std::cos(2.0943951023931953 * i);
                double sn = r * std::sin(2.0943951023931953 * i);
                corners[i] = normalise(d.x + cs * u.x + sn * v.x, d.y + cs * u.y + sn * v.y,
                                       d.z + cs * u.z + sn * v.z);
                heights[i] = getReliefHeight(relief, corners[i]);
            }
            double centre = (heights[0] + heights[1] + heights[2]) / 3;
            worst = std::fmax(worst, std::fabs(getReliefHeight(relief, d) - centre));
            UnitVector middle = normalise(corners[0].x + corners[1].x, corners[0].y + corners[1].y,
                                          corners[0].z + corners[1].z);
            worst = std::fmax(
                worst, std::fabs(getReliefHeight(relief, middle) - (heights[0] + heights[1]) / 2));
        }
        EXPECT_LE(worst, bound) << "spacing " << spacing;
        // And it is not so loose that it refines for nothing.
        EXPECT_GT(worst, bound / 30) << "spacing " << spacing;
    }
}

}  // namespace cubesphere
