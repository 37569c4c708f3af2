// preview_bench [--fps N] [--size WxH] [--rounds N]
//
// demo-preview's speed on the build's own data, in a hidden window: the time
// from a seek to its frame on screen over 40 seeks to random moments of the
// whole demo, forward and back; the time from a replaced data.rar to the
// frame drawn again; and the frame times while playing, per scene, beside the
// demo's own frame times as it plays: the same Demo through the same replay
// drawing the same frames at the same size into a window, each swapped on to
// the screen. The preview, the demo and the capture (update, render, the
// driver finishing the picture, no swap) take turns, round after round, and
// the medians over the rounds are shown.
#include "app/Demo.h"
#include "app/DemoReplay.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "app/StartUp.h"
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "content/DemoTimeline.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "tools/demo-preview/PreviewSession.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
    int rounds = 3;
};

// Frame times per scene of one run through the demo.
using SceneTimes = std::map<std::uint32_t, std::vector<double>>;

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

// The preview playing, its timeline shown on every other frame: the frames
// without it show, interleaved frame by frame, what the timeline costs.
struct PreviewPlaying {
    SceneTimes shown, bare;
};

PreviewPlaying previewPlaying(const fs::path& built, const Options& options) {
    PreviewSession session(previewOn(built, options));
    std::string error;
    if (!session.open(error)) {
        std::fprintf(stderr, "preview_bench: %s\n", error.c_str());
        return {};
    }
    PreviewPlaying times;
    session.togglePause(); // playing: the frames are not kept for a pause
    for (std::int64_t frame = 1; frame < session.frameCount(); ++frame) {
        session.toggleTimeline();
        const double seconds = timed([&] { session.playTo(frame); });
        SceneTimes& into = frame % 2 == 0 ? times.shown : times.bare;
        into[static_cast<std::uint32_t>(session.shownScene())].push_back(seconds);
    }
    return times;
}

// The demo as it plays itself: its frame drawn and swapped, nothing over it.
SceneTimes demoPlaying(const fs::path& built, const Options& options) {
    useMusicFiles();
    DisplaySettings display;
    display.title = "preview_bench";
    display.width = options.width;
    display.height = options.height;
    display.bitsPerPixel = 32;
    display.hidden = true;
    Demo demo;
    demo.setSettings(&display);
    const fs::path before = fs::current_path();
    fs::current_path(built);
    prepareDemo(demo);
    fs::current_path(before);
    SceneTimes perScene;
    {
        std::optional<SongRendering> song;
        if (songHandle)
            song.emplace(*songHandle, kMusicRate,
                         (static_cast<std::int64_t>(demo.timelineLength()) + 2) * kMusicRate);
        DemoReplay replay(demo, FrameClock{options.fps}, song ? &*song : nullptr);
        demo.resize();
        replay.drawNext(); // frame 0, as the preview shows it on opening
        demo.swapBuffers();
        for (std::int64_t frame = 1; frame < replay.frameCount(); ++frame) {
            const double seconds = timed([&] {
                replay.drawNext();
                demo.swapBuffers();
            });
            perScene[static_cast<std::uint32_t>(replay.sceneAt(frame))].push_back(seconds);
        }
    }
    musickit::freeSong(songHandle);
    songHandle = nullptr;
    return perScene;
}

SceneTimes capturePlaying(const fs::path& built, const Options& options) {
    CaptureSettings capture;
    capture.clock.fps = options.fps;
    capture.width = options.width;
    capture.height = options.height;
    capture.dataDir = built;
    FrameTimes sink;
    const CaptureOutcome outcome = runCapture(capture, sink);
    if (!outcome.ok)
        std::fprintf(stderr, "preview_bench: %s\n", outcome.error.c_str());
    return sink.perScene;
}

// A scene's median frame time of one run; its first frame also starts it (its
// textures made again): left out.
double runningMedian(const std::vector<double>& times) {
    return times.size() > 1 ? quantile({times.begin() + 1, times.end()}, 0.5) : 0.0;
}

