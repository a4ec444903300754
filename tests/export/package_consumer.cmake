# Installs the package into a scratch prefix and builds the example consumer (a shared library
# on cubesphere::mesh, a program on both, sphere_export on cubesphere::export and, asked for,
# sphere_draw on cubesphere::mesh_gl) against it, then a small program and sphere_export through
# pkg-config.
#   full build:  the build tree under test is installed; the consumer is built once with OpenGL
#                hidden from CMake, which the mesh alone must not need, and once asking for the
#                component gl.
#   mesh-only:   the sources are configured afresh with -DCUBESPHERE_MESH_ONLY=ON, static or
#                shared, as on a machine with nothing but CMake, a C++ compiler and libpng (which
#                the writers embed pictures with): no C compiler, GLFW, OpenGL, glad or GoogleTest
#                can be found (no system folders, a PATH of nothing but the assembler and the
#                linker, and a prefix that holds libpng and zlib alone).
#   without libpng: the mesh-only build on a machine without libpng, which builds, installs and
#                is used without the export component. The machine is a sysroot of links to the
#                system's headers and libraries, libpng's left out, that the compiler, the linker
#                and CMake (CMAKE_SYSROOT, with its system folders searched inside it only) take
#                for the system: a source that included <png.h> or linked libpng would fail here
#                as on such a machine. A consumer that asks for the component export is refused.
#   cmake -DSOURCE=.. -DWORK=dir -DGENERATOR=Ninja -DMAKE_PROGRAM=ninja -DCXX=clang++
#         -DBUILD_TYPE=Debug -DPKG_CONFIG=pkg-config
#         -DPNG_LIBRARY_FILE=.. -DPNG_INCLUDE=.. -DZLIB_LIBRARY_FILE=.. -DZLIB_INCLUDE=..
#         (-DBUILD_TREE=.. [-DFLAGS=-fsanitize=...] | -DMESH_ONLY=ON -DSHARED=ON|OFF
#          [-DWITHOUT_LIBPNG=ON])
#         -P package_consumer.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)
file(MAKE_DIRECTORY ${WORK}/nothing)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\nfailed (${status}):\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

# The welded equal-area sphere at level 6 from the installed libraries: its cell figures (the
# table of docs/grids.md has the same ratios; `cubesphere-export --stats --grid equal-area -s 6`
# prints them) and a .glb of 24578 vertices and 49152 triangles.
function(check_sphere_export program glb)
    run(${program} ${glb})
    foreach(line "Cell quality: subdivision 6, equal-area grid, 64 x 64 cells per cube face, radius 1\n"
                 "cell area ratio 1.0584, " "wrote ${glb}: welded equal-area sphere, 24578 vertices, 49152 triangles\n")
        string(FIND "${out}" "${line}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${program} printed\n${out}\nwithout\n${line}")
        endif()
    endforeach()
    file(READ ${glb} magic LIMIT 4 HEX)
    file(SIZE ${glb} size)
    if(NOT magic STREQUAL "676c5446" OR size LESS 1376320)  # "glTF", the binary chunk alone
        message(FATAL_ERROR "${glb}: '${magic}', ${size} bytes")
    endif()
    message(STATUS "${program} ${glb}:\n${out}")
endfunction()

# What the demo needs and the mesh does not, hidden from every configure step below that asks:
# the PATH holds only the assembler and the linker, which GCC runs from there.
file(MAKE_DIRECTORY ${WORK}/tools)
foreach(program as ld)
    find_program(${program}_path ${program})
    if(${program}_path)
        file(CREATE_LINK ${${program}_path} ${WORK}/tools/${program} SYMBOLIC)
    endif()
endforeach()
# libpng and zlib, headers and libraries, as links in a prefix of their own, which CMake is
# pointed to by the environment (its system folders are off).
set(libpng ${WORK}/libpng)
file(MAKE_DIRECTORY ${libpng}/include ${libpng}/lib)
foreach(header png.h pngconf.h pnglibconf.h)
    file(CREATE_LINK ${PNG_INCLUDE}/${header} ${libpng}/include/${header} SYMBOLIC)
endforeach()
foreach(header zlib.h zconf.h)
    file(CREATE_LINK ${ZLIB_INCLUDE}/${header} ${libpng}/include/${header} SYMBOLIC)
endforeach()
foreach(library ${PNG_LIBRARY_FILE} ${ZLIB_LIBRARY_FILE})
    get_filename_component(name ${library} NAME)
    file(CREATE_LINK ${library} ${libpng}/lib/${name} SYMBOLIC)
