// The sound device under the music kit, one file per platform: SDL2 audio on
// Linux, the wave-out device on Windows. It runs the mixing thread, which
// fills the device's buffers from the attached song (mixDeviceFrames) and
// anchors the song's cue track at the frame being heard.
#pragma once

#include <cstdint>
#include <optional>

struct MusicSong;

namespace musicdevice {

// 44100 Hz (or what is asked), 16-bit stereo; false without a device.
bool open(int rate);
bool isOpen();
int rate();
int bufferFrames(); // frames per device buffer
// Now on the clock the device places its buffers on (nanoseconds).
std::int64_t clockNowNs();
// The frame of the attached song that the device plays now, by its own count
// of played samples (negative before the song's first frame), where it gives
// one: the wave-out device does, SDL's does not.
std::optional<std::int64_t> playedFrame();

// The song mixed from now on (null: silence). Returns once the mixing
// thread no longer touches the song attached before.
void attach(MusicSong* song);
MusicSong* attached();

// Stops the mixing thread and closes the device.
void close();

} // namespace musicdevice
