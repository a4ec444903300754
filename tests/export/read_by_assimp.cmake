# Writes every level 0 to 6, flat, smooth and welded, as OBJ, PLY and glTF binary and has
# `assimp info -r` count them. The raw import (-r, no post-processing) counts what the file
# states, with one difference: assimp's OBJ reader makes one vertex per face corner, so an OBJ
# shows 3 vertices per triangle, while PLY and glTF show the file's own vertex list. Faces are the
# triangles in all three. Then OBJs with their materials, named plainly and hostilely.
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
# Pictures and OBJs named like options, or with a space before or within: assimp takes a word
# that starts with '-' for an option and skips spaces before a name, so the tool writes "./"
# before such a name, and assimp finds the material and the picture it names.
foreach(names "ball.obj|-s.bmp|./-s.bmp" "ball.obj|-clamp on.bmp|./-clamp on.bmp"
              "ball.obj| grid.bmp|./ grid.bmp" "ball.obj|my grid.bmp|my grid.bmp"
              "-o.obj|grid.bmp|grid.bmp")
    string(REPLACE "|" ";" names "${names}")
    list(GET names 0 obj)
    list(GET names 1 picture)
    list(GET names 2 want)
    set(file ${WORK}/${obj})
    execute_process(COMMAND ${TOOL} -s 0 -o ${file} --material ${picture} OUTPUT_QUIET)
    execute_process(COMMAND ${ASSIMP} info ${file} RESULT_VARIABLE status OUTPUT_VARIABLE info
                    ERROR_VARIABLE error)
    string(FIND "${info}" "Texture Refs:\n    '${want}'" at)
    if(NOT status EQUAL 0 OR NOT info MATCHES "\nMaterials: *1\n" OR at EQUAL -1)
        string(APPEND failures "${file} with '${picture}': assimp (status ${status}) says\n"
               "${info}${error}\n")
    endif()
endforeach()
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
