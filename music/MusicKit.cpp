/*
 * Plays module songs through libxmp, live for the sound device or tick by tick for an offline
 * caller, and tells which channels have a note at the frame being heard. File callbacks come
 * first, since opening the output and loading a song both refuse to work without them. A song's
 * use field says who runs its player: only an Idle song can be started, and stopMixing makes it
 * Idle again. Each tick played leaves its note mask in the cue track under its first frame,
 * counted by mixedFrames, which also places the device's anchors.
 */
#include "music/MusicKit.h"

#include "music/MusicDevice.h"
#include "music/MusicSong.h"

#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>

namespace {

struct FileCallbacks {
    MusicOpenCallback open = nullptr;
    MusicCloseCallback close = nullptr;
    MusicReadCallback read = nullptr;
    MusicSeekCallback seek = nullptr;
    MusicTellCallback tell = nullptr;

    bool complete() const { return open && close && read && seek && tell; }
};

FileCallbacks& fileCallbacks() {
    static FileCallbacks callbacks;
    return callbacks;
}

// libxmp reads through these; `priv` is the handle from the open callback.
unsigned long xmpRead(void* dest, unsigned long size, unsigned long count, void* handle) {
    // Guards the divisions by size below.
    if (size == 0)
        return 0;
    constexpr unsigned long kLargest = std::numeric_limits<std::int32_t>::max();
    // The callback counts bytes in 32 bits, so the item count is capped to fit: with 4-byte items,
    // at most 536870911 of them.
    const unsigned long wanted = std::min(count, kLargest / size);
    const std::int32_t got =
        fileCallbacks().read(dest, static_cast<std::int32_t>(wanted * size), handle);
    // The callback returns bytes, libxmp expects whole items: 10 bytes read as 4-byte items count
    // as 2. An error or end of file gives 0.
    return got > 0 ? static_cast<unsigned long>(got) / size : 0;
}

int xmpSeek(void* handle, long offset, int whence) {
    // The callback takes a 32-bit offset; a wider one fails here, as narrowing would seek to
    // another place.
    if (offset < std::numeric_limits<std::int32_t>::min() ||
        offset > std::numeric_limits<std::int32_t>::max())
        return -1;
    const std::int8_t origin = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? 1 : 2;
    return fileCallbacks().seek(handle, static_cast<std::int32_t>(offset), origin);
}

long xmpTell(void* handle) {
    return fileCallbacks().tell(handle);
}

// Bit n stands for channel n. With an empty note, a key and a key off on channels 0 to 2, only bit
// 1 is set and the mask is 2. The shift needs a bounded channel count, which loadSong caps at
// kMaxNoteChannels.
std::uint32_t maskFromFrameInfo(const xmp_frame_info& info, int channels) {
    std::uint32_t mask = 0;
    for (int channel = 0; channel < channels; ++channel) {
        const unsigned note = info.channel_info[channel].event.note;
        // 0 is an empty note; key off, cut and fade lie above the keys.
        if (note != 0 && note <= XMP_MAX_KEYS)
            mask |= 1u << channel;
    }
    return mask;
}

// Writes one 0 or 1 per channel, so flags must have room for that many entries: mask 5 over three
// channels gives 1, 0, 1.
void writeFlags(std::uint32_t mask, int channels, std::int32_t* flags) {
    for (int channel = 0; channel < channels; ++channel)
        flags[channel] = (mask >> channel) & 1u;
}

// Plays one tick and returns its frame info.
xmp_frame_info playTick(MusicSong& song) {
    xmp_frame_info info{};
    xmp_play_frame(song.context);
    xmp_get_frame_info(song.context, &info);
    return info;
}

// Leaves the device alone when it plays another song.
void detachFromDevice(MusicSong& song) {
    if (musicdevice::attached() == &song)
        musicdevice::attach(nullptr);
}

} // namespace

std::int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

MusicSong::MusicSong() : context(xmp_create_context()) {}

MusicSong::~MusicSong() {
    // Must come first: it takes the song off the device, so that the mixing thread has let go of
    // the context before it is freed.
    stopMixing(*this);
    if (context) {
        if (xmp_get_player(context, XMP_PLAYER_STATE) != XMP_STATE_UNLOADED)
            xmp_release_module(context);
        xmp_free_context(context);
    }
}

bool startDeviceMixing(MusicSong& song, int rate, int bufferFrames) {
    // The use is tested first, so a player already running is not restarted. Format 0 asks libxmp
    // for signed 16-bit stereo.
    if (song.use != SongUse::Idle || xmp_start_player(song.context, rate, 0) != 0)
        return false;
    song.use = SongUse::Device;
    song.rate = rate;
    song.bufferFrames = bufferFrames;
    song.mixedFrames = 0;
    song.pending.clear();
    song.pendingOffset = 0;
    // Frame numbers restart at 0, so masks and anchors of an earlier run would match the wrong
    // frames.
    song.cues.clear();
    return true;
}

