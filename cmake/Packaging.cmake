# The converter as a system installs it: the command with its man page and bash completion,
# the window with a desktop entry and an icon; and a Debian package of everything
# `cmake --install` installs (cpack -G DEB).
set(pkg ${PROJECT_SOURCE_DIR}/packaging)
if(TARGET pressglint)
    # Man pages are installed gzipped, as Debian ships them; -n keeps the name and time out
    # of the header, so the file is the same on every build.
    find_program(GZIP_PROGRAM gzip REQUIRED)
    set(man ${PROJECT_BINARY_DIR}/packaging/pressglint.1)
    add_custom_command(OUTPUT ${man}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${pkg}/pressglint.1 ${man}
        COMMAND ${GZIP_PROGRAM} -9nf ${man}
        DEPENDS ${pkg}/pressglint.1
        COMMENT "Compressing the man page"
        VERBATIM)
    add_custom_target(pressglint-man ALL DEPENDS ${man}.gz)
    install(FILES ${man}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${pkg}/pressglint.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME pressglint)
endif()
if(TARGET pressglint-gui)
    install(FILES ${pkg}/pressglint-gui.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${pkg}/pressglint.svg
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pressglint)
set(CPACK_PACKAGE_VENDOR "Pressglint")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert TIFF, JPEG, PNG and BMP files into PDF files")
set(CPACK_PACKAGE_DESCRIPTION
    "pressglint converts multi-page TIFF files (scans, faxes), JPEG, PNG and BMP files into PDF files with one page per frame; pressglint-gui is its window. The document engine and its PDF writer come as static libraries with a CMake package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Pressglint developers <pressglint@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The shared libraries the programs link (libtiff, libturbojpeg, libpng, Qt, ...) become the
# package's dependencies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# --ocr reads the recogniser's models, which no library dependency brings: English and the
# page orientation model by default, German and others as the user wants them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr-eng, tesseract-ocr-osd")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "tesseract-ocr-deu")
# gzip: quick to make, as the tests build the package on every run.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
include(CPack)
