# Libraries of the Windows target. mingw-w64 brings OpenGL 1.1, GLU, GDI and
# the wave-out device; libxmp is built here from Debian's source package
# (scripts/debian-source.sh unpacks it), googletest from Debian's source.
include(ExternalProject)

# fseeko and ftello with 64-bit offsets, as on Linux.
add_compile_definitions(_FILE_OFFSET_BITS=64)

set(BROLVANE_LIBXMP_SOURCE ${PROJECT_SOURCE_DIR}/build/sources/libxmp CACHE PATH
    "Unpacked source of Debian's libxmp package")
if(NOT EXISTS ${BROLVANE_LIBXMP_SOURCE}/configure)
    message(FATAL_ERROR "No libxmp source at ${BROLVANE_LIBXMP_SOURCE}: "
                        "run scripts/debian-source.sh libxmp build/sources")
endif()

# libxmp builds only inside its own tree, so the build works on a copy.
set(libxmp_tree ${CMAKE_BINARY_DIR}/libxmp)
set(libxmp_archive ${libxmp_tree}/lib/libxmp.a)
ExternalProject_Add(libxmp_build
    DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E copy_directory ${BROLVANE_LIBXMP_SOURCE} ${libxmp_tree}
    SOURCE_DIR ${libxmp_tree}
    BUILD_IN_SOURCE TRUE
    CONFIGURE_COMMAND ./configure --host=${BROLVANE_MINGW_TRIPLE} --enable-static --disable-shared
                      CC=${CMAKE_C_COMPILER}
    BUILD_COMMAND make -j4
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${libxmp_archive})
# The same target name as the Linux build's, so the music kit links it unchanged.
add_library(PkgConfig::XMP STATIC IMPORTED GLOBAL)
file(MAKE_DIRECTORY ${libxmp_tree}/include)
set_target_properties(PkgConfig::XMP PROPERTIES
    IMPORTED_LOCATION ${libxmp_archive}
    INTERFACE_INCLUDE_DIRECTORIES ${libxmp_tree}/include
    # Without it xmp.h declares every function as imported from a DLL.
    INTERFACE_COMPILE_DEFINITIONS BUILDING_STATIC)
add_dependencies(PkgConfig::XMP libxmp_build)

add_library(PkgConfig::GLU INTERFACE IMPORTED GLOBAL)
set_target_properties(PkgConfig::GLU PROPERTIES INTERFACE_LINK_LIBRARIES "glu32;opengl32")
add_library(OpenGL::GL INTERFACE IMPORTED GLOBAL)
set_target_properties(OpenGL::GL PROPERTIES INTERFACE_LINK_LIBRARIES "opengl32;gdi32")
find_package(Threads REQUIRED)

if(BROLVANE_TESTS)
    # Tests are listed when ctest runs, inside the test script's Wine session.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
endif()

# The stb headers are plain C and compile for Windows as they are; only their
# folder is offered, not the rest of the host's /usr/include.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/stb-include)
file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/stb-include/stb SYMBOLIC)
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/stb-include)
