#include <cubesphere/Lod.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cubesphere {

namespace {

int log2Of(unsigned int n) {
    int k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

double dot(const double* a, const double* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(const double* a) {
    return std::sqrt(dot(a, a));
}

double angleBetween(const UnitVector& a, const UnitVector& b) {
    double c[3] = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    double d[3] = {a.x, a.y, a.z}, e[3] = {b.x, b.y, b.z};
    return std::atan2(length(c), dot(d, e));
}

double chord(const double* p, const double* q) {
    double d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    return length(d);
}

// The longest side of a patch triangle at fine level k (units of the radius): a stitched fan has
// sides two cell edges long, and a cell's diagonal is shorter than two of its edges. Measured on
// the +X face (the others are its rotations) up to level 8, then halved a level with a margin of
// one percent, for the ratio of chord to arc that still grows a little.
std::vector<double> measureSpacings(Grid grid, int finest) {
    constexpr int measured = 8;
    std::vector<double> spacing(finest + 1);
    for (int k = 0; k <= finest && k <= measured; ++k) {
        unsigned int row = (1u << k) + 1;
        std::vector<double> points = getFaceGrid(grid, row);
        double longest = 0;
        for (unsigned int i = 0; i < row; ++i)
            for (unsigned int j = 0; j < row; ++j) {
                const double* p = &points[3 * (i * row + j)];
                if (j + 1 < row)
                    longest = std::fmax(longest, chord(p, p + 3));
                if (i + 1 < row)
                    longest = std::fmax(longest, chord(p, p + 3 * row));
            }
        spacing[k] = 2 * longest;
    }
    for (int k = measured + 1; k <= finest; ++k)
        spacing[k] = spacing[measured] * std::ldexp(1.01, measured - k);
    return spacing;
}

// How far inside the unit sphere a triangle of longest side spacing on it reaches: its plane
// lies 1 - sqrt(1 - rho^2) inside, rho its circumradius, at most spacing / sqrt 3.
double getSphereError(double spacing) {
    double rho2 = spacing * spacing / 3;
    return rho2 >= 1 ? 1 : 1 - std::sqrt(1 - rho2);
}

}  // namespace

bool Lod::setup(const LodSettings& newSettings, std::string& error) {
    *this = Lod();
    if (!checkPatchShape(newSettings.shape, error))
        return false;
    int n = log2Of(newSettings.shape.quads);
    if (newSettings.shape.quads < 2) {
        error = "level of detail needs patches of at least 2 x 2 quads to stitch them";
        return false;
    }
    if (newSettings.maxLevel < 0 || newSettings.maxLevel > maxCellLevel - n) {
        error = "the finest level must be 0 to " + std::to_string(maxCellLevel - n) +
                " with patches of " + std::to_string(newSettings.shape.quads) + " quads";
        return false;
    }
    if (!(newSettings.mergeRatio >= 0 && newSettings.mergeRatio <= 1)) {
        error = "the merge ratio must be 0 to 1";
        return false;
    }
    if (!(newSettings.aheadAngle >= 0 && newSettings.aheadAngle <= 3.141592653589793)) {
        error = "the angle to build ahead within must be 0 to pi";
        return false;
    }
    settings = newSettings;
    indices = makePatchIndices(settings.shape.quads);
    reliefLimit = getReliefLimit(settings.shape.relief);
    std::vector<double> spacing = measureSpacings(settings.shape.grid, settings.maxLevel + n);
    levelError.resize(settings.maxLevel + 1);
    for (int level = 0; level <= settings.maxLevel; ++level) {
        double s = spacing[level + n];
        levelError[level] =
            (1 + reliefLimit) * getSphereError(s) + getReliefError(settings.shape.relief, s);
    }
    leavesByLevel.resize(settings.maxLevel + 1);
    return true;
}

// The bounding sphere of everything a cell's patch can draw: its ground sampled at the corners,
// the edges' middles and the centre, widened by how far the relief can depart from those samples
// and by the patch's triangles' depth below the sphere; the directions within two percent beyond
// the farthest sample (grid lines that bend between samples).
Lod::Node& Lod::getNode(const Cell& cell) {
    auto found = nodes.find(getCellKey(cell));
    if (found != nodes.end())
        return found->second;
    const PatchShape& shape = settings.shape;
    CellBounds bounds = getCellBounds(cell);
    double s[3] = {bounds.sMin, (bounds.sMin + bounds.sMax) / 2, bounds.sMax};
    double t[3] = {bounds.tMin, (bounds.tMin + bounds.tMax) / 2, bounds.tMax};
    UnitVector samples[9];
    double low = 0, high = 0;
    for (int k = 0; k < 9; ++k) {
        samples[k] = mapFacePoint(shape.grid, FacePoint{cell.face, s[k % 3], t[k / 3]});
        double h = getReliefHeight(shape.relief, samples[k]);
        low = k == 0 || h < low ? h : low;
        high = k == 0 || h > high ? h : high;
    }
    const UnitVector& middle = samples[4];
    double widest = 0, sampleSpacing = 0;
    for (int k = 0; k < 9; ++k) {
        widest = std::fmax(widest, angleBetween(samples[k], middle));
        if (k % 3 < 2)
            sampleSpacing = std::fmax(sampleSpacing, angleBetween(samples[k], samples[k + 1]));
        if (k < 6)
            sampleSpacing = std::fmax(sampleSpacing, angleBetween(samples[k], samples[k + 3]));
    }
    double departure = getReliefError(shape.relief, 2 * sampleSpacing);
    double inner = shape.radius * (1 + low - departure) * (1 - getSphereError(2 * sampleSpacing));
    double outer = shape.radius * (1 + high + departure);
    double mid = (inner + outer) / 2, angle = std::fmin(widest * 1.02, 3.141592653589793);
    double radius = 0;
    for (double r : {inner, outer})
        radius = std::fmax(
            radius, std::sqrt(std::fmax(0, r * r + mid * mid - 2 * r * mid * std::cos(angle))));
    Node node{{middle.x * mid, middle.y * mid, middle.z * mid}, radius, outer, 0, 0};
    return nodes.emplace(getCellKey(cell), node).first->second;
}

bool Lod::isSplit(const Cell& cell) {
    auto found = nodes.find(getCellKey(cell));
    return found != nodes.end() && found->second.splitFrame == frame;
}

void Lod::split(const Cell& cell) {
    Node& node = getNode(cell);
    node.splitFrame = frame;
    node.seenFrame = frame;
    for (const Cell& child : getChildren(cell)) {
        getNode(child).seenFrame = frame;
        leavesByLevel[child.level].push_back(child);
    }
}

bool Lod::isCulled(const Node& node, const LodCamera& camera) const {
    const double* c = node.centre;
    double q[3] = {c[0] - camera.eye[0], c[1] - camera.eye[1], c[2] - camera.eye[2]};
    for (const double* plane : planes)
        if (dot(q, plane) < -node.radius)
            return true;
    // Behind the horizon: inside the cone from the eye that the sphere at the lowest ground
    // fills, and beyond the plane of the circle where that cone touches it. Every ray from the
    // eye through such a point meets the sphere first.
    double occluder = settings.shape.radius * (1 - reliefLimit);
    double e = length(camera.eye), distance = length(q);
    if (!(e > occluder) || !(distance > node.radius))
        return false;
    double eyeDirection[3] = {camera.eye[0] / e, camera.eye[1] / e, camera.eye[2] / e};
    if (dot(c, eyeDirection) + node.radius > occluder * occluder / e)
        return false;
    double cone = std::asin(occluder / e);
    double axisAngle = std::acos(std::fmax(-1.0, std::fmin(1.0, -dot(q, eyeDirection) / distance)));
    return axisAngle + std::asin(node.radius / distance) <= cone;
}

// How far outside the frustum a node's bounding sphere lies, as the angle seen from the eye
// beyond the side plane it is most outside of; 0 for one that meets every side's inside.
double Lod::getOutsideAngle(const Node& node, const LodCamera& camera) const {
    const double* c = node.centre;
    double q[3] = {c[0] - camera.eye[0], c[1] - camera.eye[1], c[2] - camera.eye[2]};
    double distance = length(q), outside = 0;
    for (const double* plane : planes)
        outside = std::fmax(outside, -(dot(q, plane) + node.radius));
    return distance > 0 ? std::asin(std::fmin(1.0, outside / distance)) : 0;
}

unsigned int Lod::takeSlot() {
    if (freeSlots.empty()) {
        slots.emplace_back();
        return unsigned(slots.size() - 1);
    }
    unsigned int slot = freeSlots.back();
    freeSlots.pop_back();
    return slot;
}

double Lod::getScreenError(const Node& node, int level, const LodCamera& camera) const {
    const double* c = node.centre;
    double q[3] = {c[0] - camera.eye[0], c[1] - camera.eye[1], c[2] - camera.eye[2]};
    // The nearest a point of the patch can be: outside its bounding sphere, and no nearer than
    // the eye's height above the highest the patch reaches (what counts for a cell right below
    // an eye that is inside the cell's bounding sphere).
    double distance = std::fmax(length(q) - node.radius, length(camera.eye) - node.outer);
    distance = std::fmax(distance, settings.shape.radius * 1e-12);
    double pixelsPerRadian = camera.viewportHeight / (2 * std::tan(camera.verticalFov / 2));
    return levelError[level] * settings.shape.radius / distance * pixelsPerRadian;
}

void Lod::visit(const Cell& cell, const LodCamera& camera) {
    Node& node = getNode(cell);
    node.seenFrame = frame;
    bool culled = settings.culling && splitting && isCulled(node, camera);
    if (!culled && splitting && cell.level < settings.maxLevel && nodes.size() < maxNodes) {
        bool wasSplit = node.splitFrame != 0 && node.splitFrame == frame - 1;
        double bound = wasSplit ? camera.pixelError * settings.mergeRatio : camera.pixelError;
        double error = getScreenError(node, cell.level, camera);
        if (error > bound) {
            if (wasSplit || settings.maxNewSplits == 0) {
                node.splitFrame = frame;
                for (const Cell& child : getChildren(cell))
                    visit(child, camera);
                return;
            }
            candidates.push_back({cell, error});
        }
    }
    leavesByLevel[cell.level].push_back(cell);
}

// From the finest level up: a leaf of level L needs the cells of level L - 1 across each of its
// edges to be in the tree, that is their parents split. Splitting makes leaves of lower levels
// only, so one pass from the finest level settles every level.
void Lod::restrict() {
    for (int level = settings.maxLevel; level >= 2; --level) {
        std::vector<Cell>& work = leavesByLevel[level];
        for (std::size_t k = 0; k < work.size(); ++k) {
            Cell leaf = work[k];
            if (isSplit(leaf))
                continue;
            for (const Cell& neighbour : getEdgeNeighbours(leaf)) {
                Cell needed = getAncestor(neighbour, level - 2);
                // Split needed and every ancestor of it that is not split yet, coarsest first.
                Cell chain[maxCellLevel + 1];
                int count = 0;
                for (Cell c = needed; !isSplit(c); c = getParent(c)) {
                    chain[count++] = c;
                    if (c.level == 0)
                        break;
                }
                while (count > 0)
                    split(chain[--count]);
            }
        }
    }
}

void Lod::update(const LodCamera& camera) {
    drawn.clear();
    drawnCells.clear();
    built.clear();
    released.clear();
    stats = LodStats();
    if (indices.quads == 0)
        return;
    ++frame;
    bool sane = camera.verticalFov > 0 && camera.verticalFov < 3.14159265358979 &&
                camera.viewportWidth > 0 && camera.viewportHeight > 0 && camera.pixelError > 0 &&
                std::isfinite(camera.pixelError);
    for (int c = 0; c < 3; ++c)
        sane = sane && std::isfinite(camera.eye[c]) && std::isfinite(camera.forward[c]) &&
               std::isfinite(camera.up[c]);
    sane = sane && length(camera.forward) > 0;
    splitting = sane;
    // The frustum's side planes through the eye, normals inward.
    double f[3], u[3], r[3];
    double fl = length(camera.forward);
    for (int c = 0; c < 3; ++c)
        f[c] = camera.forward[c] / fl;
    double along = dot(camera.up, f);
    for (int c = 0; c < 3; ++c)
        u[c] = camera.up[c] - along * f[c];
    double ul = length(u);
    for (int c = 0; c < 3; ++c)
        u[c] /= ul;
    r[0] = f[1] * u[2] - f[2] * u[1];
    r[1] = f[2] * u[0] - f[0] * u[2];
    r[2] = f[0] * u[1] - f[1] * u[0];
    double ty = std::tan(camera.verticalFov / 2);
    double tx = ty * camera.viewportWidth / camera.viewportHeight;
    const double* sides[4] = {r, r, u, u};
    double slopes[4] = {tx, tx, ty, ty}, signs[4] = {-1, 1, -1, 1};
    for (int p = 0; p < 4; ++p) {
        double n[3];
        for (int c = 0; c < 3; ++c)
            n[c] = slopes[p] * f[c] + signs[p] * sides[p][c];
        double nl = length(n);
        for (int c = 0; c < 3; ++c)
            planes[p][c] = n[c] / nl;
    }

    for (std::vector<Cell>& work : leavesByLevel)
        work.clear();
    candidates.clear();
    ahead.clear();
    for (int face = 0; face < 6; ++face)
        visit(Cell{face, 0, 0, 0}, camera);
    // The new splits the budget allows, the largest errors first; the others wait, one level an
    // update, so that no update builds much more than the budget's patches.
    std::size_t allowed = std::min<std::size_t>(candidates.size(), settings.maxNewSplits);
    std::partial_sort(candidates.begin(), candidates.begin() + allowed, candidates.end(),
                      [](const Candidate& a, const Candidate& b) { return a.error > b.error; });
    for (std::size_t k = 0; k < allowed; ++k)
        split(candidates[k].cell);
    restrict();

    // The leaves, in tree order; the drawn ones without a patch are built after the stale slots
    // are given back, so that they can take them.
    std::vector<std::size_t> pending;
    std::vector<Cell> stack;
    for (int face = 5; face >= 0; --face)
        stack.push_back(Cell{face, 0, 0, 0});
    while (!stack.empty()) {
        Cell cell = stack.back();
        stack.pop_back();
        if (isSplit(cell)) {
            std::array<Cell, 4> children = getChildren(cell);
            for (int k = 3; k >= 0; --k)
                stack.push_back(children[k]);
            continue;
        }
        ++stats.leaves;
        Leaf& leaf = leaves.emplace(getCellKey(cell), Leaf{noSlot, 0, false}).first->second;
        leaf.seenFrame = frame;
        if (settings.culling && splitting && isCulled(getNode(cell), camera)) {
            // Only those beside the frustum: a leaf behind the horizon stays there while the
            // eye turns, and comes in only as the eye moves, slowly.
            if (leaf.slot == noSlot && settings.aheadBuilds > 0) {
                const Node& node = getNode(cell);
                double angle = getOutsideAngle(node, camera);
                if (angle > 0 && angle <= settings.aheadAngle) {
                    ahead.push_back({cell, angle});
                }
            }
            continue;
        }
        unsigned int variant = 0;
        std::array<Cell, 4> neighbours = getEdgeNeighbours(cell);
        for (unsigned int k = 0; k < 4; ++k)
            if (neighbours[k].level > 0 && !isSplit(getParent(neighbours[k])))
                variant |= 1u << k;
        if (leaf.slot == noSlot)
            pending.push_back(drawn.size());
        else if (!leaf.listed)
            built.push_back(leaf.slot);  // built ahead: the viewer uploads it now
        leaf.listed = true;
        drawn.push_back(DrawnPatch{leaf.slot, variant});
        drawnCells.push_back(cell);
        stats.triangles += indices.count[variant] / 3;
        stats.finestLevel = cell.level > stats.finestLevel ? cell.level : stats.finestLevel;
    }
    stats.drawn = unsigned(drawn.size());
    for (auto it = leaves.begin(); it != leaves.end();) {
        if (it->second.seenFrame == frame) {
            ++it;
            continue;
        }
        if (it->second.slot != noSlot) {
            if (it->second.listed)
                released.push_back(it->second.slot);
            freeSlots.push_back(it->second.slot);
        }
        it = leaves.erase(it);
    }
    for (auto it = nodes.begin(); it != nodes.end();)
        it = it->second.seenFrame == frame ? std::next(it) : nodes.erase(it);
    for (std::size_t k : pending) {
        unsigned int slot = takeSlot();
        buildPatch(settings.shape, drawnCells[k], slots[slot]);
        leaves[getCellKey(drawnCells[k])].slot = slot;
        drawn[k].slot = slot;
        built.push_back(slot);
    }
    stats.built = unsigned(pending.size());
    std::size_t spare =
        settings.aheadBuilds > pending.size() ? settings.aheadBuilds - pending.size() : 0;
    spare = std::min(spare, ahead.size());
    std::partial_sort(ahead.begin(), ahead.begin() + spare, ahead.end(),
                      [](const Candidate& a, const Candidate& b) { return a.error < b.error; });
    for (std::size_t k = 0; k < spare; ++k) {
        unsigned int slot = takeSlot();
        buildPatch(settings.shape, ahead[k].cell, slots[slot]);
        leaves[getCellKey(ahead[k].cell)].slot = slot;
    }
    stats.builtAhead = unsigned(spare);
    stats.built += stats.builtAhead;
}

bool buildLodMesh(const LodSettings& settings, const LodCamera& camera, LodMesh& mesh,
                  std::string& error) {
    LodSettings whole = settings;
    whole.culling = false;
    // A float holds 24 bits: the fine grid stops at 2^15 quads a face's side, so that the points
    // nearest to each other (a normalized grid's cube corners, a third of the widest spacing)
    // stay more than a hundred float steps apart at the radius and round to points of their own.
    int finest = 15 - log2Of(settings.shape.quads);
    if (whole.maxLevel > finest && finest >= 0)
        whole.maxLevel = finest;
    Lod lod;
    if (!lod.setup(whole, error))
        return false;
    lod.update(camera);
    mesh = LodMesh();
    unsigned int n = settings.shape.quads, row = n + 1;
    const PatchIndices& indices = lod.getIndices();
    std::vector<unsigned int> number(row * row);
    unsigned long long vertices = 0;
    for (std::size_t p = 0; p < lod.getDrawn().size(); ++p) {
        const DrawnPatch& drawn = lod.getDrawn()[p];
        const Patch& patch = lod.getPatch(drawn.slot);
        const unsigned int* first = indices.indices.data() + indices.first[drawn.variant];
        unsigned int count = indices.count[drawn.variant];
        // Only the vertices the variant uses: the odd border points it leaves out would be
        // points of no triangle.
        std::fill(number.begin(), number.end(), ~0u);
        for (unsigned int k = 0; k < count; ++k) {
            unsigned int v = first[k];
            if (number[v] == ~0u) {
                if (vertices >= 0xFFFFFFFFull) {
                    error = "the mesh would have more than 2^32 - 1 vertices";
                    mesh = LodMesh();
                    return false;
                }
                number[v] = unsigned(vertices++);
                UnitVector point = getPatchPoint(whole.shape, patch.cell, v / row, v % row);
                mesh.positions.insert(mesh.positions.end(),
                                      {float(point.x), float(point.y), float(point.z)});
                mesh.normals.insert(mesh.normals.end(), patch.normals.begin() + 3 * v,
                                    patch.normals.begin() + 3 * v + 3);
                mesh.texCoords.insert(mesh.texCoords.end(), patch.texCoords.begin() + 2 * v,
                                      patch.texCoords.begin() + 2 * v + 2);
            }
            mesh.indices.push_back(number[v]);
        }
        mesh.cells.push_back(patch.cell);
    }
    return true;
}

}  // namespace cubesphere
