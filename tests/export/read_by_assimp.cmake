# Writes every level 0 to 6, flat, smooth and welded, as OBJ, PLY and glTF binary and has
# `assimp info -r` count them. The raw import (-r, no post-processing) counts what the file
# states, with one difference: assimp's OBJ reader makes one vertex per face corner, so an OBJ
# shows 3 vertices per triangle, while PLY and glTF show the file's own vertex list. Faces are the
# triangles in all three. Then an OBJ with its material.
#   cmake -DTOOL=cubesphere-export -DASSIMP=assimp -DWORK=dir -P read_by_assimp.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")
foreach(level RANGE 0 6)
    math(EXPR triangles "12 << (2 * ${level})")
    math(EXPR smoothVertices "6 * ((1 << ${level}) + 1) * ((1 << ${level}) + 1)")
    math(EXPR flatVertices "2 * ${triangles}")
    math(EXPR weldVertices "6 * (1 << (2 * ${level})) + 2")
    math(EXPR cornerVertices "3 * ${triangles}")
    foreach(build smooth flat weld)
        foreach(format obj ply glb)
            set(file ${WORK}/level${level}-${build}.${format})
            execute_process(COMMAND ${TOOL} --${build} -s ${level} -o ${file}
                            RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
            if(NOT status EQUAL 0)
                string(APPEND failures "${file}: export failed: ${error}\n")
                continue()
            endif()
            execute_process(COMMAND ${ASSIMP} info ${file} -r
                            RESULT_VARIABLE status OUTPUT_VARIABLE info ERROR_VARIABLE error)
            string(REGEX MATCH "\nVertices: *([0-9]+)" _ "${info}")
            set(vertices "${CMAKE_MATCH_1}")
            string(REGEX MATCH "\nFaces: *([0-9]+)" _ "${info}")
            set(faces "${CMAKE_MATCH_1}")
            if(format STREQUAL obj)
                set(want ${cornerVertices})
            else()
                set(want ${${build}Vertices})
            endif()
            if(NOT status EQUAL 0 OR NOT vertices STREQUAL want OR NOT faces STREQUAL triangles)
                string(APPEND failures "${file}: have ${vertices} vertices and ${faces} faces "
                       "(assimp status ${status}), want ${want} and ${triangles}\n")
            endif()
            file(REMOVE ${file})
        endforeach()
    endforeach()
endforeach()
# An OBJ with --material opens textured: assimp finds the material and its picture.
set(file ${WORK}/textured.obj)
execute_process(COMMAND ${TOOL} -s 2 -o ${file} --material grid512.bmp OUTPUT_QUIET)
execute_process(COMMAND ${ASSIMP} info ${file} RESULT_VARIABLE status OUTPUT_VARIABLE info
                ERROR_VARIABLE error)
if(NOT status EQUAL 0 OR NOT info MATCHES "\nMaterials: *1\n" OR
   NOT info MATCHES "'cubesphere'" OR NOT info MATCHES "Texture Refs:\n *'grid512.bmp'")
    string(APPEND failures "${file}: assimp (status ${status}) says\n${info}${error}\n")
endif()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
