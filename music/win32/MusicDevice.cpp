#include "music/MusicDevice.h"

#include "music/MusicSong.h"

#include <windows.h>

#include <mmsystem.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kBufferFrames = 512; // about 11.6 ms at 44100 Hz
// Queued at once: about 93 ms. The cues follow the device's own position, so
// the depth costs no cue accuracy, and fewer buffers ran dry under load.
constexpr int kBufferCount = 8;
constexpr DWORD kWakeMs = 50;

struct EventCloser {
    void operator()(HANDLE event) const { CloseHandle(event); }
};

// The device, its buffers and the mixing thread that refills each buffer the
// device has played and queues it again.
class WaveOut {
public:
    static std::unique_ptr<WaveOut> open(int rate) {
        std::unique_ptr<WaveOut> out(new WaveOut(rate));
        return out->start() ? std::move(out) : nullptr;
    }
    ~WaveOut() {
        if (mixer.joinable()) {
            stopping = true;
            SetEvent(done.get());
            mixer.join();
        }
        if (!device)
            return;
        waveOutReset(device); // hands back every queued buffer
        for (WAVEHDR& header : headers)
            waveOutUnprepareHeader(device, &header, sizeof header);
        waveOutClose(device);
    }
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    int rate() const { return sampleRate; }

    void attach(MusicSong* song) {
        const std::lock_guard guard(songLock);
        current = song;
        // The song's frame 0 goes into the next buffer refilled.
        songStartFrame = writtenFrames;
    }
    MusicSong* attached() const { return current; }

    std::optional<std::int64_t> playedFrame() const {
        MMTIME position{};
        position.wType = TIME_SAMPLES;
        if (waveOutGetPosition(device, &position, sizeof position) != MMSYSERR_NOERROR ||
            position.wType != TIME_SAMPLES)
            return std::nullopt;
        return static_cast<std::int64_t>(position.u.sample) - songStartFrame;
    }

private:
    explicit WaveOut(int rate)
        : sampleRate(rate), done(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          samples(static_cast<std::size_t>(kBufferFrames) * 2 * kBufferCount) {}

    bool start() {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = static_cast<DWORD>(sampleRate);
        format.wBitsPerSample = 16;
        format.nBlockAlign = 4;
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        if (!done ||
            waveOutOpen(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(done.get()), 0,
                        CALLBACK_EVENT) != MMSYSERR_NOERROR) {
            device = nullptr;
            return false;
        }
        for (int i = 0; i < kBufferCount; ++i) {
            WAVEHDR& header = headers[static_cast<std::size_t>(i)];
            header.lpData = reinterpret_cast<LPSTR>(samples.data() + i * kBufferFrames * 2);
            header.dwBufferLength = kBufferFrames * 4;
            if (waveOutPrepareHeader(device, &header, sizeof header) != MMSYSERR_NOERROR)
                return false;
            queue(header);
        }
        mixer = std::thread([this] { mixLoop(); });
        return true;
    }

    void mixLoop() {
        while (!stopping) {
            WaitForSingleObject(done.get(), kWakeMs);
            for (WAVEHDR& header : headers)
                if (!stopping && (header.dwFlags & WHDR_DONE))
                    queue(header);
        }
    }

    // Fills the buffer from the attached song (silence without one) and queues it.
    void queue(WAVEHDR& header) {
        auto* out = reinterpret_cast<std::int16_t*>(header.lpData);
        {
            const std::lock_guard guard(songLock);
            if (current && current->use == SongUse::Device) {
                mixDeviceFrames(*current, out, kBufferFrames);
                anchor(*current);
            } else {
                std::memset(out, 0, header.dwBufferLength);
            }
            writtenFrames += kBufferFrames;
        }
        header.dwFlags &= ~WHDR_DONE;
        waveOutWrite(device, &header, sizeof header);
    }

    // The device's own count of played frames says which song frame is heard.
    void anchor(MusicSong& song) {
        if (const std::optional<std::int64_t> heard = playedFrame())
            song.cues.anchor(*heard, song.mixedFrames, steadyNowNs(), sampleRate);
    }

    int sampleRate;
    std::unique_ptr<void, EventCloser> done;
    std::vector<std::int16_t> samples;
    std::array<WAVEHDR, kBufferCount> headers{};
    HWAVEOUT device = nullptr;
    std::thread mixer;
    std::atomic<bool> stopping{false};

    std::mutex songLock; // between attach and the mixing thread
    MusicSong* current = nullptr;
    std::int64_t writtenFrames = 0;              // device frames queued so far
    std::atomic<std::int64_t> songStartFrame{0}; // read by playedFrame on any thread
};

std::unique_ptr<WaveOut>& waveOut() {
    static std::unique_ptr<WaveOut> instance;
    return instance;
}

} // namespace

namespace musicdevice {

bool open(int rate) {
    waveOut() = WaveOut::open(rate);
    return waveOut() != nullptr;
}

bool isOpen() {
    return waveOut() != nullptr;
}

int rate() {
    return waveOut() ? waveOut()->rate() : 0;
}

int bufferFrames() {
    return kBufferFrames;
}

std::int64_t clockNowNs() {
    return steadyNowNs();
}

std::optional<std::int64_t> playedFrame() {
    return waveOut() ? waveOut()->playedFrame() : std::nullopt;
}

void attach(MusicSong* song) {
    waveOut()->attach(song);
}

MusicSong* attached() {
    return waveOut() ? waveOut()->attached() : nullptr;
}

void close() {
    waveOut().reset();
}

} // namespace musicdevice
