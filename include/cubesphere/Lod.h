// Lod: which patches (Patch.h) to draw for a camera, so that a sphere of any size shows every
// detail the screen can show and no more, from orbit to the ground, without a crack.
//
// The six cube faces are each a quadtree of cells (Cell.h). Selection splits a cell when the
// patch's geometric error (how far its triangles depart from the sphere, and from the relief when
// it is on), projected on the screen at the distance of the patch's nearest point, exceeds the
// bound in pixels; then it restricts the tree: a cell whose edge neighbour would be more than one
// level finer is split too, so every edge meets a neighbour of the same level or one level apart,
// and the patch on the finer side draws that edge with the index variant that leaves out its odd
// points (PatchIndices). The leaves are drawn; with culling on, those wholly outside the view
// frustum or behind the horizon (the sphere at its lowest ground hides them) are left out, and
// with culling off the drawn patches cover the whole sphere, one closed surface.
//
// Incremental: a Lod keeps its patches in numbered slots from one update to the next. A leaf
// that stays a leaf keeps its slot and is not rebuilt (its variant may change, which costs
// nothing); a leaf that appears is built into a free slot when first drawn; a cell that stops
// being a leaf gives its slot back. After update, getReleased lists the slots given back and
// getBuilt the slots filled anew (a slot can be in both: release first, then upload), so a viewer
// uploads exactly those. Hysteresis keeps a cell from flickering between levels: it splits when
// its projected error exceeds pixelError and merges again only when the error falls below
// pixelError * mergeRatio.
//
// Units: the eye and every position are in the units of shape.radius, in the mesh's frame (the
// sphere's centre at the origin). Angles are radians.
#ifndef CUBESPHERE_LOD_H
#define CUBESPHERE_LOD_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <cubesphere/Cell.h>
#include <cubesphere/Patch.h>

namespace cubesphere {

struct LodSettings {
    PatchShape shape;          // shape.quads 2 to 64
    bool culling = true;       // false: draw every leaf (the whole sphere)
    double mergeRatio = 0.75;  // 0 to 1: how far below the bound an error must fall to merge
    int maxLevel = 24;         // the finest cell level, at most 30 - log2(shape.quads)
    // The most cells an update splits that were not split before (each takes four patches to
    // build), the largest projected errors first; the others wait for the next updates, so the
    // detail comes in over a few frames instead of one long one. 0: no limit, the whole tree in
    // one update (what buildLodMesh uses). Splits that the restriction needs are always made.
    unsigned int maxNewSplits = 0;
    // Spare builds: an update that builds fewer patches than this for what it draws builds the
    // rest for leaves just outside the view (within aheadAngle of the frustum, the nearest
    // first), so that a turn or tilt that brings them in finds them built. 0: none.
    unsigned int aheadBuilds = 0;
    double aheadAngle = 0.2;  // radians beyond the frustum's side planes
};

struct LodCamera {
    double eye[3] = {0, 0, 3};
    double forward[3] = {0, 0, -1};          // the view direction, any length
    double up[3] = {0, 1, 0};                // the screen's up, any length, not along forward
    double verticalFov = 0.785398163397448;  // 45 degrees
    int viewportWidth = 1920, viewportHeight = 1080;
    double pixelError = 1.0;  // the screen-space error bound, pixels
};

struct DrawnPatch {
    unsigned int slot;     // getPatch(slot)
    unsigned int variant;  // PatchIndices variant: the patchEdge bits of the coarser neighbours
};

// What the last update selected.
struct LodStats {
    unsigned int leaves = 0;      // cells of the restricted tree, drawn or culled
    unsigned int drawn = 0;       // patches drawn
    unsigned long triangles = 0;  // drawn
    int finestLevel = 0;          // of a drawn patch
    unsigned int built = 0;       // patches built by the update, ahead ones included
    unsigned int builtAhead = 0;  // of those, for leaves not drawn yet (aheadBuilds)
};

class Lod {
public:
    static constexpr std::size_t maxNodes = std::size_t(1) << 15;

    // False, with a one-line message, for settings out of range; the Lod is then empty.
    bool setup(const LodSettings& settings, std::string& error);

