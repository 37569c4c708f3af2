/*
 * Takes each callback's time as when the previous buffer becomes audible.
 */
#include "music/CallbackClock.h"

bool startCallbackClock() {
    return true;
}

std::int64_t audioClockNowNs() {
    return steadyNowNs();
}

BufferHeard callbackHeard() {
    return {.heardNs = steadyNowNs(), .buffersBack = 1};
}
