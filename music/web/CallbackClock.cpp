#include "music/CallbackClock.h"

#include <emscripten.h>

#include <cmath>

namespace {

// SDL's script processor node is wrapped to keep the playback time of the
// buffer each callback fills.
EM_JS(void, keepPlaybackTimes, (), {
    var node = Module.SDL2.audio.scriptProcessorNode;
    var handler = node.onaudioprocess;
    node.onaudioprocess = function(event) {
        node.brolvanePlaybackTime = event.playbackTime;
        handler(event);
    };
});

// The page resumes the context on the visitor's gesture; one still suspended
// then stays so.
EM_JS(bool, audioContextRuns, (), { return Module.SDL2.audioContext.state == 'running'; });

EM_JS(double, fillingBufferPlaybackSeconds, (),
      { return Module.SDL2.audio.scriptProcessorNode.brolvanePlaybackTime; });

// The second of the audio context being heard now. The output timestamp pairs
// the audio clock with performance.now(); currentTime alone moves in steps of
// about 10 ms on the page's thread.
EM_JS(double, heardSeconds, (), {
    var context = Module.SDL2 && Module.SDL2.audioContext;
    if (!context)
        return 0;
    var now = performance.now();
    var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    return stamp && stamp.performanceTime > 0
               ? stamp.contextTime + (now - stamp.performanceTime) / 1000
               : context.currentTime;
});

std::int64_t toNs(double seconds) {
    return std::llround(seconds * 1e9);
}

} // namespace

bool startCallbackClock() {
    if (!audioContextRuns())
        return false;
    keepPlaybackTimes();
    return true;
}

std::int64_t audioClockNowNs() {
    return toNs(heardSeconds());
}

// Each buffer is placed at its own playback time, however late its callback
// came, and the query reads the audio clock itself: a callback delayed by a
// busy page moves neither.
BufferHeard callbackHeard() {
    return {.heardNs = toNs(fillingBufferPlaybackSeconds()), .buffersBack = 0};
}
