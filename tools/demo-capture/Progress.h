// A progress bar on standard error: redrawn in place on a terminal, one line
// per tenth otherwise (logs, pipes).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

class ProgressBar {
public:
    ProgressBar(std::FILE* out, std::int64_t total);
    void update(std::int64_t done);
    // Ends the bar's line.
    void finish();

private:
    void draw(std::int64_t done);

    std::FILE* out;
    std::int64_t total;
    bool terminal;
    int lastTenth = -1;
    bool drawn = false;
    std::chrono::steady_clock::time_point begun;
    std::chrono::steady_clock::time_point lastDraw;
};
