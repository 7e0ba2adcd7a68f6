# The fuzz targets and how one is built; shared by fuzz/ (libFuzzer) and tests/fuzz/ (replay of
# the committed corpora in every ordinary build).
file(GLOB _pressglint_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzzer.cpp)
set(PRESSGLINT_FUZZ_TARGETS)
foreach(_source ${_pressglint_fuzz_sources})
    get_filename_component(_name ${_source} NAME_WE)
    string(REGEX REPLACE "_fuzzer$" "" _name ${_name})
    list(APPEND PRESSGLINT_FUZZ_TARGETS ${_name})
endforeach()
set(PRESSGLINT_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})

# pressglint_fuzz_executable(<executable> <target> [extra sources...])
function(pressglint_fuzz_executable executable name)
    add_executable(${executable} ${PRESSGLINT_FUZZ_DIR}/${name}_fuzzer.cpp
        ${PRESSGLINT_FUZZ_DIR}/FuzzSupport.cpp ${PRESSGLINT_FUZZ_DIR}/PdfStructure.cpp ${ARGN})
    target_include_directories(${executable} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${executable} PRIVATE pressglint_pdf PkgConfig::TIFF PkgConfig::TURBOJPEG ZLIB::ZLIB)
    if(TARGET pressglint_app)
        target_link_libraries(${executable} PRIVATE pressglint_app)
    endif()
    # The reference JBIG2 decoder that judges the encoder (tests and fuzzing only).
    if(TARGET PkgConfig::JBIG2DEC)
        target_link_libraries(${executable} PRIVATE PkgConfig::JBIG2DEC)
    endif()
    pressglint_target_defaults(${executable})
endfunction()
