# The web page: the demo built with emscripten (emcmake cmake) for WebGL 2. Included by the root
# CMakeLists.txt in place of the desktop's glad, GLFW and OpenGL; scripts/web.sh is the command.
#
# What differs from the desktop build lives here and in the platform layer (src/platform,
# src/window, chosen in src/CMakeLists.txt):
#   - cubesphere::platform is PlatformWeb.cpp, OpenGL ES 3.0 on a WebGL 2 context, and
#     cubesphere::window PlatformWindowWeb.cpp, with GLFW from emscripten's JavaScript library
#     (-sUSE_GLFW=3) and the browser's animation frames;
#   - the program `cubesphere` is linked as <build>/site/index.html (+ .js, .wasm and .data),
#     the pictures preloaded into the root of its file system, the program's working folder;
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
    set_target_properties(cubesphere PROPERTIES
        OUTPUT_NAME index SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${site}
        LINK_DEPENDS "${shell};${CMAKE_BINARY_DIR}/data/grid512.bmp")
    # -sMINIFY_HTML=0: emscripten 3.1.6 fails to minify the page at -O1 and above.
    target_link_options(cubesphere PRIVATE
        --shell-file ${shell} -sMINIFY_HTML=0
        --preload-file ${CMAKE_BINARY_DIR}/data@/
        -sALLOW_MEMORY_GROWTH=1)
    add_dependencies(cubesphere pictures)
endfunction()
