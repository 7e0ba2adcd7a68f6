# Shared build settings and helpers for every Pressglint target.

set(PRESSGLINT_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
    -Wold-style-cast -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion)
# -Wshadow=local is GCC's spelling; clang (the fuzz build) has no such option.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND PRESSGLINT_WARNINGS -Wshadow=local)
    # GCC 12 at -O2 reports an overlapping memcpy inside every "literal" + std::string (GCC
    # bug 105651, fixed in 13); nothing in the code copies overlapping memory.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        list(APPEND PRESSGLINT_WARNINGS -Wno-restrict)
    endif()
endif()
# Tests, in optimised GCC builds only (the Debug builds that CI runs see no such warnings):
# GCC's flow analysis reports null and out-of-bounds copies and reads inside libstdc++ on the
# vectors the tests build and patch byte by byte.
set(PRESSGLINT_TEST_WARNINGS "")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(PRESSGLINT_TEST_WARNINGS
        $<$<NOT:$<CONFIG:Debug>>:-Wno-null-dereference$<SEMICOLON>-Wno-array-bounds$<SEMICOLON>-Wno-stringop-overread>)
endif()
if(PRESSGLINT_WERROR)
    list(APPEND PRESSGLINT_WARNINGS -Werror)
endif()

if(PRESSGLINT_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# pressglint_target_defaults(<target>): warnings and the repository root as include path.
function(pressglint_target_defaults target)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:${PRESSGLINT_WARNINGS}>)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
endfunction()

# pressglint_library(<name> SOURCES ... PUBLIC_LIBS ... PRIVATE_LIBS ... HEADERS_DIR <dir>
#                    [INTERNAL_HEADERS <file name>...])
# A library of the engine; headers are included as "<dir>/<header>.h" from the repository root.
# Internal headers (file names, e.g. BitmapRows.h) are not installed; they stay usable in the
# tree, and tests/headers checks that no public header includes one (global property
# PRESSGLINT_INTERNAL_HEADERS).
function(pressglint_library name)
    cmake_parse_arguments(ARG "" "HEADERS_DIR" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;INTERNAL_HEADERS"
                          ${ARGN})
    add_library(${name} ${ARG_SOURCES})
    # Other programs link Pressglint::platform, Pressglint::engine, Pressglint::pdf.
    string(REGEX REPLACE "^pressglint_" "" short ${name})
    add_library(Pressglint::${short} ALIAS ${name})
    set_target_properties(${name} PROPERTIES EXPORT_NAME ${short})
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/pressglint>)
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    pressglint_target_defaults(${name})
    set_property(GLOBAL APPEND PROPERTY PRESSGLINT_LIBRARIES ${name})
    if(ARG_HEADERS_DIR)
        set(excluded)
        foreach(header ${ARG_INTERNAL_HEADERS})
            list(APPEND excluded PATTERN ${header} EXCLUDE)
        endforeach()
        set_property(GLOBAL APPEND PROPERTY PRESSGLINT_INTERNAL_HEADERS ${ARG_INTERNAL_HEADERS})
        install(DIRECTORY ${PROJECT_SOURCE_DIR}/${ARG_HEADERS_DIR}
                DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pressglint
                FILES_MATCHING PATTERN "*.h" ${excluded})
    endif()
endfunction()

# pressglint_test(<name> SOURCES ... LIBS ...): one GoogleTest executable, registered with CTest.
function(pressglint_test name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} pressglint_test_support GTest::gtest
        GTest::gtest_main)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    pressglint_target_defaults(${name})
    target_compile_options(${name} PRIVATE ${PRESSGLINT_TEST_WARNINGS})
    target_compile_definitions(${name} PRIVATE
        PRESSGLINT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        PRESSGLINT_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # One property value a key: a list value would split into further keys.
    # The recogniser's OpenMP runtime on one thread, as the pressglint command runs it
    # (app/cli/main.cpp): it reads the limit once, before main.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
            ENVIRONMENT_MODIFICATION "OMP_THREAD_LIMIT=set:1" LABELS "${ARG_LABELS}")
endfunction()
