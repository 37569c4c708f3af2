// The music kit: XM songs loaded through file callbacks, mixed by libxmp on
// the sound device's own thread, and the note flags of the row now heard.
//
// Everything but the mixing runs on the caller's thread. The note-flag query
// reads what the mixing thread recorded for the block that is audible now.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct MusicSong;

// The five callbacks through which the kit reads a song. The handle is the
// open file; counts, offsets and positions are 32-bit signed integers.
using MusicOpenCallback = void* (*)(const char* name);
using MusicCloseCallback = void (*)(void* handle);
using MusicReadCallback = std::int32_t (*)(void* buffer, std::int32_t count, void* handle);
// origin: 0 = from the start, 1 = from the current position, 2 = from the end;
// returns 0 on success.
using MusicSeekCallback = std::int32_t (*)(void* handle, std::int32_t offset, std::int8_t origin);
using MusicTellCallback = std::int32_t (*)(void* handle);

inline constexpr int kMaxNoteChannels = 32;
inline constexpr int kMusicRate = 44100;

namespace musickit {

// Takes all five at once; if any is missing, all five are cleared.
void setFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                      MusicSeekCallback seek, MusicTellCallback tell);

// Opens the sound device at the given rate (flags: none defined, pass 0).
// Refuses without file callbacks or without a device.
bool initOutput(int rate, int flags);

// Reads the song through the callbacks; null when it cannot be opened or is
// not a module the kit plays. Works without an output (offline rendering).
MusicSong* loadSong(const char* name, int flags);

// Starts the song on the sound device's thread, looping. False without a
// song, without an output, or while the song is rendered offline.
bool playSong(MusicSong* song);

// Writes one entry per channel of the song (at most kMaxNoteChannels), channel
// 0 first: 1 when the row heard now starts a note there, else 0. Returns
// nonzero; without a song it writes nothing and returns 0.
int queryNoteFlags(MusicSong* song, std::int32_t* flags);

// Channels of the song (0 for null).
int channelCount(const MusicSong* song);

// Stops the song if it plays and frees it; accepts null.
void freeSong(MusicSong* song);

// Stops whatever plays and closes the sound device.
void closeOutput();

} // namespace musickit

// Where in the song a mixed block lies.
struct SongPosition {
    double seconds = 0.0; // song time at the block's first sample
    int order = 0;        // position in the order list
    int pattern = 0;
    int row = 0;
};

// One mixing block (one tick of the song, about 20 ms at 125 BPM).
struct MixedBlock {
    std::size_t frames = 0; // stereo frames written
    SongPosition position;
    // 1 where the row heard in this block starts a note (same meaning as the
    // query); entries past the song's channels are 0.
    std::array<std::int32_t, kMaxNoteChannels> noteFlags{};
    bool songEnded = false; // the song has played through once before this block
};

// Renders a loaded song without any device, block by block, for tools and
// tests. While it exists the song cannot be played on the device; the
// note-flag query then answers from the block mixed last, as if it were heard.
class OfflineMixer {
public:
    OfflineMixer(MusicSong& song, int rate);
    ~OfflineMixer();
    OfflineMixer(const OfflineMixer&) = delete;
    OfflineMixer& operator=(const OfflineMixer&) = delete;

    // False when the song is already playing on the device or mixed by
    // another mixer.
    bool ready() const { return started; }

    // Replaces `samples` with the next block as interleaved stereo 16-bit
    // frames and returns what the block holds. An empty block when not ready.
    MixedBlock mixNext(std::vector<std::int16_t>& samples);

    int rate() const { return sampleRate; }

private:
    MusicSong& song;
    int sampleRate;
    bool started = false;
};
