#include "capture/FrameCapture.h"

#include "app/Demo.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "app/StartUp.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "system/Clock.h"
#include "system/Environment.h"
#include "window/WindowMessage.h"

#include <GL/gl.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Stopwatch = std::chrono::steady_clock;

// OpenGL 1.2's B, G, R, A order in one 32-bit word, the layout of the
// framebuffer; Windows' headers stop at OpenGL 1.1.
constexpr GLenum kBgra = 0x80E1;
constexpr GLenum kReversedBytes = 0x8367; // GL_UNSIGNED_INT_8_8_8_8_REV

double secondsSince(Stopwatch::time_point begun) {
    return std::chrono::duration<double>(Stopwatch::now() - begun).count();
}

// The demo with its clock driven frame by frame and its sound mixed in step.
class CaptureDemo : public Demo {
public:
    CaptureDemo(const FrameClock& frameClock, CaptureSink& frameSink)
        : clock(frameClock), sink(frameSink) {}

    std::uint32_t tick() const { return clock.tick(nextFrame); }
    std::int64_t lastFrame() const { return nextFrame - 1; }
    void attachMixer(OfflineMixer* offlineMixer) { mixer = offlineMixer; }

    double length() const {
        double seconds = 0.0;
        for (const auto& scene : sceneTable)
            seconds += scene->getLength();
        return seconds;
    }

    void frame(float frameStep) override {
        // The block that holds the frame's first sample is the one mixed last,
        // so the scenes read the flags of the row heard at this frame.
        mixTo(clock.sample(nextFrame, kMusicRate) + 1);
        const auto begun = Stopwatch::now();
        Demo::frame(frameStep);
        if (!state->running)
            return; // the demo's end: this pass draws nothing
        CapturedFrame captured;
        captured.index = nextFrame;
        captured.tick = tick();
        captured.scene = currentSceneIndex();
        captured.width = settings->width;
        captured.height = settings->height;
        if (sink.wantsPixels(nextFrame))
            captured.bgra = readBack(captured.width, captured.height);
        else
            glFinish();
        captured.renderSeconds = secondsSince(begun);
        const bool more = sink.frame(captured);
        ++nextFrame;
        if (!more)
            state->running = false;
    }

    // The sound on to the end of the last frame's time.
    void finishSound() { mixTo(clock.sample(nextFrame, kMusicRate)); }

private:
    // The framebuffer's own byte order, bottom row first: the driver copies
    // without converting, and ffmpeg and the PNG writers turn it round.
    std::span<const std::uint8_t> readBack(int width, int height) {
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, width, height, kBgra, kReversedBytes, pixels.data());
        return pixels;
    }

    void mixTo(std::int64_t end) {
        if (!mixer)
            return;
        while (mixedFrames < end) {
            const MixedBlock block = mixer->mixNext(samples);
            if (block.frames == 0)
                return;
            sink.sound(mixedFrames, samples);
            mixedFrames += static_cast<std::int64_t>(block.frames);
        }
    }

    FrameClock clock;
    CaptureSink& sink;
    OfflineMixer* mixer = nullptr;
    std::int64_t nextFrame = 0;
    std::int64_t mixedFrames = 0;
    std::vector<std::int16_t> samples;
    std::vector<std::uint8_t> pixels;
};

// The frame clock and an event queue that stays empty, for as long as it lives.
class ScriptedPlatform {
public:
    explicit ScriptedPlatform(const CaptureDemo& demo) {
        setTickSource([&demo] { return demo.tick(); });
        setEventSource([](WindowMessage&) { return false; });
    }
    ~ScriptedPlatform() {
        setTickSource({});
        setEventSource({});
    }
    ScriptedPlatform(const ScriptedPlatform&) = delete;
    ScriptedPlatform& operator=(const ScriptedPlatform&) = delete;
};

// Comes back to the folder the capture was started in.
class FolderGuard {
public:
    FolderGuard() : before(fs::current_path()) {}
    ~FolderGuard() {
        std::error_code ignored;
        fs::current_path(before, ignored);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

private:
    fs::path before;
};

std::optional<std::string> missingData(const fs::path& dataDir) {
    for (const char* name : {"data.rar", kSongFileName})
        if (!fs::is_regular_file(dataDir / name))
            return "no " + std::string(name) + " in " + dataDir.string();
    return std::nullopt;
}

DisplaySettings hiddenWindow(const CaptureSettings& settings) {
    DisplaySettings display;
    display.title = ".brolvane";
    display.width = settings.width;
    display.height = settings.height;
    display.bitsPerPixel = 32;
    display.fullscreen = 0;
    display.loop = false;
    display.showTimes = false;
    display.hidden = true;
    return display;
}

CaptureOutcome failure(std::string error) {
    CaptureOutcome outcome;
    outcome.error = std::move(error);
    return outcome;
}

void releaseSong() {
    musickit::freeSong(songHandle);
    songHandle = nullptr;
}

} // namespace

double StartUpTimes::total() const {
    double seconds = 0.0;
    for (const Step& step : steps)
        seconds += step.seconds;
    return seconds;
}

CaptureOutcome runCapture(const CaptureSettings& settings, CaptureSink& sink) {
    if (settings.clock.fps <= 0 || settings.width <= 0 || settings.height <= 0)
        return failure("frame rate and size must be positive");
    if (auto missing = missingData(settings.dataDir))
        return failure(*missing);
    FolderGuard folder;
    std::error_code error;
    fs::current_path(settings.dataDir, error);
    if (error)
        return failure("cannot enter " + settings.dataDir.string() + ": " + error.message());

    // Loading problems go to standard error; nobody is there to answer a dialog.
    setEnvironment("BROLVANE_NO_DIALOG", "1");
    // The event queue is not read, so Ctrl+C and kill must stay with the system.
    setEnvironment("SDL_NO_SIGNAL_HANDLERS", "1");
    useMusicFiles();
    DisplaySettings display = hiddenWindow(settings);
    auto demo = std::make_unique<CaptureDemo>(settings.clock, sink);
    ScriptedPlatform platform(*demo);
    demo->setSettings(&display);
    CaptureStart start;
    StartUpTimes& startUp = start.startUp;
    auto stepBegun = Stopwatch::now();
    try {
        prepareDemo(*demo, [&](const char* step) {
            startUp.steps.push_back({step, secondsSince(stepBegun)});
            stepBegun = Stopwatch::now();
        });
    } catch (const char* text) {
        demo.reset();
        releaseSong();
        return failure(text);
    }
    if (display.width != settings.width || display.height != settings.height) {
        demo.reset();
        releaseSong();
        return failure("the window came out " + std::to_string(display.width) + " x " +
                       std::to_string(display.height) + ", not the size asked for");
    }

    std::optional<OfflineMixer> mixer;
    if (songHandle) {
        mixer.emplace(*songHandle, kMusicRate);
        if (mixer->ready())
            demo->attachMixer(&*mixer);
    }
    start.demoSeconds = demo->length();
    start.withSound = mixer && mixer->ready();
    sink.started(start);
    demo->run();
    demo->finishSound();

    CaptureOutcome outcome;
    outcome.ok = true;
    outcome.withSound = start.withSound;
    outcome.lastFrame = demo->lastFrame();
    mixer.reset();
    demo.reset();
    releaseSong();
    return outcome;
}
