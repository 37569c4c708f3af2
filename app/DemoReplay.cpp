#include "app/DemoReplay.h"

#include "app/Demo.h"
#include "app/SongHandle.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "system/Clock.h"

#include <algorithm>

#include <GL/gl.h>

namespace {

// While it lives, drawing leaves no pixel: a one-pixel viewport, scissored.
// The scenes use no scissor, and the browser's layer has no attribute stack,
// so the viewport is put back by hand.
class OutOfSight {
public:
    OutOfSight() {
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, 1, 1);
        glScissor(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);
    }
    ~OutOfSight() {
        glDisable(GL_SCISSOR_TEST);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    OutOfSight(const OutOfSight&) = delete;
    OutOfSight& operator=(const OutOfSight&) = delete;

private:
    GLint viewport[4] = {};
};

} // namespace

DemoReplay::DemoReplay(Demo& replayed, FrameClock clock, const SongRendering* rendering)
    : demo(replayed), frameClock(clock), song(rendering) {
    if (songHandle)
        heldFlags = std::make_unique<HeldNoteFlags>(*songHandle);
    setTickSource([this] { return tickNow; });
    // The first frame past the last scene's nominal end is the demo's end.
    const float length = demo.timelineLength();
    endFrame = frameClock.frameAt(static_cast<std::int64_t>(length) * 1000);
    while (endFrame > 0 && !(Demo::demoTimeAt(frameClock.tick(endFrame - 1), 0.0f) <= length))
        --endFrame;
    while (Demo::demoTimeAt(frameClock.tick(endFrame), 0.0f) <= length)
        ++endFrame;
    restart();
}

DemoReplay::~DemoReplay() {
    setTickSource({});
}

void DemoReplay::restart() {
    tickNow = frameClock.tick(0);
    demo.restartTimeline();
    demo.startLoop();
    nextFrame = 0;
}

void DemoReplay::pass(std::int64_t frame, bool draw) {
    tickNow = frameClock.tick(frame);
    demo.advanceClock();
    if (heldFlags && song)
        heldFlags->hold(song->maskAt(frameClock.sample(frame, song->rate())));
    if (draw) {
        demo.frame(demo.getState()->frameStep);
    } else {
        const OutOfSight hidden;
        demo.frame(demo.getState()->frameStep);
    }
    nextFrame = frame + 1;
}

void DemoReplay::seek(std::int64_t frame, std::int64_t stride) {
    frame = std::max<std::int64_t>(frame, 0);
    stride = std::max<std::int64_t>(stride, 1);
    if (frame < nextFrame || !demo.getState()->running)
        restart();
    while (nextFrame < frame)
        pass(std::min(nextFrame + stride - 1, frame - 1), false);
}

bool DemoReplay::drawNext() {
    if (!demo.getState()->running)
        restart(); // the previous frame ended the demo
    pass(nextFrame, true);
    return demo.getState()->running;
}

bool DemoReplay::drawLate(std::int64_t frame) {
    if (frame < nextFrame || !demo.getState()->running)
        seek(frame);
    pass(std::max(frame, nextFrame), true);
    return demo.getState()->running;
}
