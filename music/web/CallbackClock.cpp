#include "music/CallbackClock.h"

#include "music/MusicSong.h"

#include <emscripten.h>

#include <cmath>

namespace {

// Milliseconds from now until the buffer being filled starts to be heard, or
// NaN while unknown. SDL's script processor node is wrapped once to keep each
// callback's playback time on the audio clock; the audio clock is read
// through the output timestamp, which pairs it with performance.now() (the
// page's thread sees currentTime only in steps of about 10 ms).
EM_JS(double, fillingBufferDelayMs, (), {
    var sdl = Module.SDL2;
    var node = sdl && sdl.audio && sdl.audio.scriptProcessorNode;
    if (!node)
        return NaN;
    if (!node.brolvaneTimed) {
        var handler = node.onaudioprocess;
        node.onaudioprocess = function(event) {
            node.brolvanePlaybackTime = event.playbackTime;
            handler(event);
        };
        node.brolvaneTimed = true;
        return NaN;
    }
    var context = sdl.audioContext;
    var now = performance.now();
    var stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
    var heard = stamp && stamp.performanceTime > 0
                    ? stamp.contextTime + (now - stamp.performanceTime) / 1000
                    : context.currentTime;
    return (node.brolvanePlaybackTime - heard) * 1000;
});

} // namespace

std::int64_t callbackHeardNs(std::int64_t bufferFrames, int rate) {
    const std::int64_t now = steadyNowNs();
    const double delayMs = fillingBufferDelayMs();
    if (std::isnan(delayMs))
        return now;
    return now + std::llround(delayMs * 1e6) - bufferFrames * 1'000'000'000 / rate;
}
