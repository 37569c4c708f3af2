# System libraries, found once for every subsystem.
if(WIN32)
    include(${CMAKE_CURRENT_LIST_DIR}/WindowsDependencies.cmake)
elseif(EMSCRIPTEN)
    include(${CMAKE_CURRENT_LIST_DIR}/WebDependencies.cmake)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
    pkg_check_modules(XMP REQUIRED IMPORTED_TARGET libxmp)
    pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
    set(OpenGL_GL_PREFERENCE GLVND)
    find_package(OpenGL REQUIRED)
    find_package(Threads REQUIRED)

    if(BROLVANE_TESTS)
        find_package(GTest REQUIRED)
        find_package(benchmark REQUIRED)
        include(GoogleTest)
    endif()
endif()

# brolvane_test(NAME SOURCES... LIBS ... [LOCK RESOURCE]): one GoogleTest executable,
# registered with CTest; tests holding the same LOCK never run at the same time, SERIAL
# ones run alone.
function(brolvane_test name)
    cmake_parse_arguments(T "SERIAL" "LOCK" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    if(T_LOCK)
        set(T_LOCK_PROPERTY RESOURCE_LOCK ${T_LOCK})
    endif()
    if(T_SERIAL)
        set(T_SERIAL_PROPERTY RUN_SERIAL TRUE)
    endif()
    target_compile_definitions(${name} PRIVATE
        BROLVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        BROLVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(EMSCRIPTEN)
        # Run by Node with the machine's own files (fixtures, scratch folders).
        target_link_options(${name} PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node -sEXIT_RUNTIME=1
                            -sALLOW_MEMORY_GROWTH=1 -sWASM_ASYNC_COMPILATION=0)
    endif()
    # One value per property: discovery splits a list of variables apart.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT BROLVANE_NO_DIALOG=1
                   ENVIRONMENT_MODIFICATION SDL_AUDIODRIVER=set:dummy
                   ${T_LOCK_PROPERTY} ${T_SERIAL_PROPERTY})
endfunction()