    // Selects, culls and builds for camera. Allocates as the tree's cells and the slots change.
    // A camera with a value that is not finite, no view direction, a field of view outside
    // (0, pi) or a viewport or bound not above 0 splits and culls nothing: the six faces whole.
    // Splitting also stops when the tree holds maxNodes cells, so that a bound far below a pixel
    // cannot ask for millions of patches (the whole sphere at 1 pixel from 2 m takes about 2,000).
    void update(const LodCamera& camera);

    const std::vector<DrawnPatch>& getDrawn() const { return drawn; }
    const std::vector<unsigned int>& getBuilt() const { return built; }
    const std::vector<unsigned int>& getReleased() const { return released; }
    // Valid until the next update or setup; a slot not in use holds a stale patch.
    const Patch& getPatch(unsigned int slot) const { return slots[slot]; }
    unsigned int getSlotCount() const { return unsigned(slots.size()); }
    const PatchIndices& getIndices() const { return indices; }
    const LodSettings& getSettings() const { return settings; }
    LodStats getStats() const { return stats; }

    // The cells drawn by the last update, in the order of getDrawn (for tests and tools).
    const std::vector<Cell>& getDrawnCells() const { return drawnCells; }

private:
    // A cell the selection has looked at: its bounding sphere and its ground's height range
    // (computed once, kept while the cell is in the tree), and the updates that last split it and
    // last saw it (numbered from 1, 0 for never).
    struct Node {
        double centre[3];
        double radius;
        double outer;  // no point of the patch is farther from the sphere's centre
        unsigned int splitFrame, seenFrame;
    };
    struct Leaf {
        unsigned int slot;  // noSlot until first drawn or built ahead
        unsigned int seenFrame;
        bool listed;  // its slot was in getBuilt once: a slot built ahead is not until drawn
    };
    static constexpr unsigned int noSlot = ~0u;
    struct Candidate {
        Cell cell;
        double error;
    };

    Node& getNode(const Cell& cell);
    bool isSplit(const Cell& cell);
    void split(const Cell& cell);
    void visit(const Cell& cell, const LodCamera& camera);
    void restrict();
    void collect(const Cell& cell, const LodCamera& camera);
    bool isCulled(const Node& node, const LodCamera& camera) const;
    double getOutsideAngle(const Node& node, const LodCamera& camera) const;
    unsigned int takeSlot();
    double getScreenError(const Node& node, int level, const LodCamera& camera) const;

    LodSettings settings;
    PatchIndices indices;
    std::vector<double> levelError;  // geometric error of a patch per cell level (units of radius)
    double reliefLimit = 0;
    std::vector<Patch> slots;
    std::vector<unsigned int> freeSlots;
    std::unordered_map<std::uint64_t, Node> nodes;
    std::unordered_map<std::uint64_t, Leaf> leaves;
    std::vector<std::vector<Cell>> leavesByLevel;  // the restriction's work lists
    std::vector<Candidate> candidates;             // new splits beyond the budget's
    std::vector<Candidate> ahead;                  // culled leaves to build ahead, and how far out
    std::vector<DrawnPatch> drawn;
    std::vector<Cell> drawnCells;
    std::vector<unsigned int> built, released;
    LodStats stats;
    unsigned int frame = 0;
    bool splitting = false;  // the camera of this update makes sense
    // The camera's frustum, made once an update: inward plane normals through the eye.
    double planes[4][3] = {};
};

// One closed surface for a camera with culling off: every leaf's patch with its stitching
// variant, positions in float rounded from the double points (a point two patches share is the
// same float in both, so welding by position closes the surface), the patches' normals and
// texture coordinates, 32-bit triangle indices. The finest level is held to 15 - log2 N (2^15 quads
// along a face's side, 300 m on the Earth), the finest whose nearest points float still tells
// apart at the radius; a file of absolute float positions cannot hold the centimetres of a view
// from 2 m (a viewer gets those from the patches' centres and offsets). False, with a one-line
// message, for bad settings or a mesh beyond 2^32 vertices.
struct LodMesh {
    std::vector<float> positions, normals, texCoords;
    std::vector<unsigned int> indices;
    std::vector<Cell> cells;  // the patches' cells, in the order their vertices come
};
bool buildLodMesh(const LodSettings& settings, const LodCamera& camera, LodMesh& mesh,
                  std::string& error);

}  // namespace cubesphere

#endif
