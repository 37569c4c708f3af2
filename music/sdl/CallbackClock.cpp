/*
 * Places callback buffers on the steady clock, which needs no setup.
 */
#include "music/CallbackClock.h"

void startCallbackClock() {}

std::int64_t audioClockNowNs() {
    return steadyNowNs();
}

BufferHeard callbackHeard() {
    return {.heardNs = steadyNowNs(), .buffersBack = 1};
}