void stopMixing(MusicSong& song) {
    if (song.use == SongUse::Idle)
        return;
    // Detaching waits until the mixing thread is done with the song; ending the player earlier
    // could pull it away in the middle of a tick.
    detachFromDevice(song);
    // A song in Rendering use is served from its stored samples, so no player is ended for it
    // here.
    if (song.use != SongUse::Rendering)
        xmp_end_player(song.context);
    song.use = SongUse::Idle;
}

// Reads the info of the last tick played again, without advancing the song.
std::uint32_t currentNoteMask(MusicSong& song) {
    xmp_frame_info info{};
    xmp_get_frame_info(song.context, &info);
    return maskFromFrameInfo(info, song.channels);
}

// The kept rendering on from where the device has got to.
std::int64_t copyRendered(MusicSong& song, std::int16_t* out, std::int64_t frames) {
    const std::int64_t left =
        static_cast<std::int64_t>(song.rendered.size() / 2) - song.mixedFrames;
    // Past the end of the rendering this is 0. With 5000 frames rendered, 4096 handed out and 1024
    // asked, 904 are copied and the caller fills the other 120 with silence.
    const std::int64_t take = std::clamp<std::int64_t>(left, 0, frames);
    std::memcpy(out, song.rendered.data() + song.mixedFrames * 2,
                static_cast<std::size_t>(take) * 2 * sizeof(std::int16_t));
    song.mixedFrames += take;
    return take;
}

void mixDeviceFrames(MusicSong& song, std::int16_t* out, std::int64_t frames) {
    std::int64_t done = 0;
    if (song.use == SongUse::Rendering)
        done = copyRendered(song, out, frames);
    while (song.use != SongUse::Rendering && done < frames) {
        // Ticks and device buffers differ in length, so the rest of a tick waits in pending. With
        // ticks of 882 frames and a buffer of 1024, the first call takes 882 and 142 frames, and
        // the next starts with the 740 left over.
        if (song.pendingOffset >= song.pending.size()) {
            const xmp_frame_info info = playTick(song);
            const auto* samples = static_cast<const std::int16_t*>(info.buffer);
            const std::size_t count = static_cast<std::size_t>(info.buffer_size) / 2;
            song.pending.assign(samples, samples + count);
            song.pendingOffset = 0;
            // Pending is used up at this point, so mixedFrames is the number of this tick's first
            // frame.
            song.cues.record(song.mixedFrames, maskFromFrameInfo(info, song.channels));
            // A tick without samples would keep this loop from ever advancing.
            if (count == 0)
                break;
        }
        const std::int64_t available =
            static_cast<std::int64_t>(song.pending.size() - song.pendingOffset) / 2;
        const std::int64_t take = std::min(available, frames - done);
        std::memcpy(out + done * 2, song.pending.data() + song.pendingOffset,
                    static_cast<std::size_t>(take) * 2 * sizeof(std::int16_t));
        song.pendingOffset += static_cast<std::size_t>(take) * 2;
        song.mixedFrames += take;
        done += take;
    }
    // Silence is not added to mixedFrames, which counts song frames only.
    if (done < frames)
        std::memset(out + done * 2, 0,
                    static_cast<std::size_t>(frames - done) * 2 * sizeof(std::int16_t));
}

void fillDeviceBuffer(MusicSong& song, std::int16_t* out, std::int64_t frames, BufferHeard heard) {
    // Taken before mixing moves mixedFrames on. With 4096 frames mixed and 2 buffers of 1024 back,
    // frame 2048 is the one heard at heardNs; at the start of a song the result can be negative.
    const std::int64_t heardFrame = song.mixedFrames - heard.buffersBack * song.bufferFrames;
    mixDeviceFrames(song, out, frames);
    song.cues.anchor(heardFrame, song.mixedFrames, heard.heardNs, song.rate);
}

int queryNoteFlagsAt(MusicSong& song, std::int32_t* flags, std::int64_t nowNs) {
    std::uint32_t mask = 0;
    // Offline there is no listening delay, so the newest block counts. In any use but these two
    // the mask stays 0 and the flags are cleared.
    if (song.use == SongUse::Offline)
        mask = song.cues.newestMask();
    else if (song.use == SongUse::Device)
        mask = song.cues.maskAt(song.cues.audibleFrame(nowNs));
    writeFlags(mask, song.channels, flags);
    return 1;
}

