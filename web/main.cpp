// The browser's entry point. The page calls it once audio is allowed: the demo
// then plays as on the desktop, its main loop run a frame per browser frame
// callback. Called with the capture tool's options instead ("--at 40,95.5"),
// it renders those moments frame-exact and hands each picture to the page.
#include "app/Demo.h"
#include "app/PlayDemo.h"
#include "app/StartUp.h"
#include "capture/CaptureOptions.h"
#include "capture/FrameCapture.h"
#include "gfx/Texture.h"
#include "system/ExecutableFolder.h"
#include "webgl/FixedFunction.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdio>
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

struct Playing {
    DisplaySettings settings = playSettings(false);
    std::unique_ptr<Demo> demo = std::make_unique<Demo>();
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
    playing->demo.reset();
    releaseMusic();
    delete playing;
    playing = nullptr;
    tellPageEnded(code);
}

void endPlaying() {
    emscripten_cancel_main_loop();
    stopPlaying(playing->demo->exitCode());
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

// Passes until one has drawn a frame, as the desktop loop would between two
// pictures, then hands the canvas back to the browser.
void browserFrame() {
    followCanvasSize();
    Demo& demo = *playing->demo;
    bool drawn = false;
    while (demo.looping() && !drawn)
        drawn = demo.loopPass() == GLApplication::LoopPass::Frame;
    finishFixedFunctionFrame();
    if (drawn && demo.looping())
        tellPageFrameDrawn(static_cast<int>(demo.currentSceneIndex()), noteMaskNow());
    if (!demo.looping())
        endPlaying();
}

int play() {
    // The page writes the song and the data into the program's folder.
    enterExecutableDirectory();
    useMusicFiles();
    playing = new Playing;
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
    musickit::playSong(songHandle);
    tellPageSongStarted();
    demo.startLoop();
    emscripten_set_main_loop(browserFrame, 0, false);
    return 0;
}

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
        return play();
    return capture(std::vector<std::string>(argv + 1, argv + argc));
}
