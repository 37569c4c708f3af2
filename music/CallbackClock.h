// What moment a device callback stands for, one file per platform: on the
// desktop the callback runs as the buffer handed before starts to play; in
// the browser the audio context tells when the buffer being filled plays.
#pragma once

#include <cstdint>

// The steady-clock moment at which the buffer handed before the one being
// filled now (of `bufferFrames` frames at `rate`) starts to be heard.
std::int64_t callbackHeardNs(std::int64_t bufferFrames, int rate);
