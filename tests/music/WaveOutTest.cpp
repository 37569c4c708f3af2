// The music kit on the wave-out device, run under Wine with an ALSA file
// device that records what is played (the test's ALSA_CONFIG_PATH): a real
// song is heard exactly as the kit mixes it, and the note flags follow the
// frames the device plays.
#include "music/MusicDevice.h"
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
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

struct SongFree {
    void operator()(MusicSong* song) const { musickit::freeSong(song); }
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
Samples mixedOffline(const char* path, std::size_t frames) {
    Song song(musickit::loadSong(path, 0));
    OfflineMixer mixer(*song, kMusicRate);
    Samples all;
    Samples block;
    while (all.size() < frames * 2) {
        mixer.mixNext(block);
        all.insert(all.end(), block.begin(), block.end());
    }
    all.resize(frames * 2);
    return all;
}

std::uint32_t maskOf(const std::int32_t* flags) {
    std::uint32_t mask = 0;
    for (int channel = 0; channel < kMaxNoteChannels; ++channel)
        mask |= static_cast<std::uint32_t>(flags[channel] != 0) << channel;
    return mask;
}

// A block of the offline mix: its first song frame and its note flags.
struct Block {
    std::int64_t first;
    std::uint32_t mask;
};

// The blocks of the song's first `frames` frames as the kit mixes them.
std::vector<Block> mixedBlocks(const char* path, std::int64_t frames) {
    Song song(musickit::loadSong(path, 0));
    OfflineMixer mixer(*song, kMusicRate);
    std::vector<Block> blocks;
    Samples samples;
    for (std::int64_t first = 0; first < frames;) {
        const MixedBlock mixed = mixer.mixNext(samples);
        blocks.push_back({first, maskOf(mixed.noteFlags.data())});
        first += static_cast<std::int64_t>(mixed.frames);
    }
    return blocks;
}

// The masks of the blocks that hold any of the frames from `first` to `last`;
// before the song's first frame nothing is heard, and no flag is set.
std::set<std::uint32_t> masksBetween(const std::vector<Block>& blocks, std::int64_t first,
                                     std::int64_t last) {
    std::set<std::uint32_t> masks;
    if (first < 0)
        masks.insert(0);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::int64_t next =
            i + 1 < blocks.size() ? blocks[i + 1].first : std::numeric_limits<std::int64_t>::max();
        if (blocks[i].first <= last && next > first)
            masks.insert(blocks[i].mask);
    }
    return masks;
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
    void TearDown() override { musickit::closeOutput(); }

    const char* song = nullptr;
};

TEST_F(WaveOutTest, TheDevicePlaysExactlyWhatTheKitMixes) {
    ASSERT_TRUE(musickit::initOutput(kMusicRate, 0));
    Song playing(musickit::loadSong(song, 0));
    ASSERT_NE(playing, nullptr);
    ASSERT_TRUE(musickit::playSong(playing.get()));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    musickit::closeOutput();

    // The device plays silence where no buffer was ready in time (before the
    // song, after the mixing thread stops, and when it falls behind under
    // load): the sounding frames must be the kit's own, in order.
    const Samples recorded = soundingFrames(readRecording());
    ASSERT_GT(recorded.size(), std::size_t{kMusicRate} * 2) << "less than a second was heard";
    const Samples expected = soundingFrames(mixedOffline(song, recorded.size()));
    ASSERT_GE(expected.size(), recorded.size());
    EXPECT_TRUE(std::equal(recorded.begin(), recorded.end(), expected.begin()));
}

// Polled while the song plays, the flags are those of a block that the
// device plays within one of its buffers of the position it reports around
// the query. The flags of the blocks mixed ahead, which the device plays up
// to eight buffers (about 93 ms) later, fail.
TEST_F(WaveOutTest, NoteFlagsFollowTheFramesBeingPlayed) {
    ASSERT_TRUE(musickit::initOutput(kMusicRate, 0));
    Song playing(musickit::loadSong(song, 0));
    ASSERT_TRUE(musickit::playSong(playing.get()));
    struct Poll {
        std::int64_t before; // the device's song frame before the query
        std::int64_t after;  // and after it
        std::uint32_t mask;
    };
    std::vector<Poll> polls;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        const std::optional<std::int64_t> before = musicdevice::playedFrame();
        std::int32_t flags[kMaxNoteChannels] = {};
        musickit::queryNoteFlags(playing.get(), flags);
        const std::optional<std::int64_t> after = musicdevice::playedFrame();
        // Nothing of the song is heard yet when polling begins.
        if (before && after && *before >= 0)
            polls.push_back({*before, *after, maskOf(flags)});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    musickit::closeOutput();
    ASSERT_GE(polls.size(), 100u);

    const std::vector<Block> blocks = mixedBlocks(song, polls.back().after + kMusicRate);
    const std::int64_t buffer = musicdevice::bufferFrames();
    std::size_t wrong = 0;
    std::size_t changes = 0;
    for (const Poll& poll : polls) {
        changes += &poll != &polls.front() && poll.mask != (&poll - 1)->mask ? 1 : 0;
        if (masksBetween(blocks, poll.before - buffer, poll.after + buffer).count(poll.mask))
            continue;
        if (wrong < 10)
            ADD_FAILURE() << "played frames " << poll.before << " to " << poll.after << ": flags "
                          << poll.mask << " of no block played then";
        ++wrong;
    }
    EXPECT_EQ(wrong, 0u) << "of " << polls.size() << " polls";
    EXPECT_GE(changes, 8u) << "the flags hardly changed";
    std::printf("note flags: %zu polls over frames %lld to %lld, %zu changes, %zu off the played "
                "position\n",
                polls.size(), static_cast<long long>(polls.front().before),
                static_cast<long long>(polls.back().after), changes, wrong);
}

} // namespace
