// The browser's entry point. The page calls it once audio is allowed: the demo
// then plays as on the desktop, its main loop run a frame per browser frame
// callback. Called with the capture tool's options instead ("--at 40,95.5"),
// it renders those moments frame-exact and hands each picture to the page.
#include "app/Demo.h"
#include "app/DemoReplay.h"
#include "app/PlayDemo.h"
#include "app/StartUp.h"
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "content/DemoTimeline.h"
#include "gfx/Texture.h"
#include "music/SongRendering.h"
#include "system/ExecutableFolder.h"
#include "webgl/FixedFunction.h"
#include "window/WindowMessage.h"

#include <SDL.h>
#include <emscripten.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The page's hooks; each is optional.
EM_JS(void, tellPageEnded, (int code), {
    if (Module.demoEnded)
        Module.demoEnded(code);
});

EM_JS(void, tellPageSongStarted, (), {
    if (Module.songStarted)
        Module.songStarted();
});

// The scene on screen and the note flags the kit answers now, one bit a channel.
EM_JS(void, tellPageFrameDrawn, (int scene, unsigned noteMask), {
    if (Module.frameDrawn)
        Module.frameDrawn(scene, noteMask);
});

EM_JS(void, tellPageFrame, (int index, int tick, int scene, int width, int height, const void* rgb),
      {
          if (Module.capturedFrame)
              Module.capturedFrame(index, tick, scene, width, height,
                                   HEAPU8.slice(rgb, rgb + width * height * 3));
      });

EM_JS(void, tellPageCaptured, (int ok, const char* error), {
    if (Module.captureEnded)
        Module.captureEnded(ok != 0, UTF8ToString(error));
});

// The drawing buffer's size the page asks for (the canvas's device pixels as
// the browser shows them, capped); 0 before it has measured the canvas.
EM_JS(int, pageCanvasWidth, (), { return Module.canvasPixels ? Module.canvasPixels[0] : 0; });
EM_JS(int, pageCanvasHeight, (), { return Module.canvasPixels ? Module.canvasPixels[1] : 0; });

// How often the player draws: the browser's frame rate here.
constexpr int kPlayerFps = 60;

// What the page's bar shows: the scenes with their names and times, as JSON.
EM_JS(void, tellPageTimeline, (const char* scenes), {
    if (Module.timelineKnown)
        Module.timelineKnown(JSON.parse(UTF8ToString(scenes)));
});

std::string timelineJson() {
    std::string json = "[";
    for (const TimelineScene& scene : kDemoTimeline) {
        if (json.size() > 1)
            json += ',';
        json += "{\"name\":\"" + std::string(scene.name) +
                "\",\"start\":" + std::to_string(scene.start) +
                ",\"end\":" + std::to_string(scene.end) + "}";
    }
    return json + "]";
}

// The song's sound starts at `seconds` with the next buffer the output asks for.
EM_JS(void, tellPageSoundFrom, (double seconds), {
    if (Module.soundFrom)
        Module.soundFrom(seconds);
});

// False while the output runs the callbacks a long task held up: their buffers
// are already late, and the sound must not start in them.
EM_JS(bool, pageSoundOnTime, (), { return Module.soundOnTime ? Module.soundOnTime() : true; });

// Seconds of the song heard since the sound last started; NaN before its
// first buffer is heard, and without sound.
EM_JS(double, pageSoundHeardSeconds, (), { return Module.soundHeard ? Module.soundHeard() : NaN; });

// The page's player: the demo replayed on a frame clock that follows the
// sound heard (or the time, without a song), so that it pauses and seeks
// frame-exact; the song plays from its offline rendering at the sample of the
// frame on screen, as the preview plays it.
struct Playing {
    int fps = kPlayerFps;
    // Each frame a seek shows is handed to the page too (its capture mode).
    bool handSeekFrames = false;
    DisplaySettings settings = playSettings(false);
    std::unique_ptr<Demo> demo = std::make_unique<Demo>();
    std::unique_ptr<SongRendering> song;
    std::unique_ptr<DemoReplay> replay;
    RenderingPlayback playback;
    bool paused = false;
    // The sound goes on once the output's callbacks that a long seek held up
    // have run, with silence.
    bool soundPending = false;
    // The frame a seek goes to, replayed a slice per browser frame so that
    // the page (and its sound output) keeps its pace; -1 when none.
    std::int64_t seekTarget = -1;
    // Where the sound or the time last started: the demo's milliseconds, and
    // the page's clock then (used without a song).
    double startMs = 0;
    double startedAtMs = 0;
};

Playing* playing = nullptr;

unsigned noteMaskNow() {
    std::int32_t flags[kMaxNoteChannels] = {};
    unsigned mask = 0;
    if (musickit::queryNoteFlags(songHandle, flags))
        for (int channel = 0; channel < kMaxNoteChannels; ++channel)
            mask |= flags[channel] ? 1u << channel : 0u;
    return mask;
}

