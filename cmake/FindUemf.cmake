# libUEMF (Debian libuemf-dev): EMF record layouts, safe-record checks and writer functions.
# Defines the imported target Uemf::uemf; used by the build and by the installed package.
if(NOT TARGET Uemf::uemf)
    find_path(UEMF_INCLUDE_DIR uemf.h REQUIRED)
    find_library(UEMF_LIBRARY NAMES uemf REQUIRED)
    add_library(Uemf::uemf UNKNOWN IMPORTED)
    set_target_properties(Uemf::uemf PROPERTIES
        IMPORTED_LOCATION ${UEMF_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${UEMF_INCLUDE_DIR})
endif()
