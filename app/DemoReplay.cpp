#include "app/DemoReplay.h"

#include "app/Demo.h"
#include "app/SongHandle.h"
#include "gfx/Mesh.h"
#include "music/MusicKit.h"
#include "music/SongRendering.h"
#include "system/Clock.h"

#include <algorithm>

#include <GL/gl.h>

namespace {

// While it lives, drawing leaves no pixel (a one-pixel viewport, scissored)
// and the meshes send no faces. The scenes use no scissor, and the browser's
// layer has no attribute stack, so the viewport is put back by hand.
class OutOfSight {
public:
    OutOfSight() {
        setMeshFacesDrawn(false);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glViewport(0, 0, 1, 1);
        glScissor(0, 0, 1, 1);
        glEnable(GL_SCISSOR_TEST);
    }
    ~OutOfSight() {
        setMeshFacesDrawn(true);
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
    // Scene k starts at the first frame past the nominal end of scene k - 1;
    // the first frame past the last one's is the demo's end.
    switchFrames.push_back(0);
    for (const float end : demo.sceneEnds())
        switchFrames.push_back(firstFramePast(end));
    endFrame = switchFrames.back();
    switchFrames.pop_back();
    restart();
}

DemoReplay::~DemoReplay() {
    setTickSource({});
}

std::int64_t DemoReplay::firstFramePast(float seconds) const {
    std::int64_t frame = std::max<std::int64_t>(
        frameClock.frameAt(static_cast<std::int64_t>(seconds * 1000.0f)) - 1, 0);
    while (frame > 0 && Demo::demoTimeAt(frameClock.tick(frame - 1), 0.0f) > seconds)
        --frame;
    while (!(Demo::demoTimeAt(frameClock.tick(frame), 0.0f) > seconds))
        ++frame;
    return frame;
}

std::size_t DemoReplay::sceneAt(std::int64_t frame) const {
    const auto after = std::upper_bound(switchFrames.begin(), switchFrames.end(), frame);
    return after == switchFrames.begin()
               ? 0
               : static_cast<std::size_t>(after - switchFrames.begin() - 1);
}

void DemoReplay::restart() {
    tickNow = frameClock.tick(0);
    demo.restartTimeline();
    demo.startLoop();
    nextFrame = 0;
}

void DemoReplay::restartAt(std::size_t scene) {
    if (scene == 0) {
        restart();
        return;
    }
    // Right after the timeline's switch at frame s, before that frame's clock step.
    const std::int64_t switchFrame = switchFrames[scene];
    restart();
    demo.restartTimelineAt(static_cast<std::uint32_t>(scene),
                           Demo::demoTimeAt(frameClock.tick(switchFrame), 0.0f));
    AppState& state = *demo.getState();
    state.startTime = 0.0f;
    state.currentTick = static_cast<float>(frameClock.tick(switchFrame - 1));
    state.frameCount = static_cast<std::int32_t>(switchFrame);
    state.running = true;
    nextFrame = switchFrame;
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
    // From the start of the scene before the frame's, whose drawing leaves the
    // state the frame's scene starts in, unless the replay is there already.
    const std::size_t scene = sceneAt(frame);
    const std::size_t from = stride == 1 && scene > 0 ? scene - 1 : 0;
    const bool within = nextFrame > 0 && sceneAt(nextFrame - 1) >= from;
    if (frame < nextFrame || !demo.getState()->running || !within)
        restartAt(from);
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
