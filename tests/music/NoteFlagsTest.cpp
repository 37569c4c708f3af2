// The note flags of every mixed block, checked against libopenmpt's own
// reading of the same real songs: the pattern data of the row heard, and
// when each row begins to be heard.
#include "music/MusicFiles.h"
#include "music/MusicKit.h"
#include "tests/music/SongFiles.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <map>
#include <memory>
#include <utility>

namespace {

struct OpenmptDeleter {
    void operator()(openmpt_module* module) const { openmpt_module_destroy(module); }
};
using OpenmptModule = std::unique_ptr<openmpt_module, OpenmptDeleter>;

OpenmptModule openWithOpenmpt(const std::vector<std::uint8_t>& bytes) {
    return OpenmptModule(openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

// OpenMPT's note values: 1..120 are notes; 253..255 fade, cut and key off.
bool startsNote(openmpt_module* module, int pattern, int row, int channel) {
    const std::uint8_t note = openmpt_module_get_pattern_row_channel_command(
        module, pattern, row, channel, OPENMPT_MODULE_COMMAND_NOTE);
    return note >= 1 && note <= 120;
}

// True when any of the four columns is non-zero, including note values such as key-off that
// startsNote() rejects. Callers use the difference between the two to find cells that must not
// raise a flag.
bool cellHoldsSomething(openmpt_module* module, int pattern, int row, int channel) {
    for (int command : {OPENMPT_MODULE_COMMAND_NOTE, OPENMPT_MODULE_COMMAND_INSTRUMENT,
                        OPENMPT_MODULE_COMMAND_VOLUMEEFFECT, OPENMPT_MODULE_COMMAND_EFFECT})
        if (openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, command))
            return true;
    return false;
}

using RowKey = std::pair<int, int>; // order, row

// When libopenmpt first plays each row of the first pass, in seconds.
std::map<RowKey, double> openmptRowStarts(openmpt_module* module) {
    // The position is looked at once per chunk, so its size limits how finely a row start is
    // timed. At 44.1 kHz, 32 frames are about 0.7 ms, well under the 5 ms the test allows.
    constexpr std::size_t kChunk = 32;
    std::vector<std::int16_t> buffer(kChunk * 2);
    std::map<RowKey, double> starts;
    std::size_t rendered = 0;
    for (;;) {
        const RowKey key{openmpt_module_get_current_order(module),
                         openmpt_module_get_current_row(module)};
        // The position is read before rendering, so the time is that of the first frame of the
        // coming chunk. emplace() keeps the first time for a key, so later chunks of the same row,
        // or a return to it, change nothing.
        starts.emplace(key, static_cast<double>(rendered) / kMusicRate);
        const std::size_t got =
            openmpt_module_read_interleaved_stereo(module, kMusicRate, kChunk, buffer.data());
        if (got == 0)
            break;
        rendered += got;
    }
    return starts;
}

class NoteFlagsTest : public ::testing::TestWithParam<SongFile> {
protected:
    void SetUp() override { useMusicFiles(); }
};

TEST_P(NoteFlagsTest, EveryBlockFlagsTheNotesOfItsRowAsLibopenmptReadsThem) {
    const SongFile file = GetParam();
    const auto bytes = readWholeFile(file.path);
    ASSERT_FALSE(bytes.empty()) << "install " << file.package;
    OpenmptModule reference = openWithOpenmpt(bytes);
    ASSERT_TRUE(reference);
    MusicSong* song = musickit::loadSong(file.path, 0);
    ASSERT_NE(song, nullptr);
    const int channels = musickit::channelCount(song);
    // The loops below use one channel index for both libraries, so the counts must agree first.
    ASSERT_EQ(channels, openmpt_module_get_num_channels(reference.get()));

    std::map<RowKey, double> rowStarts;
    std::size_t blocks = 0;
    std::size_t flagged = 0;
    std::size_t cellsWithoutNote = 0; // key-off, instrument, volume or effect alone
    {
        // The mixer lives in its own scope so that it is gone before the song is freed at the end
        // of the test.
        OfflineMixer mixer(*song, kMusicRate);
        ASSERT_TRUE(mixer.ready());
        std::vector<std::int16_t> samples;
        for (;;) {
            const MixedBlock block = mixer.mixNext(samples);
            if (block.songEnded || block.frames == 0)
                break;
            ++blocks;
            const SongPosition& at = block.position;
            // Confirms that both sides number orders alike before the pattern data is compared. A
            // mismatch here would make each flag comparison below meaningless.
            ASSERT_EQ(at.pattern, openmpt_module_get_order_pattern(reference.get(), at.order));
            // Several blocks can belong to one row. Only the first is kept, which is the row's
            // start.
            rowStarts.emplace(RowKey{at.order, at.row}, at.seconds);
            for (int channel = 0; channel < channels; ++channel) {
                const bool expected = startsNote(reference.get(), at.pattern, at.row, channel);
                ASSERT_EQ(block.noteFlags[channel], expected ? 1 : 0)
                    << "order " << at.order << " pattern " << at.pattern << " row " << at.row
                    << " channel " << channel;
                flagged += expected;
                // Counts cells that hold data but start no note. Without such cells, a kit that
                // flagged any non-empty cell would pass unnoticed.
                if (!expected && cellHoldsSomething(reference.get(), at.pattern, at.row, channel))
                    ++cellsWithoutNote;
            }
            for (int channel = channels; channel < kMaxNoteChannels; ++channel)
                ASSERT_EQ(block.noteFlags[channel], 0);
            // The query answers from the block mixed last, as if heard now.
            std::int32_t heard[kMaxNoteChannels] = {};
            musickit::queryNoteFlags(song, heard);
            ASSERT_TRUE(std::equal(heard, heard + channels, block.noteFlags.begin()));
        }
    }
    EXPECT_GT(blocks, 1000u);
    EXPECT_GT(flagged, 100u);
    EXPECT_GT(cellsWithoutNote, 0u) << "the song should show cells that start no note";

    // Each row begins to be heard when libopenmpt plays it too.
    const auto referenceStarts = openmptRowStarts(reference.get());
    std::size_t compared = 0;
    double worst = 0.0;
    for (const auto& [key, seconds] : rowStarts) {
        const auto found = referenceStarts.find(key);
        // A row libopenmpt was not seen playing has no time to compare. The check on compared
        // limits how many may be skipped.
        if (found == referenceStarts.end())
            continue;
        worst = std::max(worst, std::abs(found->second - seconds));
        ++compared;
    }
    // With 1000 rows, more than 900 must be matched. Otherwise worst could stay near 0 simply
    // because little was compared.
    EXPECT_GT(compared, rowStarts.size() * 9 / 10);
    EXPECT_LT(worst, 0.005) << "rows heard at other times than libopenmpt plays them";
    musickit::freeSong(song);
}

INSTANTIATE_TEST_SUITE_P(RealSongs, NoteFlagsTest, ::testing::ValuesIn(kSongFiles),
                         [](const auto& info) {
                             std::string name = info.param.package;
                             // GoogleTest accepts only letters, digits and underscores in
                             // parameter names, so a package called a-b becomes ab.
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
