// The kit's contract: callbacks, loading, the query's shape, play and free.
#include "music/MusicKit.h"
#include "music/MusicFiles.h"
#include "tests/music/SongFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Counts the kit's use of the file callbacks around the stdio ones.
struct CallbackLog {
    int opens = 0;
    int closes = 0;
    int reads = 0;
    int seeks = 0;
    int tells = 0;
    int openFiles = 0;
};
// Shared by the five counting callbacks, which take no context argument of their own. Counts run
// on until useCountedFiles() clears them.
CallbackLog callbackLog;

void* countedOpen(const char* name) {
    ++callbackLog.opens;
    void* handle = musicOpen(name);
    // Only a successful open raises the balance, while each close lowers it. A leaked handle
    // therefore leaves it above 0 and a second close drives it below 0.
    if (handle)
        ++callbackLog.openFiles;
    return handle;
}
void countedClose(void* handle) {
    ++callbackLog.closes;
    --callbackLog.openFiles;
    musicClose(handle);
}
std::int32_t countedRead(void* buffer, std::int32_t count, void* handle) {
    ++callbackLog.reads;
    return musicRead(buffer, count, handle);
}
std::int32_t countedSeek(void* handle, std::int32_t offset, std::int8_t origin) {
    ++callbackLog.seeks;
    return musicSeek(handle, offset, origin);
}
std::int32_t countedTell(void* handle) {
    ++callbackLog.tells;
    return musicTell(handle);
}

void useCountedFiles() {
    callbackLog = {};
    musickit::setFileCallbacks(countedOpen, countedClose, countedRead, countedSeek, countedTell);
}

class MusicKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never a real sound card, however the test is started.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        useMusicFiles();
    }
    // The output is closed before the callbacks are replaced. Putting the stdio set back also
    // undoes the cleared or counting set a test left behind.
    void TearDown() override {
        musickit::closeOutput();
        useMusicFiles();
    }
};

struct MissingCallback {
    const char* name;
    int missing; // 0 open .. 4 tell
};

// Makes GoogleTest show the callback's name for a failing parameter instead of its raw bytes.
void PrintTo(const MissingCallback& c, std::ostream* out) {
    *out << c.name;
}

class MissingCallbackTest : public MusicKitTest,
                            public ::testing::WithParamInterface<MissingCallback> {};

TEST_P(MissingCallbackTest, OneMissingClearsAllAndTheKitRefusesToStart) {
    const int missing = GetParam().missing;
    // A complete set goes in first, so the incomplete call that follows has something to clear.
    // Were the old set kept, the output would start and the load below would reach the counters.
    useCountedFiles();
    musickit::setFileCallbacks(
        missing == 0 ? nullptr : countedOpen, missing == 1 ? nullptr : countedClose,
        missing == 2 ? nullptr : countedRead, missing == 3 ? nullptr : countedSeek,
        missing == 4 ? nullptr : countedTell);
    EXPECT_FALSE(musickit::initOutput(kMusicRate, 0));
    // No file access at all: not even the callbacks that were given are used.
    EXPECT_EQ(musickit::loadSong(kSongFiles[0].path, 0), nullptr);
    EXPECT_EQ(callbackLog.opens + callbackLog.reads + callbackLog.seeks + callbackLog.tells, 0);
}