endforeach()
set(bare ${CMAKE_COMMAND} -E env PATH=${WORK}/tools CMAKE_PREFIX_PATH=${libpng} ${CMAKE_COMMAND})
set(hidden -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON
           -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
           -DCMAKE_C_COMPILER=${WORK}/nothing/cc)
set(cxx ${CXX})
set(export ON)
if(WITHOUT_LIBPNG)
    # The system's folders of headers and libraries (/usr/include, /usr/lib and their
    # multiarch folders) as links, entry by entry where libpng has entries, libpng's left out;
    # /lib and /lib64 as on the system, links into usr/.
    set(sysroot ${WORK}/sysroot)
    foreach(folder include lib)
        file(MAKE_DIRECTORY ${sysroot}/usr/${folder})
        file(GLOB entries RELATIVE /usr/${folder} /usr/${folder}/*)
        foreach(entry ${entries})
            if(entry MATCHES "-linux-")
                file(MAKE_DIRECTORY ${sysroot}/usr/${folder}/${entry})
                file(GLOB names RELATIVE /usr/${folder}/${entry} /usr/${folder}/${entry}/*)
                foreach(name ${names})
                    if(NOT name MATCHES "^(libpng|png|pkgconfig$)")
                        file(CREATE_LINK /usr/${folder}/${entry}/${name}
                             ${sysroot}/usr/${folder}/${entry}/${name} SYMBOLIC)
                    endif()
                endforeach()
            elseif(NOT entry MATCHES "^(libpng|png|pkgconfig$)")
                file(CREATE_LINK /usr/${folder}/${entry} ${sysroot}/usr/${folder}/${entry} SYMBOLIC)
            endif()
        endforeach()
    endforeach()
    if(EXISTS /usr/lib64)
        file(CREATE_LINK /usr/lib64 ${sysroot}/usr/lib64 SYMBOLIC)
    endif()
    file(CREATE_LINK usr/lib ${sysroot}/lib SYMBOLIC)
    file(CREATE_LINK usr/lib64 ${sysroot}/lib64 SYMBOLIC)
    # The check that the machine is one without libpng: the compiler of this run finds png.h
    # on the system, not in the sysroot.
    file(WRITE ${WORK}/png.cpp "#include <png.h>\nint main() { return png_access_version_number() == 0; }\n")
    execute_process(COMMAND ${CXX} ${WORK}/png.cpp -o ${WORK}/png -lpng RESULT_VARIABLE status
                    OUTPUT_QUIET ERROR_QUIET)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CXX} builds no program with libpng: the check below proves nothing")
    endif()
    execute_process(COMMAND ${CXX} --sysroot=${sysroot} ${WORK}/png.cpp -o ${WORK}/png -lpng
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
        message(FATAL_ERROR "${sysroot} still has libpng")
    endif()
    set(bare ${CMAKE_COMMAND} -E env PATH=${WORK}/tools ${CMAKE_COMMAND})
    list(REMOVE_ITEM hidden -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF)
    list(APPEND hidden -DCMAKE_SYSROOT=${sysroot} -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
                -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY)
    set(cxx ${CXX} --sysroot=${sysroot})
    set(export OFF)
endif()
set(common -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DCMAKE_CXX_COMPILER=${CXX}
           -DCMAKE_BUILD_TYPE=${BUILD_TYPE})

if(MESH_ONLY)
    set(build ${WORK}/build)
    run(${bare} -S ${SOURCE} -B ${build} ${common} ${hidden} -DCUBESPHERE_MESH_ONLY=ON
        -DBUILD_SHARED_LIBS=${SHARED})
    set(said "libpng not found: building and installing the mesh without the export component")
    string(FIND "${out}" "${said}" at)
    if(WITHOUT_LIBPNG AND at EQUAL -1)
        message(FATAL_ERROR "the configuration without libpng did not say so:\n${out}")
    elseif(NOT WITHOUT_LIBPNG AND NOT at EQUAL -1)
        message(FATAL_ERROR "the configuration left out the export component with libpng there:\n${out}")
    endif()
    file(STRINGS ${build}/CMakeCache.txt looked REGEX "^(GLAD_EXECUTABLE|glfw3_DIR|OPENGL_|GTest_DIR|CMAKE_C_FLAGS:)")
    if(looked)
        message(FATAL_ERROR "the mesh-only configuration looked for what it must not need:\n${looked}")
    endif()
    run(${CMAKE_COMMAND} --build ${build})
    run(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
else()
    run(${CMAKE_COMMAND} --install ${BUILD_TREE} --prefix ${prefix})
endif()

# Only the package's own headers, under cubesphere/; the licence; the package descriptions.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
set(want_headers cubesphere/Cell.h cubesphere/CellQuality.h cubesphere/Cubesphere.h
                 cubesphere/Grid.h cubesphere/Lod.h cubesphere/MeshExport.h cubesphere/Patch.h
                 cubesphere/Relief.h cubesphere/WeldedCubesphere.h)
set(export_files lib/pkgconfig/cubesphere-export.pc
                 lib/cmake/cubesphere/cubesphere-export-targets.cmake bin/cubesphere-export)
if(NOT export)
    list(REMOVE_ITEM want_headers cubesphere/MeshExport.h)
endif()
if(NOT headers STREQUAL "${want_headers}")
    message(FATAL_ERROR "installed headers: ${headers}")
endif()
set(files share/doc/cubesphere/LICENSE lib/pkgconfig/cubesphere.pc
          lib/cmake/cubesphere/cubesphereConfig.cmake)
if(export)
    list(APPEND files ${export_files})
endif()
foreach(file ${files})
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "${file} is not installed")
    endif()
endforeach()
if(NOT export)
    file(GLOB export_libraries RELATIVE ${prefix} ${prefix}/lib/libcubesphere_export*)
    foreach(file ${export_files} ${export_libraries})
        if(EXISTS ${prefix}/${file})
            message(FATAL_ERROR "the build without libpng installed ${file}")
        endif()
    endforeach()
endif()
if(MESH_ONLY AND EXISTS ${prefix}/lib/pkgconfig/cubesphere-gl.pc)
    message(FATAL_ERROR "the mesh-only build installed the component gl")
endif()
if(SHARED AND NOT EXISTS ${prefix}/lib/libcubesphere_mesh.so)
    message(FATAL_ERROR "BUILD_SHARED_LIBS=ON installed no shared library")
endif()

# The installed tool runs from its place, finding a shared library beside it.
if(export)
    run(${prefix}/bin/cubesphere-export --weld -s 2 -o ${WORK}/sphere.stl)
    if(NOT out MATCHES "welded build, subdivision 2, 98 vertices, 192 triangles")
        message(FATAL_ERROR "the installed cubesphere-export printed\n${out}")
    endif()
endif()

# Level 2, N = 4 cells along a face edge: smooth 6(N+1)^2 vertices, flat 24N^2, welded 6N^2 + 2,
# 12N^2 triangles each; the welded triangles' area (below the sphere's 28.27) as
# `sphere_counts 1.5 2` of examples/, built against this tree's install, prints it.
set(want "smooth: radius 1.5, subdivision 2, 150 vertices, 192 triangles, 576 indices\n"
         "flat: radius 1.5, subdivision 2, 384 vertices, 192 triangles, 576 indices\n"
         "welded: radius 1.5, subdivision 2, 98 vertices, 192 triangles, 576 indices\n"
         "welded area 27.3678\n")
string(JOIN "" want ${want})
set(variants mesh)
if(NOT MESH_ONLY)
    list(APPEND variants gl)
endif()
foreach(variant IN LISTS variants)
    set(consumer ${WORK}/${variant})
    if(variant STREQUAL mesh)
        set(configure ${bare} ${hidden} -DEXAMPLE_WITH_EXPORT=${export})
    else()
        set(configure ${CMAKE_COMMAND} -DEXAMPLE_WITH_GL=ON)
    endif()
    set(consumer_args -S ${SOURCE}/examples ${common} -DCMAKE_CXX_FLAGS=${FLAGS}
                      -DCMAKE_EXE_LINKER_FLAGS=${FLAGS} -DCMAKE_SHARED_LINKER_FLAGS=${FLAGS}
                      -DCMAKE_PREFIX_PATH=${prefix})
    run(${configure} -B ${consumer} ${consumer_args})
    run(${CMAKE_COMMAND} --build ${consumer})
    run(${consumer}/sphere_counts 1.5 2)
    if(NOT out STREQUAL want)
        message(FATAL_ERROR "sphere_counts printed\n${out}want\n${want}")
    endif()
    if(export)
        check_sphere_export(${consumer}/sphere_export ${consumer}/sphere.glb)
    endif()
endforeach()
# Without the component, a consumer that asks for it is told so by find_package.
if(NOT export)
    execute_process(COMMAND ${bare} ${hidden} -B ${WORK}/asks-export ${consumer_args}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(said "component export not found: this install was built without libpng")
    string(FIND "${out}" "${said}" at)
    if(status EQUAL 0 OR at EQUAL -1)
        message(FATAL_ERROR "the consumer asking for export got (${status}):\n${out}")
    endif()
endif()
if(NOT MESH_ONLY)
    run(${WORK}/gl/sphere_draw)
    if(NOT out STREQUAL "no OpenGL context: 192 triangles not drawn\n")
        message(FATAL_ERROR "sphere_draw printed\n${out}")
    endif()
endif()

# pkg-config's flags build a program too; without libpng, pkg-config knows no other package
# (whose libpng.pc would hide a Requires: libpng).
set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
if(WITHOUT_LIBPNG)
    set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/lib/pkgconfig)
endif()
run(${PKG_CONFIG} --cflags --libs cubesphere)
string(STRIP "${out}" flags)
message(STATUS "pkg-config --cflags --libs cubesphere: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
file(WRITE ${WORK}/counts.cpp [=[
#include <cubesphere/WeldedCubesphere.h>
#include <cstdio>
int main() {
    const cubesphere::WeldedCubesphere sphere(1.0f, 3);
    std::printf("%u vertices, %u triangles\n", sphere.getVertexCount(), sphere.getTriangleCount());
}
]=])
run(${cxx} ${FLAGS} ${WORK}/counts.cpp -o ${WORK}/counts ${flags} -Wl,-rpath,${prefix}/lib)
run(${WORK}/counts)
if(NOT out STREQUAL "386 vertices, 768 triangles\n")
    message(FATAL_ERROR "the pkg-config program printed\n${out}")
endif()
# A program with names and guards of its own that a careless package would take (a Grid, a
# UnitVector, a Cell, a MeshFormat, the guards GRID_H and MESH_EXPORT_H) includes every installed
# header and uses both its names and the package's.
set(includes "")
foreach(header ${headers})
    string(APPEND includes "#include <${header}>\n")
endforeach()
file(WRITE ${WORK}/guest.cpp "#define GRID_H\n#define MESH_EXPORT_H\n#define CELL_QUALITY_H\n"
     "#define WELDED_CUBESPHERE_H\n#define CUBESPHERE_H\n"
     "struct Grid { int rows; };\nstruct UnitVector { float x, y, z; };\n"
     "struct Cell { long id; };\nenum MeshFormat { text, binary };\n" "${includes}" [=[
#include <cstdio>
int main() {
    const Grid grid{2};
    const UnitVector up{0, 1, 0};
    const Cell cell{7};
    const MeshFormat own = binary;
#if WITH_EXPORT
    const bool theirs = cubesphere::MeshFormat::glb != cubesphere::MeshFormat::obj;
#else
    const bool theirs = true;  // an install without the writers has no MeshExport.h
#endif
    const cubesphere::WeldedCubesphere sphere(1.0f, grid.rows, cubesphere::Grid::normalized);
    const Cubesphere flat(1.0f, grid.rows, false, cubesphere::Grid::normalized);
    std::printf("%u %u %g %ld %d\n", sphere.getVertexCount(), flat.getVertexCount(), double(up.y),
                cell.id, int(own == binary && theirs));
}
]=])
if(export)
    set(with_export -DWITH_EXPORT=1)
else()
    set(with_export -DWITH_EXPORT=0)
endif()
run(${cxx} ${FLAGS} -std=c++17 ${with_export} ${WORK}/guest.cpp -o ${WORK}/guest ${flags}
    -Wl,-rpath,${prefix}/lib)
run(${WORK}/guest)
if(NOT out STREQUAL "98 384 1 7 1\n")
    message(FATAL_ERROR "the program with its own Grid printed\n${out}")
endif()
# And the export example through the component's own flags, which an install without the
# component does not have.
if(NOT export)
    execute_process(COMMAND ${PKG_CONFIG} --exists cubesphere-export RESULT_VARIABLE status)
    if(status EQUAL 0)
        message(FATAL_ERROR "pkg-config finds cubesphere-export in an install without it")
    endif()
    return()
endif()
run(${PKG_CONFIG} --cflags --libs cubesphere-export)
string(STRIP "${out}" flags)
message(STATUS "pkg-config --cflags --libs cubesphere-export: ${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} ${FLAGS} -std=c++17 ${SOURCE}/examples/sphere_export.cpp -o ${WORK}/sphere_export ${flags}
    -Wl,-rpath,${prefix}/lib)
check_sphere_export(${WORK}/sphere_export ${WORK}/sphere.glb)
