// Names the export tool shows beside the library's (not installed): the material file an OBJ
// export writes, and the name of each build in its report lines and regenerate commands.
#ifndef CUBESPHERE_EXPORT_NAMES_H
#define CUBESPHERE_EXPORT_NAMES_H

#include <string>

#include <cubesphere/MeshExport.h>

namespace cubesphere {

// The material file that goes with an OBJ: the same path with the ending .mtl.
std::string getMaterialPath(const std::string& objPath);

// "flat", "smooth", "welded".
const char* getMeshBuildName(MeshBuild build);

}  // namespace cubesphere

#endif
