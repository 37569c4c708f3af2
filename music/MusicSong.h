// Inside of the music kit: the song record and the device-side mixing, with
// the clock passed in, so the cue latency can be measured without a device.
#pragma once

#include "music/CueTrack.h"
#include "music/MusicKit.h"

#include <cstdint>
#include <span>
#include <vector>

// Rendering: the device plays a kept offline rendering, not the player.
enum class SongUse { Idle, Device, Offline, Rendering };

struct MusicSong {
    MusicSong();
    ~MusicSong();
    MusicSong(const MusicSong&) = delete;
    MusicSong& operator=(const MusicSong&) = delete;

    char* context = nullptr; // the libxmp player context
    int channels = 0;
    SongUse use = SongUse::Idle;
    CueTrack cues;

    // Device side, touched by the mixing thread only while the song plays.
    int rate = 0;
    std::int64_t bufferFrames = 0;     // frames per device callback
    std::int64_t mixedFrames = 0;      // frames of song handed out so far
    std::vector<std::int16_t> pending; // rest of the last tick not yet handed out
    std::size_t pendingOffset = 0;
    std::span<const std::int16_t> rendered; // what plays while in Rendering use
};

// Starts the player for mixing into device buffers of `bufferFrames` frames.
bool startDeviceMixing(MusicSong& song, int rate, int bufferFrames);
void stopMixing(MusicSong& song);

// Fills `frames` stereo frames with the song's next output (silence after its end).
void mixDeviceFrames(MusicSong& song, std::int16_t* out, std::int64_t frames);

// Where a device callback's output lies on the audio clock: the buffer handed
// `buffersBack` buffers before the one being filled (0: that one) starts to be
// heard at `heardNs`.
struct BufferHeard {
    std::int64_t heardNs = 0;
    int buffersBack = 0;
};

// One device callback: fills `frames` stereo frames and anchors the audible
// position where `heard` places it.
void fillDeviceBuffer(MusicSong& song, std::int16_t* out, std::int64_t frames, BufferHeard heard);

// The steady clock's now, the audio clock of the desktop devices.
std::int64_t steadyNowNs();

// The note-flag query at `nowNs` on the audio clock.
int queryNoteFlagsAt(MusicSong& song, std::int32_t* flags, std::int64_t nowNs);

// The mask of the row the player is on, from libxmp's view of the pattern.
std::uint32_t currentNoteMask(MusicSong& song);
