/*
 * Measures how far off the note-flag answer is by running one song through two passes on a
 * simulated clock, so nothing waits in real time. An offline pass finds the frame where each row
 * starts, then the device-side mixing is fed 512-frame buffers while the audible frame is asked
 * for every 0.1 ms. The offline pass comes first because both passes mix the same song object.
 * Per-row report times are compared with the modelled hearing times at the end.
 */
#include "tests/music/CueLatency.h"

#include "music/MusicFiles.h"
#include "music/MusicSong.h"

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRate = kMusicRate;
constexpr std::int64_t kBufferFrames = 512;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kQueryStepNs = 100'000; // the query is asked every 0.1 ms

// Multiplies before dividing: dividing first would drop everything below a whole second. The
// product fits 64 bits up to about 9.2 billion frames.
std::int64_t framesToNs(std::int64_t frames) {
    return frames * kNsPerSecond / kRate;
}

struct SongDeleter {
    void operator()(MusicSong* song) const { musickit::freeSong(song); }
};

// Frames of the song's first pass and the start frame of every row in it.
struct SongShape {
    std::int64_t frames = 0;
    std::size_t longestBlock = 0;
    std::vector<std::int64_t> rowStarts;
};

SongShape shapeOf(MusicSong& song) {
    SongShape shape;
    OfflineMixer mixer(song, kRate);
    std::vector<std::int16_t> samples;
    SongPosition previous{-1.0, -1, -1, -1};
    for (;;) {
        const MixedBlock block = mixer.mixNext(samples);
        if (block.songEnded || block.frames == 0)
            break;
        // A row spans several blocks, so only a change of order or row marks a start. The order is
        // compared too, since row 0 may follow row 0 of another order. The -1 start values make
        // the first block count, at frame 0.
        if (block.position.order != previous.order || block.position.row != previous.row)
            shape.rowStarts.push_back(shape.frames);
        previous = block.position;
        shape.frames += static_cast<std::int64_t>(block.frames);
        shape.longestBlock = std::max(shape.longestBlock, block.frames);
    }
    return shape;
}

} // namespace

CueLatency measureCueLatency(const std::string& path, double jitterMs) {
    CueLatency result;
    useMusicFiles();
    std::unique_ptr<MusicSong, SongDeleter> song(musickit::loadSong(path.c_str(), 0));
    if (!song)
        return result;
    const SongShape shape = shapeOf(*song);
    result.rowStarts = shape.rowStarts.size();
    result.blockSeconds = static_cast<double>(shape.longestBlock) / kRate;
    if (!startDeviceMixing(*song, kRate, static_cast<int>(kBufferFrames)))
        return result;

    std::mt19937 random(20261218);
    std::uniform_int_distribution<std::int64_t> jitter(0,
                                                       static_cast<std::int64_t>(jitterMs * 1e6));
    std::vector<std::int16_t> buffer(kBufferFrames * 2);
    const std::size_t rows = shape.rowStarts.size();
    // When each row start is first reported: by the audible answer, and by
    // an answer from the newest block mixed.
    std::vector<std::int64_t> reported(rows, 0);
    std::vector<std::int64_t> reportedAhead(rows, 0);
    std::size_t nextRow = 0;
    std::size_t nextRowAhead = 0;
    std::int64_t handed = 0;
    // The device asks for buffer k when buffer k - 1 starts to be heard, a little late.
    std::int64_t callbackNs = jitter(random);
    for (std::int64_t nowNs = 0; nextRow < rows; nowNs += kQueryStepNs) {
        while (nowNs >= callbackNs) {
            fillDeviceBuffer(*song, buffer.data(), kBufferFrames,
                             {.heardNs = callbackNs, .buffersBack = 1});
            handed += kBufferFrames;
            // A row counts as reported ahead at the callback that hands out its buffer: row start
            // 600 waits for the second callback, when handed reaches 1024.
            for (; nextRowAhead < rows && shape.rowStarts[nextRowAhead] < handed; ++nextRowAhead)
                reportedAhead[nextRowAhead] = callbackNs;
            // Jitter is added to the ideal time and not to the last callback, so delays don't pile
            // up.
            callbackNs = framesToNs(handed) + jitter(random);
        }
        const std::int64_t audible = song->cues.audibleFrame(nowNs);
        for (; nextRow < rows && shape.rowStarts[nextRow] <= audible; ++nextRow)
            reported[nextRow] = nowNs;
    }

    for (std::size_t row = 0; row < shape.rowStarts.size(); ++row) {
        // Frame f of buffer k is heard from (k + 1) buffers on: f + one buffer.
        const std::int64_t heardNs = framesToNs(shape.rowStarts[row] + kBufferFrames);
        const double late = static_cast<double>(reported[row] - heardNs) / kNsPerSecond;
        const double lateAhead = static_cast<double>(reportedAhead[row] - heardNs) / kNsPerSecond;
        result.latestSeconds = std::max(result.latestSeconds, late);
        // A row reported at 10 ms but heard at 12 ms has late = -2 ms, which raises only the
        // earliest value to 2 ms.
        result.earliestSeconds = std::max(result.earliestSeconds, -late);
        result.aheadLatestSeconds = std::max(result.aheadLatestSeconds, lateAhead);
        result.aheadEarliestSeconds = std::max(result.aheadEarliestSeconds, -lateAhead);
    }
    stopMixing(*song);
    return result;
}
