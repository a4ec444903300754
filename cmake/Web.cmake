# The web page: the demo built with emscripten (emcmake cmake) for WebGL 2. Included by the root
# CMakeLists.txt in place of the desktop's glad, GLFW and OpenGL; scripts/web.sh is the command.
#
# What differs from the desktop build lives here and in the platform layer (src/platform,
# src/window, chosen in src/CMakeLists.txt):
#   - cubesphere::platform is PlatformWeb.cpp, OpenGL ES 3.0 on a WebGL 2 context, and
#     cubesphere::window PlatformWindowWeb.cpp, with GLFW from emscripten's JavaScript library
#     (-sUSE_GLFW=3) and the browser's animation frames;
#   - the program `cubesphere` is linked as <build>/site/index.html (+ .js and .wasm) with the
#     page's side of the window part, web/page.js (cubesphere_web_page below); it makes its
#     pictures itself at start (src/main.cpp), so only the program travels;
#   - make_pictures runs under node, writing the real file system (NODERAWFS), through the
#     cross-compiling emulator that scripts/web.sh sets;
#   - no tests, benchmarks, fuzz targets or package: the page is tested in a browser by
#     tests/web/, from the desktop build's ctest.

set(CUBESPHERE_TESTS OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_BENCH OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_FUZZ OFF CACHE BOOL "" FORCE)
set(CUBESPHERE_SANITIZE OFF CACHE BOOL "" FORCE)

find_program(CUBESPHERE_NODE node REQUIRED)

# One page of the site: the program `target` linked as <build>/site/NAME.html (+ .js, .wasm) with
# the page's HTML (SHELL) and its side of the window part (LIBRARY), then finished by
# web/finish.js: the program's size written into the page, for its progress bar, and every file
# of the page precompressed beside it (NAME.wasm.br, NAME.wasm.gz, ...), which web/server.js
# sends to a browser that takes them. Another program's page is one more call.
# The whole site: scripts/web.sh builds this target.
add_custom_target(site ALL)
# The build's pictures too: the browser tests compare the ones the page's program makes with them.
add_dependencies(site pictures)

function(cubesphere_web_page target)
    cmake_parse_arguments(PARSE_ARGV 1 page "" "NAME;SHELL;LIBRARY" "")
    set(site ${CMAKE_BINARY_DIR}/site)
    # The shell emscripten is given is the page's HTML with the loader that every page shares,
    # web/loader.js, written where {{{ LOADER }}} stands, less the loader's comment lines (for
    # its readers; to every visitor only bytes, which the two pages that held their own copies
    # did not send). Made at configure time; a change of either file makes the build configure
    # again.
    set(loader ${CMAKE_SOURCE_DIR}/web/loader.js)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${page_SHELL} ${loader})
    file(READ ${page_SHELL} html)
    file(READ ${loader} script)
    string(REGEX REPLACE "\n *//[^\n]*" "" script "\n${script}")
    string(SUBSTRING "${script}" 1 -1 script)
    string(FIND "${html}" "{{{ LOADER }}}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${page_SHELL} has no {{{ LOADER }}} for web/loader.js")
    endif()
    string(REPLACE "{{{ LOADER }}}\n" "${script}" html "${html}")
    set(shell ${CMAKE_BINARY_DIR}/web/${page_NAME}.shell.html)
    # Copied only when it differs, so that configuring again relinks nothing.
    file(WRITE ${shell}.new "${html}")
    configure_file(${shell}.new ${shell} COPYONLY)
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${page_NAME} SUFFIX .html RUNTIME_OUTPUT_DIRECTORY ${site}
        LINK_DEPENDS "${shell};${page_LIBRARY}")
    # -sMINIFY_HTML=0: emscripten 3.1.6 fails to minify the page at -O1 and above.
    # -sENVIRONMENT=web,worker: no code for node; a worker runs the program's script too, to
    # make its pictures (web/shell.html), which go in with FS_createDataFile under a run
    # dependency.
    target_link_options(${target} PRIVATE
        --shell-file ${shell} --js-library ${page_LIBRARY} -sMINIFY_HTML=0
        -sENVIRONMENT=web,worker -sALLOW_MEMORY_GROWTH=1
        "-sEXPORTED_RUNTIME_METHODS=FS_createDataFile,addRunDependency,removeRunDependency")
    set(finished)
    foreach(extension html js wasm)
        list(APPEND finished ${site}/${page_NAME}.${extension}.br ${site}/${page_NAME}.${extension}.gz)
    endforeach()
    add_custom_command(
        OUTPUT ${finished}
        COMMAND ${CUBESPHERE_NODE} ${CMAKE_SOURCE_DIR}/web/finish.js ${site} ${page_NAME}
        DEPENDS ${target} $<TARGET_FILE:${target}> ${CMAKE_SOURCE_DIR}/web/finish.js
        COMMENT "Finishing the page ${page_NAME}.html: its program's size, precompressed files"
        VERBATIM)
    add_custom_target(${page_NAME}_page DEPENDS ${finished})
    add_dependencies(site ${page_NAME}_page)
endfunction()
