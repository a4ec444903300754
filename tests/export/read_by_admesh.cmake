# Writes the welded sphere as binary STL at levels 0 to 7, and in each of the other grids at a
# few levels, and has Debian's admesh, a printing tool, check it: every facet connected on all
# three edges, one part, and nothing for admesh to repair (no edges fixed, no facets removed,
# added or reversed, no normals fixed).
#   cmake -DTOOL=cubesphere-export -DADMESH=admesh -DWORK=dir -P read_by_admesh.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")
set(runs "")
foreach(level RANGE 0 7)
    list(APPEND runs equal-angle/${level})
endforeach()
foreach(grid normalized quadratic spherified equal-area smooth-equal-area)
    list(APPEND runs ${grid}/1 ${grid}/4 ${grid}/6)
endforeach()
foreach(run IN LISTS runs)
    string(REPLACE "/" ";" parts "${run}")
    list(GET parts 0 grid)
    list(GET parts 1 level)
    math(EXPR triangles "12 << (2 * ${level})")
    set(file ${WORK}/welded-${grid}${level}.stl)
    execute_process(COMMAND ${TOOL} --grid ${grid} -s ${level} -r 20 -o ${file}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        string(APPEND failures "${file}: export failed: ${error}\n")
        continue()
    endif()
    execute_process(COMMAND ${ADMESH} ${file}
                    RESULT_VARIABLE status OUTPUT_VARIABLE report ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        string(APPEND failures "${file}: admesh failed (${status}): ${error}\n")
        continue()
    endif()
    # "Label : original final" rows of the facet table, "Label : value" rows below it.
    set(wanted "Number of facets=${triangles} ${triangles}"
               "Facets with 1 disconnected edge=0 0" "Facets with 2 disconnected edges=0 0"
               "Facets with 3 disconnected edges=0 0" "Total disconnected facets=0 0"
               "Number of parts=1" "Degenerate facets=0" "Edges fixed=0" "Facets removed=0"
               "Facets added=0" "Facets reversed=0" "Backwards edges=0" "Normals fixed=0")
    foreach(row IN LISTS wanted)
        string(REPLACE "=" ";" parts "${row}")
        list(GET parts 0 label)
        list(GET parts 1 want)
        string(REGEX MATCH "\n${label} *: *([0-9]+)( +([0-9]+))?" _ "${report}")
        set(have "${CMAKE_MATCH_1}")
        if(NOT CMAKE_MATCH_3 STREQUAL "")
            string(APPEND have " ${CMAKE_MATCH_3}")
        endif()
        if(NOT have STREQUAL want)
            string(APPEND failures "${file}: admesh says '${label}: ${have}', want '${want}'\n")
        endif()
    endforeach()
    if(NOT report MATCHES "No holes need to be filled")
        string(APPEND failures "${file}: admesh filled holes:\n${report}\n")
    endif()
    if(run STREQUAL equal-angle/7)
        string(REGEX MATCH "=+ Facet Status.*Normals fixed[^\n]*" summary "${report}")
        message(STATUS "admesh on the welded level 7:\n${summary}")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
