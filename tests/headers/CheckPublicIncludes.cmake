# Checks that the public headers of platform/, engine/ and pdf/ (those installed: every header
# there whose file name is not in INTERNAL) include only public headers. Each #include "..."
# line of such a header must name a file that exists under one of the three directories and
# whose file name is not internal; an internal header or one of app/ or tests/ is not installed,
# so the installed header would not compile.
#   cmake -DSOURCE_DIR=<repository> -DINTERNAL=<file name>,<file name>,... -P CheckPublicIncludes.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" internal "${INTERNAL}")
set(problems "")
set(checked 0)
foreach(module platform engine pdf)
    file(GLOB_RECURSE headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${module}/*.h)
    foreach(header ${headers})
        get_filename_component(name ${header} NAME)
        if(name IN_LIST internal)
            continue()
        endif()
        math(EXPR checked "${checked} + 1")
        file(STRINGS ${SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
        foreach(line ${lines})
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included
                   "${line}")
            get_filename_component(included_name ${included} NAME)
            if(NOT included MATCHES "^(platform|engine|pdf)/" OR NOT EXISTS ${SOURCE_DIR}/${included})
                string(APPEND problems "\n  ${header} includes ${included}, which is not installed")
            elseif(included_name IN_LIST internal)
                string(APPEND problems "\n  ${header} includes the internal header ${included}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no public header found under ${SOURCE_DIR}")
endif()
if(problems)
    message(FATAL_ERROR "public headers include headers that are not installed:${problems}")
endif()
message(STATUS "${checked} public headers include only public headers")
