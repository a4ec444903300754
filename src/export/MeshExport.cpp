// The export API: the checks every export makes first, then the files of one export written and
// put in place together (PendingFile.h) by the writer of their format.
#include <cubesphere/MeshExport.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "ExportNames.h"
#include "GltfWriter.h"
#include "ObjPlyStl.h"
#include "PendingFile.h"
#include "Picture.h"
#include "PngWriter.h"
#include "TextSafety.h"

namespace cubesphere {

namespace {

// The picture a .glb embeds as PNG, read as a viewer of the file would find it: a relative path
// from the file's folder.
bool embedPicture(const std::string& path, const std::string& picture,
                  std::vector<unsigned char>& png, std::string& error) {
    const std::filesystem::path from = std::filesystem::path(path).parent_path();
    const std::string picturePath =
        picture[0] == '/' || from.empty() ? picture : (from / picture).string();
    Picture rows;
    if (!readPicture(picturePath, rows, error)) {
        return false;
    }
    if (!encodePng(rows, png)) {
        error = "not enough memory to write " + shellQuote(path);
        return false;
    }
    return true;
}

std::string tooLargeForGlb(const std::string& shown) {
    return "cannot write " + shown + ": a .glb file holds at most 4 GiB";
}

// What every writer relies on and the formats' readers check: the arrays there, whole
// triangles naming vertices that exist, finite numbers; in glTF unit normals (to its
// validator's tolerance, 0.0005 of the squared length; OBJ and PLY readers take any normal), in
// STL facets with an area (admesh removes a few that have none as a repair, and works for
// minutes on a file of nothing else). An array that breaks one of these makes a writer read out
// of bounds or a file that a reader refuses. A .glb's size is checked on the counts alone first, so
// that a count past the arrays is refused before they are read.
bool checkArrays(const MeshArrays& mesh, MeshFormat format, const std::string& shown,
                 std::string& error) {
    const std::string cannot = "cannot write " + shown + ": ";
    if (mesh.vertexCount == 0 || mesh.indexCount < 3) {
        error = cannot + "the mesh has no triangles";
        return false;
    }
    if (mesh.indexCount % 3 != 0) {
        error = cannot + std::to_string(mesh.indexCount) +
                " indices are not whole triangles (three indices each)";
        return false;
    }
    const struct {
        const void* array;
        const char* name;
    } arrays[] = {{mesh.positions, "positions"},
                  {mesh.normals, "normals"},
                  {mesh.texCoords, "texture coordinates"},
                  {mesh.indices, "indices"}};
    for (const auto& a : arrays) {
        if (a.array == nullptr) {
            error = cannot + "the mesh's " + a.name + " are missing (a null pointer)";
            return false;
        }
    }
    if (format == MeshFormat::glb && glbDataSize(mesh, 0) > UINT32_MAX) {
        error = tooLargeForGlb(shown);
        return false;
    }
    for (unsigned int q = 0; q < mesh.indexCount; ++q) {
        if (mesh.indices[q] >= mesh.vertexCount) {
            error = cannot + "index " + std::to_string(q) + " names vertex " +
                    std::to_string(mesh.indices[q]) + ", past the mesh's " +
                    std::to_string(mesh.vertexCount) + " vertices";
            return false;
        }
    }
    for (unsigned int m = 0; m < mesh.vertexCount; ++m) {
        const float* p = mesh.positions + 3 * std::size_t(m);
        const float* n = mesh.normals + 3 * std::size_t(m);
        const float* t = mesh.texCoords + 2 * std::size_t(m);
        const char* fault = nullptr;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            fault = "position is not finite";
        } else if (!std::isfinite(t[0]) || !std::isfinite(t[1])) {
            fault = "texture coordinate is not finite";
        } else if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) {
            fault = "normal is not finite";
        } else if (format == MeshFormat::glb &&
                   !(std::fabs(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2] -
                               1) <= 0.0005)) {
            fault = "normal is not of unit length, as glTF requires";
        }
        if (fault != nullptr) {
            error = cannot + "vertex " + std::to_string(m) + "'s " + fault;
            return false;
        }
    }
    // An STL facet's normal comes from its corners, in double as the writer computes it.
    for (unsigned int t = 0; format == MeshFormat::stl && t < mesh.indexCount / 3; ++t) {
        const float* corners[3];
        double cross[3];
        getFacetCross(mesh, t, corners, cross);
        if (cross[0] == 0 && cross[1] == 0 && cross[2] == 0) {
            error = cannot + "triangle " + std::to_string(t) +
                    " has no area (its corners lie on one line), so its facet has no normal";
            return false;
        }
    }
    return true;
}

