# Installs the build tree into a scratch prefix and builds the example consumer against it twice:
# once with OpenGL hidden from CMake, which the mesh alone must not need, and once asking for the
# component gl. Then runs both programs and checks what they print.
#   cmake -DBUILD_TREE=.. -DEXAMPLE=examples -DWORK=dir -DGENERATOR=Ninja -DMAKE_PROGRAM=ninja
#         -DCXX=clang++ -DBUILD_TYPE=Debug [-DFLAGS=-fsanitize=...] -P package_consumer.cmake
file(REMOVE_RECURSE ${WORK})
set(prefix ${WORK}/prefix)

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT status EQUAL 0)
        list(JOIN ARGN " " command)
        message(FATAL_ERROR "${command}\nfailed (${status}):\n${out}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_TREE} --prefix ${prefix})
foreach(header Cubesphere.h Vectors.h)
    if(NOT EXISTS ${prefix}/include/cubesphere/${header})
        message(FATAL_ERROR "${header} is not installed")
    endif()
endforeach()

foreach(variant mesh gl)
    set(build ${WORK}/${variant})
    if(variant STREQUAL mesh)
        set(options -DCMAKE_DISABLE_FIND_PACKAGE_OpenGL=ON)
    else()
        set(options -DEXAMPLE_WITH_GL=ON)
    endif()
    run(${CMAKE_COMMAND} -S ${EXAMPLE} -B ${build} -G ${GENERATOR} -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCMAKE_CXX_FLAGS=${FLAGS}
        -DCMAKE_EXE_LINKER_FLAGS=${FLAGS} -DCMAKE_PREFIX_PATH=${prefix} ${options})
    run(${CMAKE_COMMAND} --build ${build})
endforeach()

run(${WORK}/mesh/sphere_counts 1.5 2)
set(want "smooth: radius 1.5, subdivision 2, 150 vertices, 192 triangles, 576 indices\n"
         "flat: radius 1.5, subdivision 2, 384 vertices, 192 triangles, 576 indices\n")
string(JOIN "" want ${want})
if(NOT out STREQUAL want)
    message(FATAL_ERROR "sphere_counts printed\n${out}want\n${want}")
endif()
run(${WORK}/gl/sphere_draw)
if(NOT out STREQUAL "no OpenGL context: 192 triangles not drawn\n")
    message(FATAL_ERROR "sphere_draw printed\n${out}")
endif()
