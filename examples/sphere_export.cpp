// Builds the welded sphere on the equal-area grid, prints the cell figures of its grid and writes
// it as binary glTF through the export library:
//   sphere_export OUTPUT.glb [subdivision]      (default level 6)
#include <cubesphere/CellQuality.h>
#include <cubesphere/Grid.h>
#include <cubesphere/MeshExport.h>
#include <cubesphere/WeldedCubesphere.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The exit status is 2 without an output path, 1 when the export fails and 0 once the file is
// written.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sphere_export OUTPUT.glb [subdivision]\n");
        return 2;
    }
    const std::string path = argv[1];
    // atoi gives 0 for text that is not a number, so such an argument asks for level 0, not the
    // default 6.
    const int subdivision = argc > 2 ? std::atoi(argv[2]) : 6;
    const float radius = 1.0f;
    const cubesphere::WeldedCubesphere sphere(radius, subdivision, cubesphere::Grid::equalArea);
    // The level is read back from the sphere, so the figures describe the mesh as built; level 6
    // gives 1 << 6 = 64 cells a side.
    const int cells = 1 << sphere.getSubdivision();
    // Computed from the grid's formula, not from the sphere's vertices, so grid, level and radius
    // must be the sphere's own.
    const cubesphere::CellQuality quality =
        cubesphere::measureCellQuality(sphere.getGrid(), sphere.getSubdivision(), radius);
    std::printf("Cell quality: subdivision %d, %s grid, %d x %d cells per cube face, radius %g\n",
                sphere.getSubdivision(), cubesphere::getGridName(sphere.getGrid()), cells, cells,
                double(radius));
    std::printf("  cell area ratio %.4f, edge ratio %.4f, diagonal ratio %.4f\n", quality.areaRatio,
                quality.edgeRatio, quality.diagonalRatio);

    std::string error;
    // The figures are already printed here, so a failed export still leaves them on stdout.
    if (!cubesphere::exportMesh(cubesphere::getMeshArrays(sphere), path, "written by sphere_export",
                                "", error)) {
        std::fprintf(stderr, "sphere_export: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: welded %s sphere, %u vertices, %u triangles\n", path.c_str(),
                cubesphere::getGridName(sphere.getGrid()), sphere.getVertexCount(),
                sphere.getTriangleCount());
    return 0;
}
