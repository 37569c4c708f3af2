// State shared by the main loop, the window procedure, the timeline and the scenes.
#pragma once

#include <array>
#include <cstdint>

// The clock of the demo. Only the main loop writes the ticks and the frame
// step; only the timeline writes the demo and scene times.
struct DemoClock {
    float previousTick = 0.0f; // ms since system start, previous idle pass
    float currentTick = 0.0f;  // ms since system start, this idle pass
    float frameStep = 0.0f;    // (currentTick - previousTick) / stepDivisor
    float stepDivisor = 75.0f;
    float startTime = 0.0f;  // s since system start when the main loop began
    float demoTime = 0.0f;   // s since the main loop began
    float sceneStart = 0.0f; // demoTime at which the current scene started
    float sceneEnd = 0.0f;   // nominal end of the current scene
    float sceneTime = 0.0f;  // demoTime - sceneStart
};

struct MouseState {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool leftButton = false;
};

inline constexpr int kKeyCount = 256;
inline constexpr int kVirtualKeyEscape = 27;

struct AppState : DemoClock {
    bool running = true;
    std::int32_t frameCount = 0;
    std::array<std::int32_t, kKeyCount> keys{}; // 1 while the virtual key is down
    MouseState mouse;
};
