# The web page: the demo built with emscripten (emcmake cmake) for WebGL 2. Included by the root
# CMakeLists.txt in place of the desktop's glad, GLFW and OpenGL; scripts/web.sh is the command.
#
# What differs from the desktop build lives here and in the platform layer (src/platform,
# src/window, chosen in src/CMakeLists.txt):
#   - cubesphere::platform is PlatformWeb.cpp, OpenGL ES 3.0 on a WebGL 2 context, and
#     cubesphere::window PlatformWindowWeb.cpp, with GLFW from emscripten's JavaScript library
#     (-sUSE_GLFW=3) and the browser's animation frames;
#   - the program `cubesphere` is linked as <build>/site/index.html (+ .js and .wasm) with the
#     page's side of the window part, web/page.js; the pictures go beside it as pictures.tar.gz,
#     which the page unpacks into the root of the program's file system, its working folder;
#   - make_pictures runs under node, writing the real file system (NODERAWFS), through the
#     cross-compiling emulator that scripts/web.sh sets;
#   - no tests, benchmarks, fuzz targets or package: the page is tested in a browser by
#     tests/web/, from the desktop build's ctest.

set(CUBESPHERE_TESTS OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_BENCH OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_FUZZ OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_SANITIZE OFF CACHE BOOL "" FORCE)

function(cubesphere_web_page)
    target_link_options(make_pictures PRIVATE -sNODERAWFS=1)

    set(site ${CMAKE_BINARY_DIR}/site)
    set(shell ${CMAKE_SOURCE_DIR}/web/shell.html)
    set(library ${CMAKE_SOURCE_DIR}/web/page.js)
    # The pictures travel as one gzip-compressed tar file (5.5 MB of BMP files, 0.4 MB on the
    # wire); the page inflates it and writes the files into the program's working folder before
    # main runs. Fixed times and order, so that the same pictures give the same bytes.
    set(pictures grid512.bmp cubemap0.bmp cubemap1.bmp cubemap2.bmp cubemap3.bmp cubemap4.bmp
                 cubemap5.bmp)
    list(TRANSFORM pictures PREPEND ${CUBESPHERE_DATA_DIR}/ OUTPUT_VARIABLE picture_files)
    add_custom_command(
        OUTPUT ${site}/pictures.tar.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${site}
        COMMAND ${CMAKE_COMMAND} -E tar czf ${site}/pictures.tar.gz --format=gnutar
                "--mtime=1970-01-01 00:00:00 UTC" ${pictures}
        WORKING_DIRECTORY ${CUBESPHERE_DATA_DIR}
        DEPENDS ${picture_files}
        COMMENT "Packing the pictures for the page"
        VERBATIM)
    add_custom_target(site_pictures DEPENDS ${site}/pictures.tar.gz)

    set_target_properties(cubesphere PROPERTIES
        OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${site}
        LINK_DEPENDS "${shell};${library}")
    # -sMINIFY_HTML=0: emscripten 3.1.6 fails to minify the page at -O1 and above.
    # The page writes the pictures with FS_createDataFile under a run dependency of its own.
    target_link_options(cubesphere PRIVATE
        --shell-file ${shell} --js-library ${library} -sMINIFY_HTML=0
        -sFORCE_FILESYSTEM=1
        "-sEXPORTED_RUNTIME_METHODS=FS_createDataFile,addRunDependency,removeRunDependency"
        -sALLOW_MEMORY_GROWTH=1)
    add_dependencies(cubesphere site_pictures)
endfunction()
