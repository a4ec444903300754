# The package: the mesh library, the writers, the headers of include/cubesphere/, cubesphere-export,
# a CMake package and pkg-config files, and the licence. Another CMake project writes
# find_package(cubesphere) and links cubesphere::mesh, asks for COMPONENTS export to get the
# writers, cubesphere::export (not in an install built without libpng), or COMPONENTS gl for
# cubesphere::mesh_gl (not in a mesh-only install); other build systems ask pkg-config for
# cubesphere, cubesphere-export, cubesphere-gl.
# Headers are included as <cubesphere/Cubesphere.h> and so on.
include(CMakePackageConfigHelpers)
set(CUBESPHERE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/cubesphere)
set(CUBESPHERE_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The writers' header only with the writers.
if(TARGET cubesphere_export)
    install(DIRECTORY include/cubesphere DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
else()
    install(DIRECTORY include/cubesphere DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            PATTERN MeshExport.h EXCLUDE)
endif()
install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
# One export set a component: mesh, export (not in a build without libpng) and gl (not in the
# mesh-only or web build), each read by cubesphereConfig.cmake from
# cubesphere-<component>-targets.cmake.
foreach(component mesh export gl)
    set(target cubesphere_${component})
    if(component STREQUAL gl)
        set(target cubesphere_mesh_gl)
    endif()
    if(NOT TARGET ${target})
        continue()
    endif()
    # A static library of the writers needs the BMP reader's archive beside it.
    get_target_property(type ${target} TYPE)
    if(component STREQUAL export AND type STREQUAL STATIC_LIBRARY)
        list(APPEND target cubesphere_image)
    endif()
    install(TARGETS ${target} EXPORT cubesphere-${component}
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(EXPORT cubesphere-${component} NAMESPACE cubesphere::
            FILE cubesphere-${component}-targets.cmake DESTINATION ${CUBESPHERE_CMAKE_DIR})
endforeach()
configure_package_config_file(cmake/cubesphereConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/cubesphereConfig.cmake
                              INSTALL_DESTINATION ${CUBESPHERE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/cubesphereConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cubesphereConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/cubesphereConfigVersion.cmake
        DESTINATION ${CUBESPHERE_CMAKE_DIR})

# The pkg-config files find the prefix from their own place (${pcfiledir}), so that an install
# moved or made with `cmake --install --prefix` elsewhere still names its own folders.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
    set(CUBESPHERE_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
else()
    file(RELATIVE_PATH up /root/${CUBESPHERE_PKGCONFIG_DIR} /root)
    set(CUBESPHERE_PC_PREFIX "\${pcfiledir}/${up}")
endif()
cmake_path(APPEND CUBESPHERE_PC_LIBDIR "\${prefix}" ${CMAKE_INSTALL_LIBDIR})
cmake_path(APPEND CUBESPHERE_PC_INCLUDEDIR "\${prefix}" ${CMAKE_INSTALL_INCLUDEDIR})
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
    set(CUBESPHERE_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
    set(CUBESPHERE_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
endif()
# libpng and the BMP reader, which the writers use: a shared library links them itself, a static
# one leaves them to the program.
if(BUILD_SHARED_LIBS)
    set(CUBESPHERE_PC_PNG "Requires.private: libpng")
    set(CUBESPHERE_PC_EXPORT_LIBS "-lcubesphere_export")
else()
    set(CUBESPHERE_PC_PNG "Requires: libpng")
    set(CUBESPHERE_PC_EXPORT_LIBS "-lcubesphere_export -lcubesphere_image")
endif()
configure_file(cmake/cubesphere.pc.in ${CMAKE_CURRENT_BINARY_DIR}/cubesphere.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cubesphere.pc DESTINATION ${CUBESPHERE_PKGCONFIG_DIR})
if(TARGET cubesphere_export)
    configure_file(cmake/cubesphere-export.pc.in ${CMAKE_CURRENT_BINARY_DIR}/cubesphere-export.pc
                   @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cubesphere-export.pc
            DESTINATION ${CUBESPHERE_PKGCONFIG_DIR})
endif()
if(TARGET cubesphere_mesh_gl)
    configure_file(cmake/cubesphere-gl.pc.in ${CMAKE_CURRENT_BINARY_DIR}/cubesphere-gl.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/cubesphere-gl.pc
            DESTINATION ${CUBESPHERE_PKGCONFIG_DIR})
endif()
