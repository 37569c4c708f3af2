/*
 * Mixes a song through an OfflineMixer into one stereo buffer and a list of block starts with note
 * masks, then answers for sound and mask by frame number. HeldNoteFlags feeds a chosen mask into
 * the song's own cue track. RenderingPlayback gives the device a separate player whose span points
 * into the rendering's buffer, so the rendering must stay alive and unchanged until stop()
 * returns.
 */
#include "music/SongRendering.h"

#include "music/MusicDevice.h"
#include "music/MusicKit.h"
#include "music/MusicSong.h"

#include <algorithm>

SongRendering::SongRendering(MusicSong& song, int rate, std::int64_t frames) : sampleRate(rate) {
    OfflineMixer mixer(song, rate);
    if (!mixer.ready())
        return;
    stereo.reserve(static_cast<std::size_t>(std::max<std::int64_t>(frames, 0)) * 2);
    std::vector<std::int16_t> samples;
    std::int64_t mixed = 0;
    // Whole blocks are kept, so the result can run past the request: with blocks of 882 frames,
    // asking for 1000 keeps 1764.
    while (mixed < frames) {
        const MixedBlock block = mixer.mixNext(samples);
        if (block.frames == 0)
            break;
        std::uint32_t mask = 0;
        for (int channel = 0; channel < kMaxNoteChannels; ++channel)
            mask |= block.noteFlags[static_cast<std::size_t>(channel)] != 0 ? 1u << channel : 0u;
        blocks.push_back({mixed, mask});
        stereo.insert(stereo.end(), samples.begin(), samples.end());
        mixed += static_cast<std::int64_t>(block.frames);
    }
}

std::span<const std::int16_t> SongRendering::soundFrom(std::int64_t first) const {
    const std::size_t start =
        static_cast<std::size_t>(std::clamp<std::int64_t>(first, 0, frames()));
    return std::span<const std::int16_t>(stereo).subspan(start * 2);
}

std::uint32_t SongRendering::maskAt(std::int64_t frame) const {
    // Finds the first block starting after the frame; the one before it holds the frame. With
    // blocks at 0 and 882, frame 881 gets the first mask and 882 the second. A negative frame gets
    // 0.
    const auto after =
        std::upper_bound(blocks.begin(), blocks.end(), frame,
                         [](std::int64_t at, const Block& block) { return at < block.first; });
    return after == blocks.begin() ? 0 : std::prev(after)->mask;
}

HeldNoteFlags::HeldNoteFlags(MusicSong& heldSong) : song(heldSong) {
    if (song.use != SongUse::Idle)
        return;
    // The query answers the newest record of an offline song, as if heard.
    song.use = SongUse::Offline;
    song.cues.clear();
    held = true;
}

HeldNoteFlags::~HeldNoteFlags() {
    if (held)
        song.use = SongUse::Idle;
}

void HeldNoteFlags::hold(std::uint32_t mask) {
    if (held)
        song.cues.record(count++, mask);
}

RenderingPlayback::RenderingPlayback() : player(new MusicSong) {}

RenderingPlayback::~RenderingPlayback() {
    stop();
    delete player;
}

bool RenderingPlayback::play(const SongRendering& rendering, std::int64_t first) {
    stop();
    if (!musicdevice::isOpen())
        return false;
    if (MusicSong* playing = musicdevice::attached())
        stopMixing(*playing);
    player->use = SongUse::Rendering;
    player->rate = musicdevice::rate();
    player->bufferFrames = musicdevice::bufferFrames();
    player->mixedFrames = 0;
    player->rendered = rendering.soundFrom(first);
    // Attached last, because the mixing thread may read the player's fields from here on.
    musicdevice::attach(player);
    return true;
}

void RenderingPlayback::stop() {
    stopMixing(*player);
}

bool RenderingPlayback::playing() const {
    return player->use == SongUse::Rendering;
}
