#include "tools/demo-capture/FrameCapture.h"

#include "app/Demo.h"
#include "app/DisplaySettings.h"
#include "app/SongHandle.h"
#include "app/StartUp.h"
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "tools/lib/common/Environment.h"
#include "window/Clock.h"
#include "window/WindowMessage.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Stopwatch = std::chrono::steady_clock;

double secondsSince(Stopwatch::time_point begun) {
    return std::chrono::duration<double>(Stopwatch::now() - begun).count();
}

// Pixel buffer objects the back buffer is read into. The driver fills one
// while the next frames are drawn; it is mapped only when the ring comes round.
class PackBuffers {
public:
    PackBuffers() = default;
    ~PackBuffers() {
        if (!made.empty())
            glDeleteBuffers(static_cast<GLsizei>(made.size()), made.data());
    }
    PackBuffers(const PackBuffers&) = delete;
    PackBuffers& operator=(const PackBuffers&) = delete;

    // Starts reading the back buffer; the pixels come with `handOn`.
    GLuint startRead(int width, int height) {
        const auto bytes = static_cast<GLsizeiptr>(width) * height * 4;
        if (bytes != bufferBytes) {
            release();
            bufferBytes = bytes;
        }
        GLuint buffer = 0;
        if (idle.empty()) {
            glGenBuffers(1, &buffer);
            made.push_back(buffer);
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
            glBufferData(GL_PIXEL_PACK_BUFFER, bufferBytes, nullptr, GL_STREAM_READ);
        } else {
            buffer = idle.back();
            idle.pop_back();
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        }
        glReadBuffer(GL_BACK);
        // The framebuffer's own byte order: a plain copy, no conversion.
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        return buffer;
    }

    // Hands the finished pixels of `buffer` to `use` and frees the buffer.
    template <typename Use> void handOn(GLuint buffer, Use&& use) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        const auto* pixels =
            static_cast<const std::uint8_t*>(glMapBuffer(GL_PIXEL_PACK_BUFFER, GL_READ_ONLY));
        use(pixels ? std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(bufferBytes))
                   : std::span<const std::uint8_t>());
        if (pixels)
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        idle.push_back(buffer);
    }

private:
    void release() {
        if (!made.empty())
            glDeleteBuffers(static_cast<GLsizei>(made.size()), made.data());
        made.clear();
        idle.clear();
    }

    std::vector<GLuint> made;
    std::vector<GLuint> idle;
    GLsizeiptr bufferBytes = 0;
};

// Frames whose pixels are on their way in while newer ones are drawn.
constexpr std::size_t kFramesInFlight = 2;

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
        InFlight drawn;
        drawn.frame.index = nextFrame;
        drawn.frame.tick = tick();
        drawn.frame.scene = currentSceneIndex();
        drawn.frame.width = settings->width;
        drawn.frame.height = settings->height;
        if (sink.wantsPixels(nextFrame))
            drawn.buffer = packBuffers.startRead(drawn.frame.width, drawn.frame.height);
        else
            glFinish();
        drawn.frame.renderSeconds = secondsSince(begun);
        inFlight.push_back(drawn);
        ++nextFrame;
        handOnFrames(kFramesInFlight);
    }

    // The frames still on their way, then the sound on to the end of the last frame's time.
    void finish() {
        handOnFrames(0);
        mixTo(clock.sample(nextFrame, kMusicRate));
    }

private:
    struct InFlight {
        CapturedFrame frame;
        GLuint buffer = 0; // 0: no pixels asked for
    };

    // Hands on the oldest frames until at most `keep` still wait for pixels.
    void handOnFrames(std::size_t keep) {
        while (!inFlight.empty() && (inFlight.size() > keep || inFlight.front().buffer == 0)) {
            InFlight oldest = inFlight.front();
            inFlight.pop_front();
            bool more = true;
            if (oldest.buffer == 0) {
                more = sink.frame(oldest.frame);
            } else {
                packBuffers.handOn(oldest.buffer, [&](std::span<const std::uint8_t> pixels) {
                    oldest.frame.bgra = pixels;
                    more = sink.frame(oldest.frame);
                });
            }
            if (!more)
                state->running = false;
        }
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
    PackBuffers packBuffers;
    std::deque<InFlight> inFlight;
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
    MusicKit::freeSong(songHandle);
    songHandle = nullptr;
}

} // namespace

double StartUpTimes::total() const {
    double seconds = 0.0;
    for (const Step& step : steps)
        seconds += step.seconds;
    return seconds;
}

std::uint32_t FrameClock::tick(std::int64_t frame) const {
    return static_cast<std::uint32_t>(frame * 1000 / fps);
}

std::int64_t FrameClock::sample(std::int64_t frame, int rate) const {
    return frame * rate / fps;
}

std::int64_t FrameClock::frameAt(std::int64_t milliseconds) const {
    return (milliseconds * fps + 999) / 1000;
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
    demo->finish();

    CaptureOutcome outcome;
    outcome.ok = true;
    outcome.withSound = start.withSound;
    outcome.lastFrame = demo->lastFrame();
    mixer.reset();
    demo.reset();
    releaseSong();
    return outcome;
}
