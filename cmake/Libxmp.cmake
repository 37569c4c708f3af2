# libxmp for the targets Debian does not build it for (Windows, the browser): Debian's source
# package, unpacked by scripts/debian-source.sh into build/deb-src, built by its own configure
# and make in a copy of the tree (it builds only in place). The depackers stay out: the demo
# plays one plain XM file, and some of them ask more of a static link than the LGPL does.
#   brolvane_libxmp(HOST TRIPLE [CONFIGURE_LAUNCHER CMD...] [MAKE_LAUNCHER CMD...] [CC COMPILER])
# gives PkgConfig::XMP, the name the Linux build finds it under.
include(ExternalProject)
set(BROLVANE_SOURCE_PACKAGES ${PROJECT_SOURCE_DIR}/build/deb-src CACHE PATH
    "Folder holding the unpacked Debian source packages (scripts/debian-source.sh)")

function(brolvane_libxmp)
    cmake_parse_arguments(arg "" "HOST;CC" "CONFIGURE_LAUNCHER;MAKE_LAUNCHER" ${ARGN})
    set(source ${BROLVANE_SOURCE_PACKAGES}/libxmp)
    if(NOT EXISTS ${source}/configure)
        message(FATAL_ERROR "No libxmp source in ${BROLVANE_SOURCE_PACKAGES}: "
                            "run scripts/debian-source.sh libxmp")
    endif()
    set(compiler)
    if(arg_CC)
        set(compiler CC=${arg_CC})
    endif()
    set(tree ${CMAKE_BINARY_DIR}/libxmp)
    ExternalProject_Add(libxmp_build
        DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E copy_directory ${source} ${tree}
        SOURCE_DIR ${tree}
        BUILD_IN_SOURCE ON
        CONFIGURE_COMMAND ${arg_CONFIGURE_LAUNCHER} ./configure --host=${arg_HOST}
                          --enable-static --disable-shared --disable-depackers ${compiler}
        BUILD_COMMAND ${arg_MAKE_LAUNCHER} make -j4 static
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS ${tree}/lib/libxmp.a
        LOG_CONFIGURE ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
    add_library(brolvane_xmp STATIC IMPORTED GLOBAL)
    file(MAKE_DIRECTORY ${tree}/include)
    set_target_properties(brolvane_xmp PROPERTIES
        IMPORTED_LOCATION ${tree}/lib/libxmp.a
        INTERFACE_INCLUDE_DIRECTORIES ${tree}/include)
    add_dependencies(brolvane_xmp libxmp_build)
    add_library(PkgConfig::XMP ALIAS brolvane_xmp)
endfunction()
