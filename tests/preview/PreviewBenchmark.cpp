// preview_bench [--fps N] [--size WxH]
//
// demo-preview's speed on the build's own data, in a hidden window: the time
// from a seek to its frame on screen over 40 seeks to random moments of the
// whole demo, forward and back; the time from a replaced data.rar to the
// frame drawn again; and the frame times while playing, per scene, beside the
// capture's frame times of the same scenes measured in the same run (the
// demo's own frame: update, render, the driver finishing the picture).
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "content/DemoTimeline.h"
#include "tools/demo-preview/PreviewSession.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Stopwatch = std::chrono::steady_clock;

namespace {

double secondsSince(Stopwatch::time_point begun) {
    return std::chrono::duration<double>(Stopwatch::now() - begun).count();
}

double quantile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

void reportMachine(const char* when) {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    std::printf("machine %s: %u cores, load average %s %s %s\n", when,
                std::thread::hardware_concurrency(), one.c_str(), five.c_str(), fifteen.c_str());
}

struct FrameTimes : CaptureSink {
    void started(const CaptureStart&) override {}
    bool wantsPixels(std::int64_t) const override { return false; }
    bool frame(const CapturedFrame& frame) override {
        perScene[frame.scene].push_back(frame.renderSeconds);
        return true;
    }
    void sound(std::int64_t, std::span<const std::int16_t>) override {}
    std::map<std::uint32_t, std::vector<double>> perScene;
};

struct Options {
    int fps = 30;
    int width = 800, height = 600;
};

PreviewSettings previewOn(const fs::path& data, const Options& options) {
    PreviewSettings settings;
    settings.dataDir = data;
    settings.fps = options.fps;
    settings.width = options.width;
    settings.height = options.height;
    settings.paused = true;
    settings.hidden = true;
    return settings;
}

// Shown: the frame drawn, presented, and the driver done with it.
double timed(auto&& action) {
    const auto begun = Stopwatch::now();
    action();
    glFinish();
    return secondsSince(begun);
}

void reportSeeks(PreviewSession& session) {
    std::mt19937 random(124);
    std::uniform_int_distribution<std::int64_t> anywhere(0, session.frameCount() - 1);
    std::vector<double> forward, back, all;
    for (int seek = 0; seek < 40; ++seek) {
        const std::int64_t from = session.shownFrame();
        const std::int64_t to = anywhere(random);
        const double seconds = timed([&] { session.seekFrame(to); });
        (to >= from ? forward : back).push_back(seconds);
        all.push_back(seconds);
    }
    auto line = [](const char* name, const std::vector<double>& times) {
        std::printf("  %-8s %2zu seeks: median %6.1f ms, worst %6.1f ms\n", name, times.size(),
                    quantile(times, 0.5) * 1e3,
                    times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()) * 1e3);
    };
    std::printf("seek to its frame on screen (goal: median < 30 ms, worst < 100 ms; pinned to 2 "
                "cores worst < 250 ms)\n");
    line("all", all);
    line("forward", forward);
    line("back", back);
}

void reportReload(const fs::path& built, const Options& options) {
    const fs::path data =
        fs::temp_directory_path() / ("preview_bench-" + std::to_string(std::random_device()()));
    fs::create_directories(data);
    for (const char* name : {"data.rar", "hell_upon_us.xm"})
        fs::copy_file(built / name, data / name);
    {
        PreviewSession session(previewOn(data, options));
        std::string error;
        if (!session.open(error)) {
            std::fprintf(stderr, "preview_bench: %s\n", error.c_str());
            return;
        }
        session.seekFrame(session.frameCount() / 2);
        std::vector<double> watched, pressed;
        for (int round = 0; round < 5; ++round) {
            // As a build replaces it: written beside it, moved over it.
            const auto begun = Stopwatch::now();
            fs::copy_file(built / "data.rar", data / "data.rar.new",
                          fs::copy_options::overwrite_existing);
            fs::rename(data / "data.rar.new", data / "data.rar");
            const std::vector<std::uint8_t> before(session.picture().begin(),
                                                   session.picture().end());
            const std::uint64_t reloads = session.reloadCount();
            while (session.reloadCount() == reloads && secondsSince(begun) < 10)
                session.tick();
            glFinish();
            watched.push_back(secondsSince(begun));
            pressed.push_back(timed([&] { session.reload(); }));
        }
        std::printf("\nreload (goal: < 500 ms), 5 times each, median and worst\n");
        std::printf("  data.rar replaced to the frame drawn again: %6.1f ms, %6.1f ms\n",
                    quantile(watched, 0.5) * 1e3,
                    *std::max_element(watched.begin(), watched.end()) * 1e3);
        std::printf("  R to the frame drawn again:                 %6.1f ms, %6.1f ms\n",
                    quantile(pressed, 0.5) * 1e3,
                    *std::max_element(pressed.begin(), pressed.end()) * 1e3);
    }
    std::error_code ignored;
    fs::remove_all(data, ignored);
}

