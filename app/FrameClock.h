// The frame clock of the drivers that play the demo frame-exact (capture,
// preview, the browser's player): frame n at n x 1000 / fps ms.
#pragma once

#include <cstdint>

struct FrameClock {
    int fps = 30;
    // Milliseconds of the demo clock at frame n (rounded down).
    std::uint32_t tick(std::int64_t frame) const {
        return static_cast<std::uint32_t>(frame * 1000 / fps);
    }
    // First stereo sample frame of frame n's sound, at `rate` per second.
    std::int64_t sample(std::int64_t frame, int rate) const { return frame * rate / fps; }
    // The first frame at or after `milliseconds`.
    std::int64_t frameAt(std::int64_t milliseconds) const {
        return (milliseconds * fps + 999) / 1000;
    }
};
