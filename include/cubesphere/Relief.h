// Relief: the procedural heights of a planet's ground, a function of the direction alone, so that
// every patch that holds a point (of any level, on any face) computes the same height for it, and
// the same program computes the same heights on every run and machine (plain double arithmetic,
// no tables filled at run time, no randomness).
//
// The height is a sum of octaves of three-dimensional gradient noise evaluated at the unit
// direction times each octave's frequency: octave k has frequency baseFrequency * 2^k (cycles
// per unit of direction, i.e. per radius along the sphere) and amplitude amplitude * 2^-k.
// Heights are in units of the radius: a point of the ground is direction * radius * (1 + height).
// Each octave's noise lies in [-1, 1], so a height lies within getReliefLimit of zero.
#ifndef CUBESPHERE_RELIEF_H
#define CUBESPHERE_RELIEF_H

#include <cubesphere/Grid.h>

namespace cubesphere {

// The defaults give an Earth-like body its mountains: on a 6,371 km sphere the first octave has a
// wavelength of about 2,000 km and an amplitude of about 3 km; the finest (the 17th) a wavelength
// of about 30 m. Below that the ground is smooth.
struct Relief {
    bool enabled = true;        // false: every height is zero (the plain sphere)
    double amplitude = 4.7e-4;  // of the first octave, in units of the radius
    double baseFrequency = 3.2;
    int octaves = 17;       // 0 to 30
    unsigned int seed = 1;  // another seed, another planet
};

// The height (units of the radius) at a direction of any nonzero length; 0 when disabled.
double getReliefHeight(const Relief& relief, const UnitVector& direction);

// The height and its gradient: gradient[0..2] is d height / d p at p = the unit direction, the
// derivative along each axis of the noise's space (units of the radius per unit of direction).
// The surface normal follows from it (getReliefNormal); direction must be unit length.
double getReliefHeight(const Relief& relief, const UnitVector& direction, double gradient[3]);

// The outward unit normal of the ground direction * (1 + height), at a unit direction: the
// direction itself when the relief is disabled.
UnitVector getReliefNormal(const Relief& relief, const UnitVector& direction);
// The same from a height and gradient already computed at the unit direction (no second sum).
UnitVector getReliefNormal(const UnitVector& direction, double height, const double gradient[3]);

// The largest |height| any direction can have: the sum of the octaves' amplitudes (0 disabled).
double getReliefLimit(const Relief& relief);

// An upper bound of how far (units of the radius) the ground departs from triangles that
// interpolate it linearly between their corners, their longest side at most spacing (units of the
// radius): what the relief adds to a patch's geometric error. 0 when disabled.
double getReliefError(const Relief& relief, double spacing);

}  // namespace cubesphere

#endif
