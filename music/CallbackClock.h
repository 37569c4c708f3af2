// The audio clock of SDL2's device and where a callback's buffers lie on it,
// one file per platform: on the desktop the callback runs as the buffer
// handed before starts to play, on the steady clock; in the browser the
// callback runs on the page's thread whenever it gets its turn, and the audio
// context tells when the buffer being filled plays.
#pragma once

#include "music/MusicSong.h"

#include <cstdint>

// Once the device is open, before its first callback. False when that clock
// will not run (a browser that keeps its audio context suspended): the output
// then counts as failed.
bool startCallbackClock();

// Now on the audio clock, in nanoseconds.
std::int64_t audioClockNowNs();

// Inside a callback: where the buffers lie on the audio clock.
BufferHeard callbackHeard();
