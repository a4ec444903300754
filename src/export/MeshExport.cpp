// The export API: the checks every export makes first, then the files of one export written and
// put in place together (PendingFile.h) by the writer of their format.
#include <cubesphere/MeshExport.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Bmp.h"
#include "ExportNames.h"
#include "GltfWriter.h"
#include "ObjPlyStl.h"
#include "PendingFile.h"
#include "PngWriter.h"
#include "TextSafety.h"

namespace cubesphere {

namespace {

// The picture a .glb embeds as PNG, read as a viewer of the file would find it: a relative path
// from the file's folder.
bool readPicture(const std::string& path, const std::string& picture,
                 std::vector<unsigned char>& png, std::string& error) {
    const std::filesystem::path from = std::filesystem::path(path).parent_path();
    const std::string picturePath =
        picture[0] == '/' || from.empty() ? picture : (from / picture).string();
    Image::Bmp bmp;
    if (!bmp.read(picturePath.c_str())) {
        // The reader's sentence as the rest of the line: no capital, no full stop.
        std::string reason = bmp.getError();
        if (!reason.empty() && reason.back() == '.') {
            reason.pop_back();
        }
        if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') {
            reason[0] = char(reason[0] - 'A' + 'a');
        }
        error = "cannot read the picture " + shellQuote(picturePath) + ": " + reason;
        return false;
    }
    if (!canEncodePng(bmp.getBitCount())) {
        error = "cannot embed the picture " + shellQuote(picturePath) + ": a " +
                std::to_string(bmp.getBitCount()) + "-bit BMP (8, 24 and 32 bits go into glTF)";
        return false;
    }
    if (!encodePng(bmp, png)) {
        error = "not enough memory to write " + shellQuote(path);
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
    if (format == MeshFormat::glb && !picture.empty() && !readPicture(path, picture, png, error)) {
        return false;
    }
    std::string json;
    if (format == MeshFormat::glb) {
        json = glbJson(mesh, line, png.size());
        if (glbSize(json, glbDataSize(mesh, png.size())) > UINT32_MAX) {
            error = "cannot write " + shown + ": a .glb file holds at most 4 GiB";
            return false;
        }
    }

    const bool withMaterial = format == MeshFormat::obj && !picture.empty();
    const std::string materialPath = getMaterialPath(path);
    const std::string library = std::filesystem::path(materialPath).filename().string();
    if (withMaterial) {
        // An OBJ names its material file and the material its picture each on one line; no
        // reader takes a line break in either name.
        for (const std::string* name : {&library, &picture}) {
            if (hasControl(*name)) {
                error = "cannot write " + shown + ": an OBJ cannot name " + shellQuote(*name) +
                        " (the name holds a line break or another control character)";
                return false;
            }
        }
    }
    PendingFile material(materialPath);
    if (withMaterial) {
        if (!material.open(error)) {
            return false;
        }
        writeMaterial(line, picture, material.out());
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
        if (format == MeshFormat::glb && mesh.vertexCount == 0) {
            error = "cannot write " + shellQuote(path) + ": glTF has no empty mesh";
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