// A float as the shortest text that reads back as it ("nan", "inf", "1e-40").
std::string floatText(float value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof(text), value).ptr);
}

// The ranges the export tool takes from its command line, for the same reasons: below the
// smallest normal float the points lose their precision and facets collapse (a radius of 0 makes
// every facet a point), a level below 0 is an empty mesh and one above 10 would be built as 10.
bool checkSphereOptions(const SphereOptions& sphere, const std::string& shown, std::string& error) {
    const std::string cannot = "cannot write " + shown + ": ";
    if (!(sphere.radius >= std::numeric_limits<float>::min() &&
          sphere.radius <= std::numeric_limits<float>::max())) {
        error = cannot + "the radius must be a float from 1.17549435e-38 to 3.40282347e+38, not " +
                floatText(sphere.radius);
        return false;
    }
    if (sphere.subdivision < 0 || sphere.subdivision > Cubesphere::maxSubdivision) {
        error = cannot + "the subdivision must be from 0 to " +
                std::to_string(Cubesphere::maxSubdivision) + ", not " +
                std::to_string(sphere.subdivision);
        return false;
    }
    if (*getMeshBuildName(sphere.build) == '\0') {
        error = cannot + "unknown build " + std::to_string(int(sphere.build));
        return false;
    }
    if (*getGridName(sphere.grid) == '\0') {
        error = cannot + "unknown grid " + std::to_string(int(sphere.grid));
        return false;
    }
    return true;
}

// Writes the files of one export; exportMesh turns a std::bad_alloc from here into a message.
bool writeFiles(const MeshArrays& mesh, const std::string& path, MeshFormat format,
                const std::string& comment, const std::string& picture, std::string& error) {
    const std::string line = oneLine(comment);
    const std::string shown = shellQuote(path);
    std::vector<unsigned char> png;
    if (format == MeshFormat::glb && !picture.empty() && !embedPicture(path, picture, png, error)) {
        return false;
    }
    std::string json;
    if (format == MeshFormat::glb) {
        json = glbJson(mesh, line, png.size());
        if (glbSize(json, glbDataSize(mesh, png.size())) > UINT32_MAX) {
            error = tooLargeForGlb(shown);
            return false;
        }
    }

    const bool withMaterial = format == MeshFormat::obj && !picture.empty();
    const std::string materialPath = getMaterialPath(path);
    std::string library, pictureName;
    if (withMaterial) {
        // The OBJ names its material file, and the material its picture, each on a line that
        // readers split at spaces and search for options.
        const std::string given[2] = {std::filesystem::path(materialPath).filename().string(),
                                      picture};
        std::string* const written[2] = {&library, &pictureName};
        for (int k = 0; k < 2; ++k) {
            std::string why;
            *written[k] = objName(given[k], why);
            if (written[k]->empty()) {
                error = "cannot write " + shown + ": an OBJ cannot name " + shellQuote(given[k]) +
                        " (" + why + ")";
                return false;
            }
        }
    }
    PendingFile material(materialPath);
    if (withMaterial) {
        if (!material.open(error)) {
            return false;
        }
        writeMaterial(line, pictureName, material.out());
        if (!material.finish(error)) {
            return false;
        }
    }

    PendingFile file(path);
    if (!file.open(error)) {
        return false;
    }
    switch (format) {
        case MeshFormat::obj:
            writeObj(mesh, line, withMaterial ? library : "", file.out());
            break;
        case MeshFormat::ply:
            writePly(mesh, line, file.out());
            break;
        case MeshFormat::glb:
            writeGlb(mesh, json, png, file.out());
            break;
        case MeshFormat::stl:
            writeStl(mesh, line, file.out());
            break;
        case MeshFormat::unknown:
            break;
    }
    if (!file.finish(error)) {
        return false;
    }
    // The material first, so that an OBJ naming it never appears without it.
    PendingFile* const both[2] = {&material, &file};
    return withMaterial ? commitAll(both, 2, error, shown) : commitAll(both + 1, 1, error, shown);
}

}  // namespace

