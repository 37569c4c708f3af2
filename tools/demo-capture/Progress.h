// A progress line on standard error: frames, seconds of the demo, frames per
// second and the time still to go, redrawn in place on a terminal; one line
// per tenth otherwise (logs, pipes).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class ProgressBar {
public:
    // `total` frames from frame 0; frame n lies at n / fps seconds of the demo.
    ProgressBar(std::FILE* out, std::int64_t total, int fps);
    void update(std::int64_t done);
    // Ends the bar's line.
    void finish();

private:
    void draw(std::int64_t done);

    std::FILE* out;
    std::int64_t total;
    int fps;
    bool terminal;
    int lastTenth = -1;
    bool drawn = false;
    std::chrono::steady_clock::time_point begun;
    std::chrono::steady_clock::time_point lastDraw;
};
