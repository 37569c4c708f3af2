// What the window, the main loop and the timeline are told by the entry point.
#pragma once

#include <cstdint>

struct DisplaySettings {
    const char* title = nullptr; // borrowed; set by the creator before the window opens
    std::int32_t width = 640;
    std::int32_t height = 480;
    std::int32_t bitsPerPixel = 16;
    std::int32_t fullscreen = 0; // set by the creator before the window opens
    bool loop = false;
    bool showTimes = false;
    bool active = true;  // false while the window is minimised
    bool hidden = false; // the window is never shown (capture, tests); not set by the entry point
};