MeshFormat getMeshFormat(const std::string& path) {
    std::string ending = std::filesystem::path(path).extension().string();
    for (char& c : ending) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    const struct {
        const char* ending;
        MeshFormat format;
    } endings[] = {
        {".obj", MeshFormat::obj},
        {".ply", MeshFormat::ply},
        {".glb", MeshFormat::glb},
        {".stl", MeshFormat::stl},
    };
    for (const auto& e : endings) {
        if (ending == e.ending) {
            return e.format;
        }
    }
    return MeshFormat::unknown;
}

bool checkExportPath(const std::string& path, const std::string& picture, std::string& error) {
    const MeshFormat format = getMeshFormat(path);
    const std::string shown = shellQuote(path);
    if (format == MeshFormat::unknown) {
        // ".obj" is a file name with no ending to std::filesystem; it reads as an ending alone.
        const std::string name = std::filesystem::path(path).filename().string();
        if (getMeshFormat("sphere" + name) != MeshFormat::unknown) {
            error = "the output " + shown +
                    " has an ending but no name: put one before it (sphere" + name + ")";
        } else {
            error = "unknown file ending of " + shown + " (use .obj, .ply, .glb or .stl)";
        }
        return false;
    }
    if (!picture.empty() && format != MeshFormat::obj && format != MeshFormat::glb) {
        error = "a material goes with an OBJ or glTF file only, not " + shown;
        return false;
    }
    return true;
}

std::string getMaterialPath(const std::string& objPath) {
    return std::filesystem::path(objPath).replace_extension(".mtl").string();
}

const char* getMeshBuildName(MeshBuild build) {
    switch (build) {
        case MeshBuild::flat:
            return "flat";
        case MeshBuild::smooth:
            return "smooth";
        case MeshBuild::welded:
            return "welded";
    }
    return "";
}

MeshArrays getMeshArrays(const Cubesphere& sphere) {
    return {sphere.getVertices(),    sphere.getNormals(), sphere.getTexCoords(),
            sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount()};
}

MeshArrays getMeshArrays(const WeldedCubesphere& sphere) {
    return {sphere.getVertices(),    sphere.getNormals(), sphere.getTexCoords(),
            sphere.getVertexCount(), sphere.getIndices(), sphere.getIndexCount()};
}

bool exportMesh(const MeshArrays& mesh, const std::string& path, const std::string& comment,
                const std::string& picture, std::string& error) {
    try {
        if (!checkExportPath(path, picture, error)) {
            return false;
        }
        const MeshFormat format = getMeshFormat(path);
        if (!checkArrays(mesh, format, shellQuote(path), error)) {
            return false;
        }
        return writeFiles(mesh, path, format, comment, picture, error);
    } catch (const std::bad_alloc&) {
        // The pending files' destructors have removed what was begun and put back what was
        // replaced.
        error = "not enough memory to write " + shellQuote(path);
        return false;
    }
}

bool exportSphere(const SphereOptions& sphere, const std::string& path, const std::string& comment,
                  const std::string& picture, MeshCounts& written, std::string& error) {
    std::optional<Cubesphere> unwelded;
    std::optional<WeldedCubesphere> welded;
    MeshArrays mesh;
    try {
        if (!checkExportPath(path, picture, error) ||
            !checkSphereOptions(sphere, shellQuote(path), error)) {
            return false;
        }
        if (sphere.build == MeshBuild::welded) {
            mesh = getMeshArrays(welded.emplace(sphere.radius, sphere.subdivision, sphere.grid));
        } else {
            // No writer reads the interleaved records or the line indices.
            mesh = getMeshArrays(unwelded.emplace(sphere.radius, sphere.subdivision,
                                                  sphere.build == MeshBuild::smooth, sphere.grid,
                                                  CubesphereArrays::surface));
        }
    } catch (const std::bad_alloc&) {
        error = "not enough memory to build the level-" + std::to_string(sphere.subdivision) + " " +
                getMeshBuildName(sphere.build) + " sphere for " + shellQuote(path);
        return false;
    }
    if (!exportMesh(mesh, path, comment, picture, error)) {
        return false;
    }
    written.vertexCount = mesh.vertexCount;
    written.indexCount = mesh.indexCount;
    return true;
}

}  // namespace cubesphere
