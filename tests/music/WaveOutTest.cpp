// The music kit on the wave-out device, run under Wine with an ALSA file
// device that records what is played (the test's ALSA_CONFIG_PATH): a real
// song is heard exactly as the kit mixes it, and the note flags follow it.
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "tests/music/SongFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

struct SongFree {
    void operator()(MusicSong* song) const { MusicKit::freeSong(song); }
};
using Song = std::unique_ptr<MusicSong, SongFree>;

const char* recordingPath() {
    return std::getenv("BROLVANE_RECORDED_AUDIO");
}

Samples readRecording() {
    const std::vector<std::uint8_t> bytes = readWholeFile(recordingPath());
    Samples samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The first `frames` frames of the song as the kit mixes it without a device.
Samples mixedOffline(const char* path, std::size_t frames, std::vector<std::uint32_t>* masks) {
    Song song(MusicKit::loadSong(path, 0));
    OfflineMixer mixer(*song, kMusicRate);
    Samples all;
    Samples block;
    while (all.size() < frames * 2) {
        const MixedBlock mixed = mixer.mixNext(block);
        all.insert(all.end(), block.begin(), block.end());
        std::uint32_t mask = 0;
        for (int channel = 0; channel < kMaxNoteChannels; ++channel)
            mask |= static_cast<std::uint32_t>(mixed.noteFlags[channel] != 0) << channel;
        if (masks && (masks->empty() || masks->back() != mask))
            masks->push_back(mask);
    }
    all.resize(frames * 2);
    return all;
}

// The stereo frames that are not silent.
Samples soundingFrames(const Samples& samples) {
    Samples sounding;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0 || samples[i + 1] != 0)
            sounding.insert(sounding.end(), {samples[i], samples[i + 1]});
    return sounding;
}

class WaveOutTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!recordingPath())
            GTEST_SKIP() << "BROLVANE_RECORDED_AUDIO not set: no recorded device";
        std::filesystem::remove(recordingPath());
        useMusicFiles();
        // Notes from its first rows on, on many channels.
        song = kSongFiles[1].path;
        if (!std::filesystem::exists(song))
            GTEST_SKIP() << song << " is not installed (" << kSongFiles[1].package << ")";
    }
    void TearDown() override { MusicKit::closeOutput(); }

    const char* song = nullptr;
};

TEST_F(WaveOutTest, TheDevicePlaysExactlyWhatTheKitMixes) {
    ASSERT_TRUE(MusicKit::initOutput(kMusicRate, 0));
    Song playing(MusicKit::loadSong(song, 0));
    ASSERT_NE(playing, nullptr);
    ASSERT_TRUE(MusicKit::playSong(playing.get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    MusicKit::closeOutput();

    // The device plays silence where no buffer was ready in time (before the
    // song, after the mixing thread stops, and when it falls behind under
    // load): the sounding frames must be the kit's own, in order.
    const Samples recorded = soundingFrames(readRecording());
    ASSERT_GT(recorded.size(), std::size_t{kMusicRate} * 2) << "less than a second was heard";
    const Samples expected = soundingFrames(mixedOffline(song, recorded.size(), nullptr));
    ASSERT_GE(expected.size(), recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), expected.begin()));
}

// Polled while the song plays, the flags change through the same masks
// (rows without notes included), in the same order, as the blocks of the
// offline mix.
TEST_F(WaveOutTest, NoteFlagsFollowTheBlocksBeingHeard) {
    ASSERT_TRUE(MusicKit::initOutput(kMusicRate, 0));
    Song playing(MusicKit::loadSong(song, 0));
    ASSERT_TRUE(MusicKit::playSong(playing.get()));
    std::vector<std::uint32_t> seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        std::int32_t flags[kMaxNoteChannels] = {};
        MusicKit::queryNoteFlags(playing.get(), flags);
        std::uint32_t mask = 0;
        for (int channel = 0; channel < kMaxNoteChannels; ++channel)
            mask |= static_cast<std::uint32_t>(flags[channel] != 0) << channel;
        if (seen.empty() || seen.back() != mask)
            seen.push_back(mask);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MusicKit::closeOutput();
    // Nothing is heard yet when polling begins.
    if (!seen.empty() && seen.front() == 0)
        seen.erase(seen.begin());
    ASSERT_GE(seen.size(), 8u);

    std::vector<std::uint32_t> expected;
    mixedOffline(song, std::size_t{kMusicRate} * 60, &expected);
    // Every mask seen comes in the offline order; few are missed between polls.
    std::size_t next = 0;
    std::size_t skipped = 0;
    for (std::uint32_t mask : seen) {
        const auto found =
            std::find(expected.begin() + static_cast<std::ptrdiff_t>(next), expected.end(), mask);
        ASSERT_NE(found, expected.end()) << "mask " << mask << " out of order";
        const std::size_t at = static_cast<std::size_t>(found - expected.begin());
        skipped += at - next;
        next = at + 1;
    }
    EXPECT_LE(skipped * 10, next) << "more than a tenth of the note changes were missed";
}

} // namespace
