#!/usr/bin/python3
"""Fits the smooth-equal-area grid: a polynomial warp of the cube face before the equal-angle map.

The grid maps the face point (a, b) in [-1, 1]^2 to the cube point (1, tan(pi W(a, b) / 4),
tan(pi W(b, a) / 4)) and normalises it, with the warp

    W(a, b) = a (1 + (1 - a^2) Q(a^2, b^2)),    Q(A, B) = sum of c_ij A^i B^j, i + j <= degree.

W is odd in a and even in b, and swapping a and b swaps the two coordinates, so the grid has the
square's eight symmetries; W(+-1, b) = +-1 keeps the face's border on the cube edges'
great-circle arcs; a polynomial is smooth, so the grid has no crease and no cone. With Q = 0 it
is the equal-angle grid.

The fit minimises the mean corner deviation from 90 degrees, subject to the largest over the
smallest area element of the map (the area ratio of the mesh's cells in the limit of small cells)
staying under a bound, over a dense sample of one eighth of the face; sweeping the bound gives
the trade-off between the two, and the warp of least area ratio starts the sweep. It prints the trade-off table, checks the chosen point as a mesh
at levels 6 to 10 (the cells' two spherical triangles, as CellQuality measures them), and writes
the coefficients as C++ for src/mesh/Grid.cpp:

    /usr/bin/python3 docs/scripts/fit_smooth_equal_area.py --plot docs/images/grid-trade-off.png

It takes about five minutes (the degree-5 sweep).

Needs Debian's python3-scipy (scripts/deps.sh docs); /usr/bin/python3 is the interpreter that
Debian's packages are installed for.
"""

import argparse
import multiprocessing
import sys

import numpy as np
from scipy.optimize import minimize

# The family the sweep covers: Q of total degree 3 to 5, each with the area ratio held to each bound
# in turn; the grid is the chosen degree and bound (why: docs/grids.md).
DEGREES = [3, 4, 5]
RATIO_BOUNDS = [1.0005, 1.001, 1.002, 1.005, 1.01, 1.02]
CHOSEN = (5, 1.001)
# The midpoint grid of the face's octant that the fit samples, SAMPLES x SAMPLES over the quarter.
SAMPLES = 80


def terms(degree):
    return [(i, j) for i in range(degree + 1) for j in range(degree + 1 - i)]


def warp(c, a, b, degree):
    """W(a, b) and its derivatives along a and b."""
    big_a, big_b = a * a, b * b
    q = np.zeros_like(a)
    qa = np.zeros_like(a)
    qb = np.zeros_like(a)
    for k, (i, j) in enumerate(terms(degree)):
        q += c[k] * big_a**i * big_b**j
        if i:
            qa += c[k] * i * big_a ** (i - 1) * big_b**j
        if j:
            qb += c[k] * j * big_a**i * big_b ** (j - 1)
    w = a * (1 + (1 - big_a) * q)
    wa = 1 + (1 - 3 * big_a) * q + 2 * big_a * (1 - big_a) * qa
    wb = a * (1 - big_a) * 2 * b * qb
    return w, wa, wb


def sphere_point(c, a, b, degree):
    """The unit vectors of face points (a, b): 3 x N."""
    u = np.tan(np.pi / 4 * warp(c, a, b, degree)[0])
    v = np.tan(np.pi / 4 * warp(c, b, a, degree)[0])
    cube = np.stack([np.ones_like(u), u, v])
    return cube / np.sqrt((cube * cube).sum(0))


def area_and_angle(c, a, b, degree):
    """The area element of the map and |corner angle - 90| in degrees at face points (a, b)."""
    u, ua, ub = warp(c, a, b, degree)
    v, vb, va = warp(c, b, a, degree)
    x, y = np.tan(np.pi / 4 * u), np.tan(np.pi / 4 * v)
    dx, dy = np.pi / 4 * (1 + x * x), np.pi / 4 * (1 + y * y)
    xa, xb, ya, yb = dx * ua, dx * ub, dy * va, dy * vb
    rho2 = 1 + x * x + y * y
    area = (xa * yb - xb * ya) / rho2**1.5
    # Tangents on the sphere of the cube point's derivatives (0, x_a, y_a) and (0, x_b, y_b).
    cube = np.stack([np.ones_like(x), x, y])
    p = cube / np.sqrt(rho2)

    def tangent(d0, d1):
        d = np.stack([np.zeros_like(x), d0, d1])
        return d - p * (p * d).sum(0)

    ta, tb = tangent(xa, ya), tangent(xb, yb)
    cosine = (ta * tb).sum(0) / np.sqrt((ta * ta).sum(0) * (tb * tb).sum(0))
    angle = np.degrees(np.arccos(np.clip(cosine, -1, 1)))
    return area, np.abs(angle - 90)


