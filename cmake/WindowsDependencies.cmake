# Libraries of the Windows target. mingw-w64 brings OpenGL 1.1, GLU, GDI and
# the wave-out device; libxmp is built from Debian's source package (Libxmp.cmake),
# googletest from Debian's source.

# fseeko and ftello with 64-bit offsets, as on Linux.
add_compile_definitions(_FILE_OFFSET_BITS=64)

include(${CMAKE_CURRENT_LIST_DIR}/Libxmp.cmake)
brolvane_libxmp(HOST ${BROLVANE_MINGW_TRIPLE} CC ${CMAKE_C_COMPILER})
# Without it xmp.h declares every function as imported from a DLL.
set_property(TARGET brolvane_xmp PROPERTY INTERFACE_COMPILE_DEFINITIONS BUILDING_STATIC)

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