void stopPlaying(int code) {
    if (playing->replay) {
        playing->playback.stop();
        playing->replay.reset();
    }
    playing->demo.reset();
    playing->song.reset();
    releaseMusic();
    delete playing;
    playing = nullptr;
    tellPageEnded(code);
}

void endPlaying(int code) {
    emscripten_cancel_main_loop();
    stopPlaying(code);
}

// The window takes the size the page asks for; the window procedure then gets
// the size message a desktop window gets, and sets the viewport.
void followCanvasSize() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    const int width = pageCanvasWidth();
    const int height = pageCanvasHeight();
    int shownWidth = 0;
    int shownHeight = 0;
    if (window)
        SDL_GetWindowSize(window, &shownWidth, &shownHeight);
    if (window && width > 0 && height > 0 && (width != shownWidth || height != shownHeight))
        SDL_SetWindowSize(window, width, height);
}

// How long a browser frame replays a seek for.
constexpr double kSeekSliceMs = 40.0;
constexpr std::int64_t kSeekStepFrames = 16;

EM_JS(void, tellPageSeekDone, (double seconds), {
    if (Module.seekDone)
        Module.seekDone(seconds);
});

// The demo's milliseconds heard (or passed) now.
double positionMs() {
    if (playing->song && !playing->song->empty()) {
        const double heard = pageSoundHeardSeconds();
        return std::isnan(heard) ? playing->startMs : playing->startMs + heard * 1000.0;
    }
    return playing->startMs + (emscripten_get_now() - playing->startedAtMs);
}

// The frame just drawn, read back as RGB rows from the top, as the capture
// mode hands its frames over.
void handShownFrameToPage(std::int64_t frame) {
    const int width = playing->settings.width;
    const int height = playing->settings.height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba.data() + static_cast<std::size_t>(height - 1 - y) * width * 4;
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x, in += 4, out += 3)
            std::copy(in, in + 3, out);
    }
    tellPageFrame(static_cast<int>(frame), static_cast<int>(playing->replay->clock().tick(frame)),
                  static_cast<int>(playing->demo->currentSceneIndex()), width, height, rgb.data());
}

// The sound (or the time) goes on from the next frame to draw.
void startFromNextFrame() {
    Playing& p = *playing;
    const FrameClock& clock = p.replay->clock();
    p.startMs = clock.tick(p.replay->next());
    p.startedAtMs = emscripten_get_now();
    if (p.song && !p.song->empty()) {
        tellPageSoundFrom(p.startMs / 1000.0);
        p.playback.play(*p.song, clock.sample(p.replay->next(), p.song->rate()));
    }
}

void presentFrame() {
    finishFixedFunctionFrame();
    tellPageFrameDrawn(static_cast<int>(playing->demo->currentSceneIndex()), noteMaskNow());
}

// Replays the seek's frames for a slice of time; at its frame, draws it and
// goes on from there, or stays there paused.
void continueSeek() {
    Playing& p = *playing;
    const double until = emscripten_get_now() + kSeekSliceMs;
    while (p.replay->next() < p.seekTarget && emscripten_get_now() < until)
        p.replay->seek(std::min(p.seekTarget, p.replay->next() + kSeekStepFrames));
    if (p.replay->next() < p.seekTarget)
        return;
    const std::int64_t frame = p.seekTarget;
    p.seekTarget = -1;
    p.replay->drawNext();
    presentFrame();
    if (p.handSeekFrames)
        handShownFrameToPage(frame);
    p.soundPending = !p.paused;
    tellPageSeekDone(p.replay->clock().tick(frame) / 1000.0);
}

// The window's messages as the desktop loop takes them (keys, sizes), then
// the frame the sound has reached, if it is a new one. Escape held, or the
// frame past the last scene, ends the demo as it ends on the desktop.
void browserFrame() {
    followCanvasSize();
    Playing& p = *playing;
    Demo& demo = *p.demo;
    WindowMessage message;
    while (takeMessage(message)) {
        if (message.kind == MessageKind::Quit) {
            endPlaying(0);
            return;
        }
        demo.windowProcedure(message);
    }
    if (demo.getState()->keys[kVirtualKeyEscape] != 0) {
        endPlaying(0);
        return;
    }
    if (p.seekTarget >= 0) {
        continueSeek();
        return;
    }
    if (p.paused)
        return;
    if (p.soundPending) {
        if (pageSoundOnTime()) {
            p.soundPending = false;
            startFromNextFrame();
        }
        return;
    }
    const std::int64_t frame = p.replay->clock().frameAt(static_cast<std::int64_t>(positionMs()));
    if (frame < p.replay->next())
        return;
    const bool going = frame == p.replay->next() ? p.replay->drawNext() : p.replay->drawLate(frame);
    if (!going) {
        endPlaying(0);
        return;
    }
    presentFrame();
}