INSTANTIATE_TEST_SUITE_P(EachCallback, MissingCallbackTest,
                         ::testing::Values(MissingCallback{"open", 0}, MissingCallback{"close", 1},
                                           MissingCallback{"read", 2}, MissingCallback{"seek", 3},
                                           MissingCallback{"tell", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MusicKitTest, WithCallbacksTheOutputStartsOnTheDummyDriver) {
    EXPECT_TRUE(musickit::initOutput(kMusicRate, 0));
    // A second start must report success as well, so callers need not track whether the output is
    // open.
    EXPECT_TRUE(musickit::initOutput(kMusicRate, 0)); // already open
}

TEST_F(MusicKitTest, LoadsRealSongsThroughTheCallbacksAndClosesTheFileOnce) {
    for (const SongFile& file : kSongFiles) {
        SCOPED_TRACE(file.path);
        ASSERT_TRUE(std::filesystem::exists(file.path)) << "install " << file.package;
        // Cleared for each song, so the expected single open and close belong to this load alone.
        useCountedFiles();
        MusicSong* song = musickit::loadSong(file.path, 0);
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(callbackLog.opens, 1);
        // Checked while the song is still alive: the file must be closed by the time loadSong()
        // returns, not when the song is freed.
        EXPECT_EQ(callbackLog.closes, 1);
        EXPECT_EQ(callbackLog.openFiles, 0);
        EXPECT_GT(callbackLog.reads, 0);
        EXPECT_GT(musickit::channelCount(song), 0);
        musickit::freeSong(song);
    }
}

TEST_F(MusicKitTest, FilesThatAreNoSongLoadAsNull) {
    const auto dir = std::filesystem::temp_directory_path() / "brolvane-music-test";
    std::filesystem::create_directories(dir);
    const auto text = dir / "not-a-song.xm";
    // The text begins with the XM signature, so a loader that checked only those first bytes would
    // accept it.
    std::ofstream(text) << "Extended Module: but nothing after it";
    const auto empty = dir / "empty.xm";
    std::ofstream{empty};
    // A real song cut short in its patterns.
    const auto cut = dir / "cut.xm";
    const auto bytes = readWholeFile(kSongFiles[0].path);
    ASSERT_GT(bytes.size(), 400u);
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 400);

    for (const auto& path : {text, empty, cut, dir / "missing.xm"}) {
        SCOPED_TRACE(path.string());
        useCountedFiles();
        EXPECT_EQ(musickit::loadSong(path.c_str(), 0), nullptr);
        // A failed load must give its handle back too. For missing.xm the open itself fails, so
        // the balance stays 0 without any close.
        EXPECT_EQ(callbackLog.openFiles, 0);
    }
    EXPECT_EQ(musickit::loadSong(nullptr, 0), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(MusicFilesTest, StdioCallbacksReadSeekAndTellAsTheKitExpects) {
    const auto path = std::filesystem::temp_directory_path() / "brolvane-music-files.bin";
    std::ofstream(path, std::ios::binary) << "0123456789";
    void* file = musicOpen(path.c_str());
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(musicRead(buffer, 4, file), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(musicTell(file), 4);
    struct SeekCase {
        std::int32_t offset;
        std::int8_t origin;
        std::int32_t result;
        std::int32_t position; // -1: unchanged
    };
    // The cases run in order on one open file of 10 bytes, starting at position 4. Origin 0 goes
    // to 2, origin 1 adds 3 to reach 5, and origin 2 with -1 lands on 9. Origins 3 and -1 are
    // refused with -1 and must leave the position at 9.
    const SeekCase cases[] = {
        {2, 0, 0, 2}, {3, 1, 0, 5}, {-1, 2, 0, 9}, {0, 3, -1, -1}, {0, -1, -1, -1},
    };
    for (const SeekCase& c : cases) {
        const std::int32_t before = musicTell(file);
        EXPECT_EQ(musicSeek(file, c.offset, c.origin), c.result) << int(c.origin);
        EXPECT_EQ(musicTell(file), c.position < 0 ? before : c.position) << int(c.origin);
    }
    // The table ends at position 9 of 10, so one byte is left of the 16 asked for. Reordering the
    // cases changes this count.
    EXPECT_EQ(musicRead(buffer, 16, file), 1) << "a short read at the end";
    EXPECT_EQ(musicRead(buffer, 0, file), 0);
    EXPECT_EQ(musicRead(buffer, -4, file), 0);
    musicClose(file);
    EXPECT_EQ(musicOpen((path.string() + ".missing").c_str()), nullptr);
    EXPECT_EQ(musicOpen(nullptr), nullptr);
    EXPECT_EQ(musicRead(buffer, 4, nullptr), 0);
    EXPECT_EQ(musicSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(musicTell(nullptr), -1);
    musicClose(nullptr);
    std::filesystem::remove(path);
}

TEST_F(MusicKitTest, NullSongIsAcceptedEverywhere) {
    std::int32_t flags[kMaxNoteChannels] = {7};
    EXPECT_EQ(musickit::queryNoteFlags(nullptr, flags), 0);
    // The 7 shows that a query without a song leaves the caller's array untouched, rather than
    // filling it with zeros.
    EXPECT_EQ(flags[0], 7);
    EXPECT_FALSE(musickit::playSong(nullptr));
    EXPECT_EQ(musickit::channelCount(nullptr), 0);
    musickit::freeSong(nullptr);
}

TEST_F(MusicKitTest, QueryWritesOneEntryPerChannelOnly) {
    MusicSong* song = musickit::loadSong(kSongFiles[0].path, 0);
    ASSERT_NE(song, nullptr);
    const int channels = musickit::channelCount(song);
    // Ensures that at least one entry within the usual array size lies past the song's channels,
    // so the check for stray writes covers it.
    ASSERT_LT(channels, kMaxNoteChannels);
    std::int32_t flags[kMaxNoteChannels + 1];
    // -5 is no flag value, so any entry the query writes can be told from one it skips. With 8
    // channels, entries 0 to 7 must become 0 and the rest, including the extra one at the end,
    // must keep -5.
    std::fill(std::begin(flags), std::end(flags), -5);
    EXPECT_NE(musickit::queryNoteFlags(song, flags), 0);
    for (int channel = 0; channel < channels; ++channel)
        EXPECT_EQ(flags[channel], 0) << "nothing is heard before the song plays";
    for (int channel = channels; channel <= kMaxNoteChannels; ++channel)
        EXPECT_EQ(flags[channel], -5);
    musickit::freeSong(song);
}

TEST_F(MusicKitTest, PlaysOnTheDeviceThreadAndFreesWhilePlaying) {
    ASSERT_TRUE(musickit::initOutput(kMusicRate, 0));
    MusicSong* song = musickit::loadSong(kSongFiles[0].path, 0);
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(musickit::playSong(song));
    EXPECT_FALSE(musickit::playSong(song)) << "already playing";
    {
        OfflineMixer mixer(*song, kMusicRate);
        EXPECT_FALSE(mixer.ready()) << "a playing song cannot be mixed offline too";
    }
    std::int32_t flags[kMaxNoteChannels];
    // Polls for 300 ms with 5 ms pauses, at most about 60 queries, while the device thread mixes
    // the same song. Flags vary with timing, so only their range is checked.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_NE(musickit::queryNoteFlags(song, flags), 0);
        for (int channel = 0; channel < musickit::channelCount(song); ++channel)
            EXPECT_TRUE(flags[channel] == 0 || flags[channel] == 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    musickit::freeSong(song); // the mixing thread lets go of it first
    // The output is still open here. The pause lets the device thread run on after the free, so
    // that a late use of the song has time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

TEST_F(MusicKitTest, PlayingNeedsAnOutput) {
    MusicSong* song = musickit::loadSong(kSongFiles[0].path, 0);
    ASSERT_NE(song, nullptr);
    // No output was opened in this test, and TearDown() closes the one an earlier test may have
    // left, so playing must be refused.
    EXPECT_FALSE(musickit::playSong(song));
    musickit::freeSong(song);
}

TEST_F(MusicKitTest, TheDiskDriverRecordsTheSongAudibly) {
    const auto file = std::filesystem::temp_directory_path() / "brolvane-music-disk.raw";
    // A recording left by an earlier run would otherwise pass the size and loudness checks.
    std::filesystem::remove(file);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    const bool opened = musickit::initOutput(kMusicRate, 0);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Asserted only after the driver variable is back on dummy, because a failed assertion leaves
    // the test at once and later tests would inherit the disk driver.
    ASSERT_TRUE(opened);
    MusicSong* song = musickit::loadSong(kSongFiles[1].path, 0);
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(musickit::playSong(song));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // Closing the output ends the recording, so the file is complete before it is read back below.
    musickit::closeOutput();
    musickit::freeSong(song);

    const auto bytes = readWholeFile(file.string());
    ASSERT_GT(bytes.size(), 44100u); // more than a quarter second of stereo 16-bit
    const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data());
    double energy = 0.0;
    for (std::size_t i = 0; i < bytes.size() / 2; ++i)
        energy += std::abs(static_cast<double>(samples[i]));
    // The sum of absolute samples over both channels is divided by the sample count. A mean of 100
    // is about 0.3 % of the 16-bit full scale, low enough for quiet music but above silence.
    EXPECT_GT(energy / (bytes.size() / 2), 100.0) << "the recording is silent";
    std::filesystem::remove(file);
}

} // namespace