namespace musickit {

void setFileCallbacks(MusicOpenCallback open, MusicCloseCallback close, MusicReadCallback read,
                      MusicSeekCallback seek, MusicTellCallback tell) {
    FileCallbacks callbacks{open, close, read, seek, tell};
    // All or nothing: one missing callback clears the whole set, and initOutput and loadSong then
    // fail.
    fileCallbacks() = callbacks.complete() ? callbacks : FileCallbacks{};
}

bool initOutput(int rate, [[maybe_unused]] int flags) {
    if (!fileCallbacks().complete() || rate <= 0)
        return false;
    // An output already open is kept at its own rate, whatever rate is asked now.
    return musicdevice::isOpen() || musicdevice::open(rate);
}

MusicSong* loadSong(const char* name, [[maybe_unused]] int flags) {
    // A copy, so the handle is closed by the close callback of the set that opened it.
    const FileCallbacks callbacks = fileCallbacks();
    if (!callbacks.complete() || !name)
        return nullptr;
    void* handle = callbacks.open(name);
    if (!handle)
        return nullptr;
    // Owned here until release, so a failed load frees it on return; afterwards the caller owns it
    // and ends it with freeSong.
    auto song = std::make_unique<MusicSong>();
    // libxmp gets no close function: the file is closed here, once.
    const xmp_callbacks reader{xmpRead, xmpSeek, xmpTell, nullptr};
    const bool loaded =
        song->context && xmp_load_module_from_callbacks(song->context, handle, reader) == 0;
    callbacks.close(handle);
    if (!loaded)
        return nullptr;
    xmp_module_info info{};
    xmp_get_module_info(song->context, &info);
    song->channels = std::min(info.mod ? info.mod->chn : 0, kMaxNoteChannels);
    return song.release();
}

bool playSong(MusicSong* song) {
    if (!song || !musicdevice::isOpen() || song->use != SongUse::Idle)
        return false;
    // The device plays one song at a time. The old one is stopped before the new one starts, so if
    // that start fails the device is left silent.
    if (MusicSong* playing = musicdevice::attached())
        stopMixing(*playing);
    if (!startDeviceMixing(*song, musicdevice::rate(), musicdevice::bufferFrames()))
        return false;
    // Attached last, because the mixing thread may ask for frames at once and needs the player and
    // counters ready.
    musicdevice::attach(song);
    return true;
}

int queryNoteFlags(MusicSong* song, std::int32_t* flags) {
    if (!song || !flags)
        return 0;
    // A device that says which frame it plays is taken at its word; otherwise
    // the cue anchors place the frame on the device's clock.
    if (song->use == SongUse::Device && musicdevice::attached() == song) {
        if (const std::optional<std::int64_t> played = musicdevice::playedFrame()) {
            writeFlags(song->cues.maskAt(*played), song->channels, flags);
            return 1;
        }
    }
    return queryNoteFlagsAt(*song, flags, musicdevice::clockNowNs());
}

int channelCount(const MusicSong* song) {
    return song ? song->channels : 0;
}

void freeSong(MusicSong* song) {
    delete song;
}

void closeOutput() {
    if (!musicdevice::isOpen())
        return;
    // Fetched before closing, and stopped only after the mixing thread has ended.
    MusicSong* playing = musicdevice::attached();
    musicdevice::close(); // ends the mixing thread
    if (playing)
        stopMixing(*playing);
}

} // namespace musickit

OfflineMixer::OfflineMixer(MusicSong& mixedSong, int rate) : song(mixedSong), sampleRate(rate) {
    // On failure started stays false: mixNext then returns empty blocks and the destructor leaves
    // the song as it was.
    if (song.use != SongUse::Idle || rate <= 0 || xmp_start_player(song.context, rate, 0) != 0)
        return;
    song.use = SongUse::Offline;
    song.rate = rate;
    song.mixedFrames = 0;
    song.cues.clear();
    started = true;
}

OfflineMixer::~OfflineMixer() {
    if (started)
        stopMixing(song);
}

MixedBlock OfflineMixer::mixNext(std::vector<std::int16_t>& samples) {
    MixedBlock block;
    samples.clear();
    if (!started)
        return block;
    const xmp_frame_info info = playTick(song);
    const auto* data = static_cast<const std::int16_t*>(info.buffer);
    samples.assign(data, data + info.buffer_size / 2);
    block.frames = samples.size() / 2;
    // The block's start time, as mixedFrames moves on only below: after one block of 882 frames at
    // 44100 Hz, the second starts at 0.02 s.
    block.position.seconds = static_cast<double>(song.mixedFrames) / sampleRate;
    block.position.order = info.pos;
    block.position.pattern = info.pattern;
    block.position.row = info.row;
    const std::uint32_t mask = maskFromFrameInfo(info, song.channels);
    writeFlags(mask, song.channels, block.noteFlags.data());
    // Set once libxmp has looped the song; mixing can go on, so the caller decides when to stop.
    block.songEnded = info.loop_count > 0;
    song.cues.record(song.mixedFrames, mask);
    song.mixedFrames += static_cast<std::int64_t>(block.frames);
    return block;
}