std::map<std::uint32_t, std::vector<double>> playingTimes(PreviewSession& session) {
    std::map<std::uint32_t, std::vector<double>> perScene;
    session.seekFrame(0);
    session.togglePause(); // playing: the frames are not kept for a pause
    for (std::int64_t frame = 1; frame < session.frameCount(); ++frame) {
        const double seconds = timed([&] { session.playTo(frame); });
        perScene[static_cast<std::uint32_t>(session.shownScene())].push_back(seconds);
    }
    return perScene;
}

void reportPlaying(const std::map<std::uint32_t, std::vector<double>>& preview,
                   const std::map<std::uint32_t, std::vector<double>>& capture) {
    std::printf(
        "\nframe times while playing, median per scene (goal: within 10 %% of the demo's)\n");
    std::printf("%5s  %-9s %8s %12s %12s %7s\n", "scene", "name", "frames", "preview ms",
                "capture ms", "ratio");
    for (const auto& [scene, times] : preview) {
        const auto other = capture.find(scene);
        if (other == capture.end() || scene >= kDemoTimeline.size())
            continue;
        // A scene's first frame also starts it (its textures made again): left out.
        const std::vector<double> mine(times.begin() + 1, times.end());
        const std::vector<double> theirs(other->second.begin() + 1, other->second.end());
        const double a = quantile(mine, 0.5), b = quantile(theirs, 0.5);
        std::printf("%5u  %-9s %8zu %12.2f %12.2f %7.2f\n", scene + 1, kDemoTimeline[scene].name,
                    times.size(), a * 1e3, b * 1e3, a / b);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--fps" && parseInt(argv[i + 1], 1, 240))
            options.fps = *parseInt(argv[i + 1], 1, 240);
        else if (arg == "--size" && parseSize(argv[i + 1], options.width, options.height))
            continue;
        else {
            std::fprintf(stderr, "usage: preview_bench [--fps N] [--size WxH]\n");
            return 2;
        }
    }
    const fs::path built = BROLVANE_BINARY_DIR "/bin";
    reportMachine("at the start");
    std::printf("demo-preview, hidden window %d x %d, %d frames/s\n\n", options.width,
                options.height, options.fps);
    std::map<std::uint32_t, std::vector<double>> preview;
    {
        PreviewSession session(previewOn(built, options));
        std::string error;
        if (!session.open(error)) {
            std::fprintf(stderr, "preview_bench: %s\n", error.c_str());
            return 1;
        }
        reportSeeks(session);
        preview = playingTimes(session);
    }
    reportReload(built, options);
    CaptureSettings capture;
    capture.clock.fps = options.fps;
    capture.width = options.width;
    capture.height = options.height;
    capture.dataDir = built;
    FrameTimes sink;
    const CaptureOutcome outcome = runCapture(capture, sink);
    if (!outcome.ok) {
        std::fprintf(stderr, "preview_bench: %s\n", outcome.error.c_str());
        return 1;
    }
    reportPlaying(preview, sink.perScene);
    reportMachine("at the end");
    return 0;
}
