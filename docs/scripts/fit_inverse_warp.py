#!/usr/bin/python3
"""Fits the start of the smooth-equal-area grid's way back: its inverse in patches of the face.

The grid maps its parameters (a, b) to the cube point (1, u, v) with u = tan(pi / 4 W(a, b)) and
v = tan(pi / 4 W(b, a)), W(a, b) = a (1 + (1 - a^2) Q(a^2, b^2)) the warp of
fit_smooth_equal_area.py; src/mesh/Grid.cpp undoes W by Newton's method. Its start is fitted
here straight from (u, v), so that it needs neither arc tangent: the square 0 <= u, v <= 1 is cut
into PATCHES x PATCHES patches, and on each patch with v's column at most u's (the octant
1 >= u >= v >= 0 that the way back works in) a and b are polynomials of total degree DEGREE in
the patch's own coordinates x = PATCHES u - column and y = PATCHES v - row, both 0 to 1.

Thirty-two patches a side of degree 3 start within 1.9e-7 (84 KB of coefficients): a level up
to 16 takes the start as it is (a fiftieth of a cell there is above 6e-7), and a finer level
needs one Newton step to reach a fiftieth of its cell. The evaluation's chain of dependent
multiplies and adds, not the table's size, sets the time, so more patches of a lower degree are
the faster start for the same error. Measured (--patches, --degree): 8 of degree 5 start within
3.3e-7 in 12 KB, 16 of degree 4 within 1.4e-7 in 33 KB, both about 10 ns slower in findCell
(docs/benchmarks.md); 16 of degree 3 within 1.8e-6, too far for one Newton step at level 30.

The fitted values are the exact inverse, found here by Newton's method on the whole map to
double precision on a grid of SAMPLES x SAMPLES points a patch, corners included; the largest
error is measured on a grid three times as fine. The script reads Q from src/mesh/Grid.cpp and
writes src/mesh/InverseWarpTable.h:

    /usr/bin/python3 docs/scripts/fit_inverse_warp.py [--patches 32] [--degree 3]

Needs numpy (Debian's python3-numpy, which python3-scipy of scripts/deps.sh docs brings).
"""

import argparse
import pathlib
import re
import sys

import numpy as np

PATCHES = 32
DEGREE = 3
SAMPLES = 24
ROOT = pathlib.Path(__file__).resolve().parents[2]
GRID_CPP = ROOT / "src" / "mesh" / "Grid.cpp"
TABLE_H = ROOT / "src" / "mesh" / "InverseWarpTable.h"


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


class Warp:
    def __init__(self, degree, q):
        self.terms = terms(degree)
        self.q = q

    def __call__(self, a, b):
        """W(a, b) and its derivatives along a and b."""
        big_a, big_b = a * a, b * b
        p = np.zeros_like(a)
        p_a = np.zeros_like(a)
        p_b = np.zeros_like(a)
        for c, (i, j) in zip(self.q, self.terms):
            p += c * big_a**i * big_b**j
            if i > 0:
                p_a += c * i * big_a ** (i - 1) * big_b**j
            if j > 0:
                p_b += c * j * big_a**i * big_b ** (j - 1)
        w = a * (1 + (1 - big_a) * p)
        along_a = 1 + (1 - 3 * big_a) * p + 2 * big_a * (1 - big_a) * p_a
        along_b = a * (1 - big_a) * 2 * b * p_b
        return w, along_a, along_b


def invert(warp, u, v):
    """(a, b) with W(a, b) = 4 / pi atan(u) and W(b, a) = 4 / pi atan(v)."""
    wa, wb = np.arctan(u) * 4 / np.pi, np.arctan(v) * 4 / np.pi
    a, b = wa.copy(), wb.copy()
    for _ in range(40):
        first, first_a, first_b = warp(a, b)
        second, second_b, second_a = warp(b, a)
        r1, r2 = first - wa, second - wb
        determinant = first_a * second_b - first_b * second_a
        da = (r1 * second_b - r2 * first_b) / determinant
        db = (r2 * first_a - r1 * second_a) / determinant
        a, b = a - da, b - db
    return a, b


