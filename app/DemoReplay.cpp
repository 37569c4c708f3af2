#include "app/DemoReplay.h"

#include "app/Demo.h"
#include "app/SongHandle.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "system/Clock.h"

#include <algorithm>

#include <GL/gl.h>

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
        // Drawn where it leaves no pixel: the calls of a straight run, so that
        // whatever a frame's drawing leaves for the next is there too.
        glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
        glViewport(0, 0, 1, 1);
        glScissor(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);
        demo.frame(demo.getState()->frameStep);
        glPopAttrib();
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
