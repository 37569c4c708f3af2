/*
 * Reports how far a run of frames has come, in one of two ways chosen once from whether the stream
 * is a terminal. On a terminal, update redraws one line at a limited rate through draw, and finish
 * ends that line. On other streams it prints a full line whenever another tenth is reached.
 */
#include "tools/demo-capture/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace {

constexpr int kBarWidth = 30;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

} // namespace

// A total and a frame rate of at least 1 keep the later divisions away from zero.
ProgressBar::ProgressBar(std::FILE* stream, std::int64_t frames, int framesPerSecond)
    : out(stream), total(std::max<std::int64_t>(frames, 1)), fps(std::max(framesPerSecond, 1)),
      terminal(::isatty(::fileno(stream))), begun(std::chrono::steady_clock::now()),
      lastDraw(begun) {}

void ProgressBar::update(std::int64_t done) {
    done = std::clamp<std::int64_t>(done, 0, total);
    if (terminal) {
        const auto now = std::chrono::steady_clock::now();
        // The first draw and the one at the total skip the time limit, so the bar appears at once
        // and ends at 100%.
        if (drawn && now - lastDraw < kRedrawEvery && done < total)
            return;
        lastDraw = now;
        draw(done);
        return;
    }
    // With 300 frames, 29 gives tenth 0 and 30 gives 1. lastTenth starts at -1, so the 0% line is
    // printed too.
    const int tenth = static_cast<int>(done * 10 / total);
    if (tenth == lastTenth)
        return;
    lastTenth = tenth;
    std::fprintf(out, "demo-capture: %3d%% (%lld of %lld frames)\n", tenth * 10,
                 static_cast<long long>(done), static_cast<long long>(total));
    std::fflush(out);
}

void ProgressBar::draw(std::int64_t done) {
    const int filled = static_cast<int>(done * kBarWidth / total);
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(kBarWidth - filled), '.');
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    // 90 of 300 frames after 3 s make 30 frames/s, which leaves 210 / 30 = 7 s.
    const double left = rate > 0 ? static_cast<double>(total - done) / rate : 0.0;
    std::fprintf(out, "\r[%s] %3lld%%  %lld/%lld frames  %.1f/%.1f s  %.1f frames/s  ETA %.0f s ",
                 bar.c_str(), static_cast<long long>(done * 100 / total),
                 static_cast<long long>(done), static_cast<long long>(total),
                 static_cast<double>(done) / fps, static_cast<double>(total) / fps, rate, left);
    std::fflush(out);
    drawn = true;
}

void ProgressBar::finish() {
    if (terminal && drawn) {
        std::fputc('\n', out);
        std::fflush(out);
    }
    drawn = false;
}
