# The browser build's libraries under the names the desktop build finds with
# pkg-config, so the subsystems link the same targets on every platform:
# SDL2 compiled from Debian's source with the files of its emscripten port,
# libxmp built by its own configure for wasm, and OpenGL 1.1 with GLU from our
# fixed-function layer over WebGL 2 (webgl/). The source trees are
# unpacked by scripts/debian-source.sh; nothing is downloaded here.
include(${CMAKE_CURRENT_LIST_DIR}/Libxmp.cmake)
if(NOT EXISTS ${BROLVANE_SOURCE_PACKAGES}/libsdl2)
    message(FATAL_ERROR "No libsdl2 source in ${BROLVANE_SOURCE_PACKAGES}: "
                        "run scripts/debian-source.sh libsdl2")
endif()

# The demo throws its window errors as text and catches them.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# SDL2: window, WebGL context, events and Web Audio output.
set(sdl_dir ${BROLVANE_SOURCE_PACKAGES}/libsdl2)
set(sdl_sources
    SDL.c SDL_assert.c SDL_dataqueue.c SDL_error.c SDL_guid.c SDL_hints.c SDL_list.c SDL_log.c
    SDL_utils.c atomic/SDL_atomic.c atomic/SDL_spinlock.c
    audio/SDL_audio.c audio/SDL_audiocvt.c audio/SDL_audiodev.c audio/SDL_audiotypecvt.c
    audio/SDL_mixer.c audio/SDL_wave.c audio/emscripten/SDL_emscriptenaudio.c
    audio/disk/SDL_diskaudio.c audio/dummy/SDL_dummyaudio.c
    cpuinfo/SDL_cpuinfo.c dynapi/SDL_dynapi.c
    events/SDL_clipboardevents.c events/SDL_displayevents.c events/SDL_dropevents.c
    events/SDL_events.c events/SDL_gesture.c events/SDL_keyboard.c events/SDL_mouse.c
    events/SDL_quit.c events/SDL_touch.c events/SDL_windowevents.c
    file/SDL_rwops.c filesystem/emscripten/SDL_sysfilesystem.c
    haptic/SDL_haptic.c haptic/dummy/SDL_syshaptic.c
    joystick/SDL_gamecontroller.c joystick/SDL_joystick.c joystick/controller_type.c
    joystick/emscripten/SDL_sysjoystick.c
    loadso/dlopen/SDL_sysloadso.c locale/SDL_locale.c locale/emscripten/SDL_syslocale.c
    main/dummy/SDL_dummy_main.c misc/SDL_url.c misc/dummy/SDL_sysurl.c
    power/SDL_power.c power/emscripten/SDL_syspower.c
    render/SDL_d3dmath.c render/SDL_render.c render/SDL_yuv_sw.c
    render/opengles2/SDL_render_gles2.c render/opengles2/SDL_shaders_gles2.c
    render/software/SDL_blendfillrect.c render/software/SDL_blendline.c
    render/software/SDL_blendpoint.c render/software/SDL_drawline.c
    render/software/SDL_drawpoint.c render/software/SDL_render_sw.c render/software/SDL_rotate.c
    render/software/SDL_triangle.c
    sensor/SDL_sensor.c sensor/dummy/SDL_dummysensor.c
    stdlib/SDL_crc16.c stdlib/SDL_crc32.c stdlib/SDL_getenv.c stdlib/SDL_iconv.c
    stdlib/SDL_malloc.c stdlib/SDL_qsort.c stdlib/SDL_stdlib.c stdlib/SDL_string.c
    stdlib/SDL_strtokr.c
    thread/SDL_thread.c thread/generic/SDL_syscond.c thread/generic/SDL_sysmutex.c
    thread/generic/SDL_syssem.c thread/generic/SDL_systhread.c thread/generic/SDL_systls.c
    timer/SDL_timer.c timer/unix/SDL_systimer.c
    video/SDL_RLEaccel.c video/SDL_blit.c video/SDL_blit_0.c video/SDL_blit_1.c
    video/SDL_blit_A.c video/SDL_blit_N.c video/SDL_blit_auto.c video/SDL_blit_copy.c
    video/SDL_blit_slow.c video/SDL_bmp.c video/SDL_clipboard.c video/SDL_egl.c
    video/SDL_fillrect.c video/SDL_pixels.c video/SDL_rect.c video/SDL_shape.c
    video/SDL_stretch.c video/SDL_surface.c video/SDL_video.c video/SDL_yuv.c
    video/dummy/SDL_nullevents.c video/dummy/SDL_nullframebuffer.c video/dummy/SDL_nullvideo.c
    video/emscripten/SDL_emscriptenevents.c video/emscripten/SDL_emscriptenframebuffer.c
    video/emscripten/SDL_emscriptenmouse.c video/emscripten/SDL_emscriptenopengles.c
    video/emscripten/SDL_emscriptenvideo.c video/yuv2rgb/yuv_rgb.c)
list(TRANSFORM sdl_sources PREPEND ${sdl_dir}/src/)
add_library(brolvane_sdl2 STATIC ${sdl_sources})
# Not our code: its own warnings are not ours to fix.
target_compile_options(brolvane_sdl2 PRIVATE -w -O2)
target_include_directories(brolvane_sdl2 SYSTEM PUBLIC ${sdl_dir}/include)
# SDL's audio reaches the Web Audio context through these runtime helpers;
# named in a file, since their names begin with a dollar sign.
file(WRITE ${CMAKE_BINARY_DIR}/sdl2-runtime.json "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")
target_link_options(brolvane_sdl2 INTERFACE
    -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/sdl2-runtime.json)
add_library(PkgConfig::SDL2 ALIAS brolvane_sdl2)

brolvane_libxmp(HOST wasm32-unknown-emscripten CONFIGURE_LAUNCHER emconfigure MAKE_LAUNCHER emmake)
# Keeps xmp.h from including <emscripten.h> inside its extern "C" block.
set_property(TARGET brolvane_xmp PROPERTY INTERFACE_COMPILE_DEFINITIONS XMP_SYM_VISIBILITY)

# Single-threaded: SDL calls the mixer from the browser's audio callback.
add_library(brolvane_threads INTERFACE)
add_library(Threads::Threads ALIAS brolvane_threads)

# OpenGL 1.1 and GLU: the fixed-function layer, linked wherever GL is.
add_subdirectory(${PROJECT_SOURCE_DIR}/webgl ${CMAKE_BINARY_DIR}/webgl)
add_library(OpenGL::GL ALIAS brolvane_webgl)
add_library(PkgConfig::GLU ALIAS brolvane_webgl)

# GoogleTest from Debian's source, for the extractor's tests in wasm (where it is installed).
if(BROLVANE_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    # Tests are listed when ctest runs them, not when they are built.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
endif()