def octant_samples(n):
    """Points 1 >= a >= b >= 0 of a midpoint grid, each with its weight in the face's mean."""
    g = (np.arange(n) + 0.5) / n
    a, b = np.meshgrid(g, g)
    keep = a >= b
    weight = np.where(a == b, 0.5, 1.0)
    return a[keep], b[keep], weight[keep] / weight[keep].sum()


def border_samples(n):
    """The extreme points, where the area element peaks: border, diagonal, centre lines."""
    g = np.linspace(0, 1, n)
    a = np.concatenate([np.ones(n), g, g])
    b = np.concatenate([g, g, np.zeros(n)])
    return a, b


def fit(ratio_bound, start, degree, samples):
    """The warp of least mean corner deviation whose area ratio is at most ratio_bound; with
    ratio_bound None, the warp of least area ratio."""
    a, b, weight = samples
    ea, eb = border_samples(101)
    pa, pb = np.concatenate([a, ea]), np.concatenate([b, eb])
    count = len(terms(degree))

    # Variables: the coefficients, the logarithm m of the middle area element and the half
    # width r of the band of log area elements around it; the area ratio is exp(2 r).
    def log_area(x):
        area, _ = area_and_angle(x[:count], pa, pb, degree)
        return np.log(np.maximum(area, 1e-300))

    def mean_deviation(x):
        _, deviation = area_and_angle(x[:count], a, b, degree)
        return (deviation * weight).sum()

    def worst_deviation(x):
        _, deviation = area_and_angle(x[:count], pa, pb, degree)
        return deviation.max()

    constraints = [
        {"type": "ineq", "fun": lambda x: x[-1] - (log_area(x) - x[-2])},
        {"type": "ineq", "fun": lambda x: x[-1] + (log_area(x) - x[-2])},
        # Every smooth grid has 30 degrees at the cube corners; nowhere more.
        {"type": "ineq", "fun": lambda x: 30.0 + 1e-9 - worst_deviation(x)},
    ]
    if ratio_bound is None:
        objective = lambda x: x[-1]  # noqa: E731
    else:
        constraints.append({"type": "ineq", "fun": lambda x: np.log(ratio_bound) / 2 - x[-1]})
        objective = lambda x: mean_deviation(x) / 10  # noqa: E731
    area0 = log_area(np.concatenate([start, [0, 0]]))
    x0 = np.concatenate([start, [(area0.max() + area0.min()) / 2, np.ptp(area0) / 2]])
    result = minimize(objective, x0, method="SLSQP", constraints=constraints,
                      options={"maxiter": 1000, "ftol": 1e-13})
    return result.x[:count], result.success


def continuous_figures(c, degree, samples):
    a, b, weight = samples
    ea, eb = border_samples(101)
    area, deviation = area_and_angle(c, np.concatenate([a, ea]), np.concatenate([b, eb]), degree)
    _, inner = area_and_angle(c, a, b, degree)
    return area.max() / area.min(), (inner * weight).sum(), deviation.max()


def triangle_area(p, q, r):
    """Van Oosterom and Strackee, as CellQuality."""
    triple = np.abs((p * np.cross(q, r, axis=0)).sum(0))
    denominator = 1 + (p * q).sum(0) + (q * r).sum(0) + (r * p).sum(0)
    return 2 * np.arctan2(triple, denominator)


def corner_deviation(p, a, b):
    ta = a - p * (p * a).sum(0)
    tb = b - p * (p * b).sum(0)
    sine = np.sqrt((np.cross(ta, tb, axis=0) ** 2).sum(0))
    return np.abs(np.degrees(np.arctan2(sine, (ta * tb).sum(0))) - 90)


def mesh_figures(c, degree, level):
    """Area ratio, worst and mean corner deviation of the level's mesh, one quarter of the face."""
    cells = 2**level
    h = cells // 2
    g = (2.0 * np.arange(h + 1) - cells) / cells
    s, t = np.meshgrid(g, g)
    # (s, t) to the octant's (a, b) is a symmetry of the map; the quarter s, t <= 0 is a, b >= 0.
    p = sphere_point(c, -t.ravel(), -s.ravel(), degree).reshape(3, h + 1, h + 1)
    ul, ur, ll, lr = p[:, :-1, :-1], p[:, :-1, 1:], p[:, 1:, :-1], p[:, 1:, 1:]
    area = triangle_area(ul, ll, ur) + triangle_area(ur, ll, lr)
    corners = [
        corner_deviation(ul, ur, ll),
        corner_deviation(ur, lr, ul),
        corner_deviation(lr, ll, ur),
        corner_deviation(ll, ul, lr),
    ]
    # The cube corner is the quarter's first point; its 120 degrees are left out.
    corners[0][0, 0] = np.nan
    deviation = np.stack(corners)
    return area.max() / area.min(), np.nanmax(deviation), np.nanmean(deviation)