def patch_points(count):
    x, y = np.meshgrid(np.linspace(0, 1, count), np.linspace(0, 1, count))
    return x.ravel(), y.ravel()


def basis(x, y):
    return np.stack([x**i * y**j for i, j in terms(DEGREE)], axis=1)


def fit(warp):
    """The coefficients of a and b on each patch, row by row of the lower triangle, and the
    largest error of either."""
    patches, worst = [], 0.0
    x, y = patch_points(SAMPLES)
    fine_x, fine_y = patch_points(3 * SAMPLES + 1)
    for column in range(PATCHES):
        for row in range(column + 1):
            a, b = invert(warp, (column + x) / PATCHES, (row + y) / PATCHES)
            m = basis(x, y)
            ca, *_ = np.linalg.lstsq(m, a, rcond=None)
            cb, *_ = np.linalg.lstsq(m, b, rcond=None)
            fine_a, fine_b = invert(warp, (column + fine_x) / PATCHES, (row + fine_y) / PATCHES)
            fine_m = basis(fine_x, fine_y)
            worst = max(worst, float(np.max(np.abs(fine_m @ ca - fine_a))),
                        float(np.max(np.abs(fine_m @ cb - fine_b))))
            patches.append((column, row, ca, cb))
    return patches, worst


def header(patches, worst):
    count = len(terms(DEGREE))
    lines = [
        "// The start of the smooth-equal-area grid's way back (Grid.cpp): its inverse, (a, b) of",
        "// the cube point (1, u, v), 1 >= u >= v >= 0, as polynomials on patches of the face.",
        f"// Written by docs/scripts/fit_inverse_warp.py ({PATCHES} patches a side, degree "
        f"{DEGREE}, largest",
        f"// error measured {worst:.2e}); regenerate with /usr/bin/python3 "
        "docs/scripts/fit_inverse_warp.py.",
        "// The patch of column i = floor(inverseWarpPatches u) and row j = floor(inverseWarpPatches v),",
        "// j <= i, is entry i (i + 1) / 2 + j; its a and b are the sums of c x^p y^q over the",
        "// coefficients c, p falling from inverseWarpDegree to 0 and q from inverseWarpDegree - p to 0,",
        "// in x = inverseWarpPatches u - i and y = inverseWarpPatches v - j.",
        "#ifndef CUBESPHERE_INVERSE_WARP_TABLE_H",
        "#define CUBESPHERE_INVERSE_WARP_TABLE_H",
        "",
        "namespace cubesphere {",
        "",
        f"constexpr int inverseWarpPatches = {PATCHES};",
        f"constexpr int inverseWarpDegree = {DEGREE};",
        f"constexpr int inverseWarpTerms = {count};",
        "// Twice the largest error measured over a sample three times finer than the fit's.",
        f"constexpr double inverseWarpError = {2 * worst:.2e};",
        "",
        "struct InverseWarpPatch {",
        "    double a[inverseWarpTerms], b[inverseWarpTerms];",
        "};",
        "",
        "// clang-format off",
        "constexpr InverseWarpPatch inverseWarpTable[] = {",
    ]
    # Highest powers first, the order of Horner's rule.
    order = sorted(range(count), key=lambda k: (-terms(DEGREE)[k][0], -terms(DEGREE)[k][1]))
    for column, row, ca, cb in patches:
        a = ", ".join(repr(float(ca[k])) for k in order)
        b = ", ".join(repr(float(cb[k])) for k in order)
        lines.append(f"    // column {column}, row {row}: a, then b")
        lines.append(f"    {{{{{a}}},")
        lines.append(f"     {{{b}}}}},")
    lines += ["};", "// clang-format on", "", "}  // namespace cubesphere", "", "#endif", ""]
    return "\n".join(lines)


def main():
    global PATCHES, DEGREE
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--patches", type=int, default=PATCHES, help="patches a side")
    parser.add_argument("--degree", type=int, default=DEGREE, help="total degree a patch")
    args = parser.parse_args()
    PATCHES, DEGREE = args.patches, args.degree
    warp = Warp(*read_warp())
    patches, worst = fit(warp)
    TABLE_H.write_text(header(patches, worst))
    print(f"The start's largest error over the face: {worst:.3g}; wrote {TABLE_H}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
