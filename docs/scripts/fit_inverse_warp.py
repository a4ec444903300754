#!/usr/bin/python3
"""Fits the starting point of the smooth-equal-area grid's way back: an approximate inverse warp.

The grid's warp W(a, b) = a (1 + (1 - a^2) Q(a^2, b^2)) (fit_smooth_equal_area.py) is undone by
Newton's method in src/mesh/Grid.cpp. Started from the warped point itself, which is a few
hundredths off, it takes four or five steps; started from an inverse of the same form,

    V(w, x) = w (1 + (1 - w^2) R(w^2, x^2)),    R(A, B) = sum of r_ij A^i B^j, i + j <= 5,

fitted here, it starts within about 1e-4 and takes one step to 1e-8, two to double precision.
V has W's symmetries and fixes the border (V(1, x) = 1), so the start stays on the face.

The fit needs no inverse: the points (a, b) of a dense sample of the face's quarter go forward to
(W(a, b), W(b, a)), and R is the linear least-squares fit of a against those. It reads Q from
src/mesh/Grid.cpp, prints the largest error of the start over a denser sample, and writes R as
C++ for src/mesh/Grid.cpp:

    /usr/bin/python3 docs/scripts/fit_inverse_warp.py

Needs numpy (Debian's python3-numpy, which python3-scipy of scripts/deps.sh docs brings).
"""

import argparse
import pathlib
import re
import sys

import numpy as np

DEGREE = 5
SAMPLES = 200
GRID_CPP = pathlib.Path(__file__).resolve().parents[2] / "src" / "mesh" / "Grid.cpp"


def terms(degree):
    return [(i, j) for i in range(degree + 1) for j in range(degree + 1 - i)]


def read_warp():
    """Q's degree and coefficients as src/mesh/Grid.cpp holds them."""
    text = GRID_CPP.read_text()
    degree = int(re.search(r"constexpr int warpDegree = (\d+);", text).group(1))
    body = re.search(r"constexpr double warpCoefficients\[\] = \{(.*?)\};", text, re.S).group(1)
    body = re.sub(r"//[^\n]*", "", body)
    values = [float(item) for item in body.replace("\n", " ").split(",") if item.strip()]
    if len(values) != len(terms(degree)):
        sys.exit(f"{GRID_CPP}: {len(values)} warp coefficients, want {len(terms(degree))}")
    return degree, np.array(values)


def polynomial(c, degree, a, b):
    """a (1 + (1 - a^2) P(a^2, b^2)) for the coefficients c of P."""
    big_a, big_b = a * a, b * b
    p = np.zeros_like(a)
    for k, (i, j) in enumerate(terms(degree)):
        p += c[k] * big_a**i * big_b**j
    return a * (1 + (1 - big_a) * p)


def samples(n):
    values = (np.arange(n) + 0.5) / n
    a, b = np.meshgrid(values, values)
    return np.concatenate([a.ravel(), [1.0, 0.0, 1.0]]), np.concatenate([b.ravel(), [0.0, 1.0, 1.0]])


def fit(warp_degree, q):
    a, b = samples(SAMPLES)
    w, x = polynomial(q, warp_degree, a, b), polynomial(q, warp_degree, b, a)
    big_w, big_x = w * w, x * x
    basis = np.stack([w * (1 - big_w) * big_w**i * big_x**j for i, j in terms(DEGREE)], axis=1)
    r, *_ = np.linalg.lstsq(basis, a - w, rcond=None)
    return r


def worst_error(warp_degree, q, r):
    a, b = samples(4 * SAMPLES)
    w, x = polynomial(q, warp_degree, a, b), polynomial(q, warp_degree, b, a)
    return float(np.max(np.abs(polynomial(r, DEGREE, w, x) - a)))


def cpp_coefficients(r, error):
    lines = [
        f"// Written by docs/scripts/fit_inverse_warp.py (degree {DEGREE}, start within "
        f"{error:.1e}); regenerate",
        "// with /usr/bin/python3 docs/scripts/fit_inverse_warp.py. The coefficient of A^i B^j, "
        "row i",
        f"// holding j = 0 to {DEGREE} - i.",
        "constexpr double inverseWarpCoefficients[] = {",
    ]
    k = 0
    for i in range(DEGREE + 1):
        lines.append(f"    // A^{i}")
        for value in r[k:k + DEGREE + 1 - i]:
            lines.append(f"    {float(value)!r},")
        k += DEGREE + 1 - i
    lines.append("};")
    return "\n".join(lines)


def main():
    argparse.ArgumentParser(description=__doc__.split("\n")[0]).parse_args()
    warp_degree, q = read_warp()
    r = fit(warp_degree, q)
    error = worst_error(warp_degree, q, r)
    print(f"The start's largest error over the face: {error:.3g}")
    print()
    print(cpp_coefficients(r, error))
    return 0


if __name__ == "__main__":
    sys.exit(main())