def cpp_coefficients(c, degree, bound):
    """The coefficients as src/mesh/Grid.cpp holds them: row i the terms A^i B^j, j = 0 up."""
    lines = [
        f"// Written by docs/scripts/fit_smooth_equal_area.py (degree {degree}, area ratio at most "
        f"{bound}); regenerate",
        "// with /usr/bin/python3 docs/scripts/fit_smooth_equal_area.py. The coefficient of "
        "A^i B^j, row i",
        f"// holding j = 0 to {degree} - i.",
        f"constexpr int warpDegree = {degree};",
        "constexpr double warpCoefficients[] = {",
    ]
    k = 0
    for i in range(degree + 1):
        lines.append(f"    // A^{i}")
        row = [repr(value) + "," for value in c[k:k + degree + 1 - i]]
        k += degree + 1 - i
        line = "   "
        for item in row:
            if len(line) + 1 + len(item) > 100:
                lines.append(line)
                line = "   "
            line += " " + item
        lines.append(line)
    lines.append("};")
    return "\n".join(lines)


def sweep(degree):
    """(bound, figures, coefficients) along the bounds, the first row the least area ratio, each
    fit starting from the one before."""
    samples = octant_samples(SAMPLES)
    c, _ = fit(None, np.zeros(len(terms(degree))), degree, samples)
    rows = [(None, continuous_figures(c, degree, samples), c)]
    for bound in RATIO_BOUNDS:
        c, _ = fit(bound, c, degree, samples)
        rows.append((bound, continuous_figures(c, degree, samples), c))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--plot", help="write the trade-off plot to this PNG file")
    args = parser.parse_args()

    with multiprocessing.Pool(len(DEGREES)) as pool:
        sweeps = dict(zip(DEGREES, pool.map(sweep, DEGREES)))
    print("The trade-off in the limit of small cells (area element ratio, corner deviations in")
    print("degrees over the face):")
    print()
    print("| Degree | Area ratio bound | Area ratio | Mean deviation | Worst deviation |")
    print("| --- | --- | --- | --- | --- |")
    for degree, rows in sweeps.items():
        for bound, (ratio, mean, worst), _ in rows:
            label = "least" if bound is None else f"{bound:.4f}"
            print(f"| {degree} | {label} | {ratio:.5f} | {mean:.3f} | {worst:.3f} |")
    degree, bound = CHOSEN
    c = next(row[2] for row in sweeps[degree] if row[0] == bound)
    print()
    print(f"The chosen warp, degree {degree} at area ratio {bound}, as a mesh:")
    print()
    print("| Level | Area ratio | Worst deviation | Mean deviation |")
    print("| --- | --- | --- | --- |")
    for level in range(6, 11):
        ratio, worst, mean = mesh_figures(c, degree, level)
        print(f"| {level} | {ratio:.5f} | {worst:.3f} | {mean:.3f} |")
    print()
    print(cpp_coefficients(c, degree, bound))

    if args.plot:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        figure, axes = plt.subplots(figsize=(6.4, 4.2), dpi=100)
        def percent(ratio):
            return 100 * (ratio - 1)

        for degree, rows in sweeps.items():
            axes.plot([percent(row[1][0]) for row in rows], [row[1][1] for row in rows], "o-",
                      label=f"warp of degree {degree}")
        chosen = next(row for row in sweeps[CHOSEN[0]] if row[0] == CHOSEN[1])
        axes.plot([percent(chosen[1][0])], [chosen[1][1]], "s", markersize=12, fillstyle="none",
                  color="black", label="smooth-equal-area")
        axes.set_xscale("log")
        axes.set_xlabel("largest over smallest cell area - 1, percent (limit of small cells)")
        axes.set_ylabel("mean corner deviation from 90 degrees")
        axes.grid(True, which="both", alpha=0.3)
        axes.legend()
        figure.tight_layout()
        figure.savefig(args.plot, metadata={"Software": None})
    return 0


if __name__ == "__main__":
    sys.exit(main())
