// A song mixed offline once, from its start, and kept: the sound from any
// stereo frame on, and the note flags of any frame, the same an OfflineMixer
// run from the start gives there. A driver that seeks (the preview, the
// browser's player) answers the scenes' cues and plays the sound from it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

struct MusicSong;

class SongRendering {
public:
    struct Block {
        std::int64_t first = 0; // its first stereo frame
        std::uint32_t mask = 0; // bit c: the row heard in it starts a note on channel c
    };

    // Mixes `song` from its start (looping on as the device would) until at
    // least `frames` stereo frames are mixed. Empty when the song cannot be
    // mixed offline (it plays on the device, or another mixer has it).
    SongRendering(MusicSong& song, int rate, std::int64_t frames);

    bool empty() const { return blocks.empty(); }
    int rate() const { return sampleRate; }
    std::int64_t frames() const { return static_cast<std::int64_t>(stereo.size() / 2); }
    // Interleaved 16-bit stereo frames from `first` on (none past the end).
    std::span<const std::int16_t> soundFrom(std::int64_t first) const;
    // The mask of the block that holds `frame`; past the end the last block's,
    // as the offline mixer leaves it.
    std::uint32_t maskAt(std::int64_t frame) const;
    std::span<const Block> mixedBlocks() const { return blocks; }

private:
    int sampleRate = 0;
    std::vector<std::int16_t> stereo;
    std::vector<Block> blocks;
};

// While it exists, the song's note-flag query answers the mask last held,
// whatever the device plays: the driver decides which moment the scenes hear.
class HeldNoteFlags {
public:
    explicit HeldNoteFlags(MusicSong& song);
    ~HeldNoteFlags();
    HeldNoteFlags(const HeldNoteFlags&) = delete;
    HeldNoteFlags& operator=(const HeldNoteFlags&) = delete;

    // False when the song plays or is mixed elsewhere.
    bool ready() const { return held; }
    void hold(std::uint32_t mask);

private:
    MusicSong& song;
    bool held = false;
    std::int64_t count = 0;
};

// Plays a rendering on the sound device from any stereo frame, in place of
// the song mixed live; silence after its end.
class RenderingPlayback {
public:
    RenderingPlayback();
    ~RenderingPlayback(); // stops
    RenderingPlayback(const RenderingPlayback&) = delete;
    RenderingPlayback& operator=(const RenderingPlayback&) = delete;

    // False without an open device. Replaces what plays.
    bool play(const SongRendering& rendering, std::int64_t first);
    // Returns once the device's thread no longer reads the rendering.
    void stop();
    bool playing() const;

private:
    MusicSong* player; // the device's source, reading the rendering
};