int play(int fps, bool handSeekFrames) {
    // The page writes the song and the data into the program's folder.
    enterExecutableDirectory();
    useMusicFiles();
    playing = new Playing;
    playing->fps = fps;
    playing->handSeekFrames = handSeekFrames;
    Demo& demo = *playing->demo;
    demo.setSettings(&playing->settings);
    try {
        prepareDemo(demo);
    } catch (const char* text) {
        showMessageBox(text);
        stopPlaying(-1);
        return -1;
    }
    // The sound output opens after the loading, unlike on the desktop: while
    // the loading holds the page, the browser queues the output's callbacks,
    // and run out afterwards they would mix the song's opening unheard.
    if (!openMusicOutput()) {
        stopPlaying(1);
        return 1;
    }
    const double lengthSeconds = demo.timelineLength();
    if (songHandle)
        playing->song = std::make_unique<SongRendering>(
            *songHandle, kMusicRate, static_cast<std::int64_t>((lengthSeconds + 2) * kMusicRate));
    playing->replay =
        std::make_unique<DemoReplay>(demo, FrameClock{playing->fps}, playing->song.get());
    tellPageTimeline(timelineJson().c_str());
    tellPageSongStarted();
    startFromNextFrame();
    emscripten_set_main_loop(browserFrame, 0, false);
    return 0;
}

} // namespace

// The page's bar and keys.
extern "C" {

EMSCRIPTEN_KEEPALIVE void brolvanePause(int paused) {
    if (!playing || !playing->replay || playing->paused == (paused != 0))
        return;
    playing->paused = paused != 0;
    playing->playback.stop();
    playing->soundPending = !playing->paused && playing->seekTarget < 0;
}

// Goes to the frame at `seconds` of the demo, shown exactly as a straight run
// (and demo-capture at this frame rate) draws it; playing goes on from there.
EMSCRIPTEN_KEEPALIVE void brolvaneSeek(double seconds) {
    if (!playing || !playing->replay)
        return;
    Playing& p = *playing;
    p.playback.stop();
    const std::int64_t last = p.replay->frameCount() - 1;
    const std::int64_t frame = std::clamp<std::int64_t>(
        p.replay->clock().frameAt(std::llround(seconds * 1000.0)), 0, last);
    // Backwards the timeline starts again; the frames up to it come in slices.
    if (frame < p.replay->next())
        p.replay->seek(0);
    p.seekTarget = frame;
}

// The demo's milliseconds of the frame on screen.
EMSCRIPTEN_KEEPALIVE double brolvaneShownSeconds() {
    if (!playing || !playing->replay)
        return 0;
    const std::int64_t next = playing->replay->next();
    return next > 0 ? playing->replay->clock().tick(next - 1) / 1000.0 : 0;
}

} // extern "C"

namespace {

// Hands the chosen frames to the page as they come, as RGB rows from the top;
// the sound is not kept.
class PageSink : public CaptureSink {
public:
    explicit PageSink(FrameSelection frames) : selection(std::move(frames)) {}

    void started(const CaptureStart&) override {}
    bool wantsPixels(std::int64_t frame) const override { return selection.wanted(frame); }
    bool frame(const CapturedFrame& frame) override {
        if (!frame.bgra.empty()) {
            toRgbFromTop(frame);
            tellPageFrame(static_cast<int>(frame.index), static_cast<int>(frame.tick),
                          static_cast<int>(frame.scene), frame.width, frame.height, rgb.data());
        }
        const auto last = selection.lastWanted();
        return !last || frame.index < *last;
    }
    void sound(std::int64_t, std::span<const std::int16_t>) override {}

private:
    void toRgbFromTop(const CapturedFrame& frame) {
        const auto width = static_cast<std::size_t>(frame.width);
        const auto height = static_cast<std::size_t>(frame.height);
        rgb.resize(width * height * 3);
        for (std::size_t y = 0; y < height; ++y) {
            const std::uint8_t* in = frame.bgra.data() + (height - 1 - y) * width * 4;
            std::uint8_t* out = rgb.data() + y * width * 3;
            for (std::size_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
    }

    FrameSelection selection;
    std::vector<std::uint8_t> rgb;
};

int capture(const std::vector<std::string>& args) {
    std::string error;
    auto options = parseCaptureOptions(args, error);
    if (!options) {
        tellPageCaptured(0, error.c_str());
        return 2;
    }
    options->capture.dataDir = "/";
    PageSink sink(selectFrames(*options));
    const CaptureOutcome outcome = runCapture(options->capture, sink);
    tellPageCaptured(outcome.ok ? 1 : 0, outcome.error.c_str());
    return outcome.ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A scene start would copy every texture into WebGL again, a frame's time
    // and more; the textures stay there instead.
    Texture::keepUploads(true);
    if (argc <= 1)
        return play(kPlayerFps, false);
    // The player at a capture's frame rate, handing over what each seek shows.
    if (argc == 3 && std::string(argv[1]) == "--player-fps")
        return play(std::max(1, std::atoi(argv[2])), true);
    return capture(std::vector<std::string>(argv + 1, argv + argc));
}
