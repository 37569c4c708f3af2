/*
 * Runs one SDL audio device whose callback pulls 16-bit stereo from the attached song, or writes
 * silence without one. The song pointer changes under SDL's device lock, which SDL also holds
 * during the callback, so once attach returns the former song is no longer being mixed. The device
 * opens paused and attaching a song sets it going, so open must succeed first.
 */
#include "music/MusicDevice.h"

#include "music/CallbackClock.h"
#include "music/MusicSong.h"

#include <SDL.h>

#include <cstring>

namespace {

constexpr int kDeviceBufferFrames = 512; // about 11.6 ms at 44100 Hz

struct Output {
    SDL_AudioDeviceID device = 0;
    int rate = 0;
    int bufferFrames = 0;
    MusicSong* current = nullptr; // read by the mixing thread under the device lock
};

Output& output() {
    static Output instance;
    return instance;
}

void SDLCALL mixCallback(void*, Uint8* stream, int length) {
    // A stereo frame takes 4 bytes, so a 2048-byte stream holds 512 frames.
    const std::int64_t frames = length / static_cast<int>(2 * sizeof(std::int16_t));
    MusicSong* song = output().current;
    if (!song) {
        std::memset(stream, 0, static_cast<std::size_t>(length));
        return;
    }
    fillDeviceBuffer(*song, reinterpret_cast<std::int16_t*>(stream), frames, callbackHeard());
}

} // namespace

namespace musicdevice {

bool open(int rate) {
    Output& out = output();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = mixCallback;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the device really takes.
    out.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (out.device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // Without a running clock the buffers could not be placed in time, so the device is closed
    // again and its number reset to 0, which keeps isOpen false.
    if (!startCallbackClock()) {
        SDL_CloseAudioDevice(out.device);
        out.device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    out.rate = obtained.freq;
    out.bufferFrames = obtained.samples;
    return true;
}

bool isOpen() {
    return output().device != 0;
}

int rate() {
    return output().rate;
}

int bufferFrames() {
    return output().bufferFrames;
}

std::int64_t clockNowNs() {
    return audioClockNowNs();
}

// The callback's buffers are placed on the audio clock instead.
std::optional<std::int64_t> playedFrame() {
    return std::nullopt;
}

void attach(MusicSong* song) {
    Output& out = output();
    SDL_LockAudioDevice(out.device);
    out.current = song;
    SDL_UnlockAudioDevice(out.device);
    if (song)
        SDL_PauseAudioDevice(out.device, 0);
}

MusicSong* attached() {
    return output().current;
}

void close() {
    Output& out = output();
    SDL_CloseAudioDevice(out.device); // joins the mixing thread
    // Cleared only after the close, since the callback reads this record until its thread has
    // ended.
    out = Output{};
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace musicdevice