// Per scene, the median of each round's median.
struct PlayingRounds {
    std::map<std::uint32_t, std::vector<double>> preview, bare, demo, capture;
    void add(std::map<std::uint32_t, std::vector<double>>& into, const SceneTimes& run) {
        for (const auto& [scene, times] : run)
            into[scene].push_back(runningMedian(times));
    }
};

// Per scene, the median over the rounds of each round's ratio, so that a load
// that changes between rounds cancels, and that ratio's range.
struct RoundRatio {
    double median = 0, lowest = 0, highest = 0;
};

RoundRatio ratioOver(const std::vector<double>& mine, const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (std::size_t round = 0; round < std::min(mine.size(), theirs.size()); ++round)
        ratios.push_back(mine[round] / theirs[round]);
    if (ratios.empty())
        return {};
    return {quantile(ratios, 0.5), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end())};
}

void reportPlaying(const PlayingRounds& rounds) {
    std::printf("\nframe times while playing, per scene: medians of %zu rounds (goal: the preview "
                "within 10 %% of the demo's)\n",
                rounds.preview.empty() ? std::size_t{0} : rounds.preview.begin()->second.size());
    std::printf(
        "  bare: the preview's frames without the timeline, every other frame of its run\n");
    std::printf("%5s  %-9s %8s %7s %7s %8s %13s %11s %13s %11s\n", "scene", "name", "preview",
                "bare", "demo", "capture", "preview/demo", "its rounds", "preview/bare",
                "its rounds");
    auto at = [](const std::map<std::uint32_t, std::vector<double>>& medians, std::uint32_t scene) {
        const auto found = medians.find(scene);
        return found == medians.end() ? std::vector<double>{} : found->second;
    };
    for (const auto& [scene, previewMedians] : rounds.preview) {
        if (scene >= kDemoTimeline.size())
            continue;
        const std::vector<double> bare = at(rounds.bare, scene), demo = at(rounds.demo, scene),
                                  capture = at(rounds.capture, scene);
        const RoundRatio toDemo = ratioOver(previewMedians, demo);
        const RoundRatio toBare = ratioOver(previewMedians, bare);
        auto ms = [](const std::vector<double>& medians) {
            return medians.empty() ? 0.0 : quantile(medians, 0.5) * 1e3;
        };
        std::printf("%5u  %-9s %8.2f %7.2f %7.2f %8.2f %13.2f %5.2f-%4.2f %13.2f %5.2f-%4.2f\n",
                    scene + 1, kDemoTimeline[scene].name, ms(previewMedians), ms(bare), ms(demo),
                    ms(capture), toDemo.median, toDemo.lowest, toDemo.highest, toBare.median,
                    toBare.lowest, toBare.highest);
    }
    std::printf("  (frame times in ms)\n");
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
        else if (arg == "--rounds" && parseInt(argv[i + 1], 1, 99))
            options.rounds = *parseInt(argv[i + 1], 1, 99);
        else {
            std::fprintf(stderr, "usage: preview_bench [--fps N] [--size WxH] [--rounds N]\n");
            return 2;
        }
    }
    const fs::path built = BROLVANE_BINARY_DIR "/bin";
    reportMachine("at the start");
    std::printf("demo-preview, hidden window %d x %d, %d frames/s\n\n", options.width,
                options.height, options.fps);
    {
        PreviewSession session(previewOn(built, options));
        std::string error;
        if (!session.open(error)) {
            std::fprintf(stderr, "preview_bench: %s\n", error.c_str());
            return 1;
        }
        reportSeeks(session);
    }
    reportReload(built, options);
    // Each takes its turn first in one round of three, so that a change in
    // the machine's load falls on all of them alike.
    PlayingRounds rounds;
    for (int round = 0; round < options.rounds; ++round) {
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0: {
                const PreviewPlaying played = previewPlaying(built, options);
                rounds.add(rounds.preview, played.shown);
                rounds.add(rounds.bare, played.bare);
                break;
            }
            case 1:
                rounds.add(rounds.demo, demoPlaying(built, options));
                break;
            default:
                rounds.add(rounds.capture, capturePlaying(built, options));
                break;
            }
        }
    }
    reportPlaying(rounds);
    reportMachine("at the end");
    return 0;
}
