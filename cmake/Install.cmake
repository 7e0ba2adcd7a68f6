# Installs the libraries, their headers under include/pressglint/ and a CMake package,
# so that another program can use find_package(Pressglint) and link Pressglint::pdf.
include(CMakePackageConfigHelpers)

get_property(libs GLOBAL PROPERTY PRESSGLINT_LIBRARIES)
if(libs)
    install(TARGETS ${libs} EXPORT PressglintTargets
            ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
            INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/pressglint)
    install(EXPORT PressglintTargets NAMESPACE Pressglint::
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pressglint)
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PressglintConfig.cmake.in
        ${PROJECT_BINARY_DIR}/PressglintConfig.cmake
        INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pressglint)
    write_basic_package_version_file(${PROJECT_BINARY_DIR}/PressglintConfigVersion.cmake
        COMPATIBILITY SameMajorVersion)
    install(FILES ${PROJECT_BINARY_DIR}/PressglintConfig.cmake
                  ${PROJECT_BINARY_DIR}/PressglintConfigVersion.cmake
                  ${PROJECT_SOURCE_DIR}/cmake/FindUemf.cmake
            DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Pressglint)
endif()
