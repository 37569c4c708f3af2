// The song as the demo plays it: loads in two independent players, keeps the
// cue contract with the scene timeline, and sounds like an arrangement
// (rendered through the music kit's offline mixer).
#include "content/DemoTimeline.h"
#include "tests/song/Players.h"
#include "tests/support/ShellCommand.h"
#include "tools/gen-song/HellUponUs.h"
#include "tools/lib/songcues/CueListing.h"
#include "tools/lib/songcues/SongAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The channels that make up the cue contract. The listing, the comparison of the players and the
// audibility test all go by this list, so a channel left out here would drop out of those checks
// unnoticed.
const std::vector<int> cueChannels = {kFlashChannel, kCutChannel, kFadeChannel};
const fs::path builtSong = fs::path(BROLVANE_BINARY_DIR) / "bin" / "hell_upon_us.xm";
const fs::path contractFile = fs::path(BROLVANE_SOURCE_DIR) / "tests/song/hell_upon_us.cues";

// The song is composed once, on first use, and every caller gets a reference to the same vector.
// That also makes it valid to take a begin and an end iterator from two separate calls.
const std::vector<std::uint8_t>& songBytes() {
    static const auto bytes = writeXm(composeHellUponUs());
    return bytes;
}

// A file that can't be opened gives an empty vector, as the iterators are equal from the start.
// Callers see this as a difference in size or content, not as an exception.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The process id in the name keeps test processes that run side by side from writing over each
// other's files. The caller removes the file.
fs::path writeTemp(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path path = fs::temp_directory_path() / (std::to_string(getpid()) + "-" + name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// One pass through the generated song, rendered by the music kit.
const SongPass& songPass() {
    // Rendering the whole song is slow, so one pass serves all the tests in this process. If it
    // throws, the static stays uninitialised and the next call tries again.
    static const SongPass pass = [] {
        const fs::path path = writeTemp("hell_upon_us.xm", songBytes());
        std::string error;
        auto rendered = renderSongPass(path.string(), true, error);
        // The file goes before the result is looked at, so it is removed when rendering reports an
        // error as well.
        fs::remove(path);
        if (!rendered)
            throw std::runtime_error(error);
        return *rendered;
    }();
    return pass;
}

// The range includes the scene's start but not its end, so a cue exactly on a boundary belongs to
// the later scene and is never counted twice.
std::vector<double> cueTimes(int channel, const TimelineScene& s) {
    std::vector<double> times;
    for (const CueNote& n : songPass().notes)
        if (n.channel == channel && n.seconds >= s.start && n.seconds < s.end)
            times.push_back(n.seconds);
    return times;
}

TEST(Song, WriterOutputIsByteIdenticalOnEveryRun) {
    // songBytes() holds an earlier composition, so this compares two separate runs within one
    // process. The built file below adds a run in another process.
    EXPECT_EQ(writeXm(composeHellUponUs()), songBytes());
    ASSERT_TRUE(fs::exists(builtSong)) << "the build writes " << builtSong;
    EXPECT_EQ(readFile(builtSong), songBytes()) << "gen-song wrote another song";
}

TEST(Song, LibxmpLoadsEightChannelsForAtLeast124Seconds) {
    const XmpModule xmp(songBytes());
    ASSERT_TRUE(xmp.loaded());
    EXPECT_EQ(xmp.module().chn, kSongChannels);
    // Speed 6 at tempo 120 makes a row last 6 x 2.5 / 120 = 0.125 s, so a change to either number
    // would shift the cues against the scenes.
    EXPECT_EQ(xmp.module().spd, 6);
    EXPECT_EQ(xmp.module().bpm, 120);
    ASSERT_EQ(xmp_start_player(xmp.context(), 44100, 0), 0);
    xmp_frame_info info{};
    xmp_get_frame_info(xmp.context(), &info);
    // libxmp gives the time in milliseconds.
    EXPECT_GE(info.total_time, 124000);
    xmp_end_player(xmp.context());
}

TEST(Song, LibopenmptLoadsEightChannelsForAtLeast124Seconds) {
    const OpenmptModule mpt(songBytes());
    ASSERT_NE(mpt.get(), nullptr);
    // The message is evaluated only when the check fails, and then the log has an entry, so
    // front() is never called on an empty log.
    EXPECT_TRUE(mpt.log().empty()) << mpt.log().front();
    EXPECT_EQ(mpt.metadata("warnings"), "");
    EXPECT_EQ(mpt.metadata("type_long"), "FastTracker 2 v1.04");
    EXPECT_EQ(openmpt_module_get_num_channels(mpt.get()), kSongChannels);
    EXPECT_GE(openmpt_module_get_duration_seconds(mpt.get()), kDemoSeconds);
    // Row 0 of the order that starts the first room (order 5) lies on the room's start.
    EXPECT_DOUBLE_EQ(openmpt_module_set_position_order_row(mpt.get(), 5, 0),
                     timelineScene(TimelineEntry::Chair).start);
}

TEST(Song, BothPlayersHearTheSameCueNotesAtTheSameRows) {
    const XmpModule xmp(songBytes());
    const OpenmptModule mpt(songBytes());
    ASSERT_TRUE(xmp.loaded());
    ASSERT_NE(mpt.get(), nullptr);
    const auto fromXmp = xmpNotes(xmp, cueChannels);
    const auto fromMpt = openmptNotes(mpt, cueChannels);
    // Equal sizes are asserted before the loop because it indexes both lists with one counter.
    ASSERT_EQ(fromXmp.size(), fromMpt.size());
    ASSERT_FALSE(fromMpt.empty());
    for (std::size_t i = 0; i < fromXmp.size(); ++i) {
        EXPECT_EQ(fromXmp[i].order, fromMpt[i].order) << i;
        EXPECT_EQ(fromXmp[i].row, fromMpt[i].row) << i;
        EXPECT_EQ(fromXmp[i].channel, fromMpt[i].channel) << i;
        // Each player counts notes from its own C-0.
        EXPECT_EQ(fromXmp[i].note - fromXmp[0].note, fromMpt[i].note - fromMpt[0].note) << i;
    }
    // The music kit hears the same rows.
    std::vector<PlayedNote> fromKit;
    // The channels are written out here once more and must agree with cueChannels, or the sizes
    // below will differ. The pitch is filled with 0 because only orders and rows are compared.
    for (const CueNote& n : songPass().notes)
        if (n.channel == kFlashChannel || n.channel == kCutChannel || n.channel == kFadeChannel)
            fromKit.push_back({n.order, n.row, n.channel, 0});
    ASSERT_EQ(fromKit.size(), fromMpt.size());
    for (std::size_t i = 0; i < fromKit.size(); ++i)
        EXPECT_EQ(std::tie(fromKit[i].order, fromKit[i].row),
                  std::tie(fromMpt[i].order, fromMpt[i].row));
}

// A changed arrangement changes this listing on purpose: copy the .actual
// file over the contract after checking the scene rules below.
TEST(Song, CueListingIsTheContract) {
    const std::string listing = formatCueListing(songPass(), cueChannels);
    std::ifstream in(contractFile);
    std::stringstream expected;
    // A contract file that can't be opened reads as empty text, so it ends in the failure below,
    // with the song's listing written out.
    expected << in.rdbuf();
    if (listing != expected.str()) {
        const fs::path actual = fs::path(BROLVANE_BINARY_DIR) / "hell_upon_us.cues.actual";
        std::ofstream(actual) << listing;
        FAIL() << "the cues differ from " << contractFile << "; the song's are in " << actual;
    }
}

TEST(Song, EveryExecutionSceneCutsAtLeastEveryTwoSecondsAndFlashesTwice) {
    for (const TimelineScene& s : kDemoTimeline) {
        if (s.kind != SceneKind::Execution)
            continue;
        const auto cuts = cueTimes(kCutChannel, s);
        ASSERT_FALSE(cuts.empty()) << s.name << " at " << s.start;
        // Starting from the scene's start makes the wait for the first cut count like any gap
        // between two cuts, and the check after the loop does the same for the last one. Cuts at
        // 1.5 s and 3 s in a scene of 5 s would pass, with gaps of 1.5, 1.5 and 2.
        double previous = s.start;
        for (double t : cuts) {
            EXPECT_LE(t - previous, 2.0) << s.name << " at " << s.start << ": no cut before " << t;
            previous = t;
        }
        EXPECT_LE(s.end - previous, 2.0) << s.name << " at " << s.start << ": no cut at the end";
        EXPECT_GE(cueTimes(kFlashChannel, s).size(), 2u) << s.name << " at " << s.start;
    }
}

TEST(Song, EveryGearSceneTurnsTheGrainOnAndFadesItAgain) {
    for (const TimelineScene& s : kDemoTimeline) {
        if (s.kind != SceneKind::Gear)
            continue;
        const auto on = cueTimes(kCutChannel, s);
        const auto fades = cueTimes(kFadeChannel, s);
        ASSERT_FALSE(on.empty()) << "gear scene at " << s.start;
        // Every grain that comes on is faded before it comes on again.
        for (std::size_t i = 0; i < on.size(); ++i) {
            // The last grain has until the end of the scene. With grain on at 2 s and 6 s, a fade
            // at 4 s serves the first, and the second needs one of its own after 6 s. A fade at
            // the same moment as the grain doesn't count, as both comparisons are strict.
            const double next = i + 1 < on.size() ? on[i + 1] : s.end;
            const bool faded = std::any_of(fades.begin(), fades.end(),
                                           [&](double f) { return f > on[i] && f < next; });
            EXPECT_TRUE(faded) << "grain on at " << on[i] << " is never faded";
        }
    }
}

// Cues right after a boundary would reach the scene before: the kit's clock
// runs slightly ahead of the demo's.
TEST(Song, CueChannelsAreQuietWhereNoSceneReadsThem) {
    for (const TimelineScene& s : kDemoTimeline) {
        const bool rooms = s.kind == SceneKind::Execution, gear = s.kind == SceneKind::Gear;
        // Comparing emptiness with the kind of scene works both ways: a channel must be silent
        // where nothing reads it, and must have at least one cue where something does. The cut
        // channel is read by two kinds, so it is silent only outside both.
        EXPECT_EQ(cueTimes(kFlashChannel, s).empty(), !rooms) << s.name << " at " << s.start;
        EXPECT_EQ(cueTimes(kCutChannel, s).empty(), !rooms && !gear) << s.name << " at " << s.start;
        EXPECT_EQ(cueTimes(kFadeChannel, s).empty(), !gear) << s.name << " at " << s.start;
    }
}

// Every cue note is a hit one can hear: with the other channels muted, the
// row of each cue note is well above silence.
TEST(Song, EveryCueNoteIsAudibleOnItsOwn) {
    const XmpModule xmp(songBytes());
    ASSERT_TRUE(xmp.loaded());
    for (int channel : cueChannels) {
        // The player starts afresh for each channel, so every round hears the song from its
        // beginning with just that channel unmuted.
        ASSERT_EQ(xmp_start_player(xmp.context(), 44100, 0), 0);
        for (int c = 0; c < kSongChannels; ++c)
            xmp_channel_mute(xmp.context(), c, c == channel ? 0 : 1);
        std::map<std::pair<int, int>, std::pair<double, long>> energy; // (order,row) -> sum, count
        xmp_frame_info info{};
        while (xmp_play_frame(xmp.context()) == 0) {
            xmp_get_frame_info(xmp.context(), &info);
            // libxmp goes on playing from the loop point for ever, so the first repeat has to end
            // the loop. It would also add its samples to rows already measured.
            if (info.loop_count > 0)
                break;
            // A row is made up of several frames, and they all add to the same entry, so the level
            // is that of the whole row.
            auto& e = energy[{info.pos, info.row}];
            const auto* samples = static_cast<const std::int16_t*>(info.buffer);
            // The buffer size is in bytes, and half of it is the number of 16-bit samples with
            // both stereo sides counted.
            for (int i = 0; i < info.buffer_size / 2; ++i)
                e.first += (samples[i] / 32768.0) * (samples[i] / 32768.0);
            e.second += info.buffer_size / 2;
        }
        xmp_end_player(xmp.context());
        for (const PlayedNote& n : xmpNotes(xmp, {channel})) {
            const auto& e = energy[{n.order, n.row}];
            // This is the mean square in decibels, so the limit of -40 stands for an RMS of 0.01
            // of full scale. The tiny term keeps the logarithm finite: a row without samples comes
            // out at -300 dB and fails.
            const double db = 10.0 * std::log10(e.first / std::max(1L, e.second) + 1e-30);
            EXPECT_GT(db, -40.0) << "channel " << channel << " order " << n.order << " row "
                                 << n.row;
        }
    }
}

TEST(Song, RenderedSongIsNeitherClippedNorSilent) {
    const SongPass& pass = songPass();
    EXPECT_GE(pass.seconds, kDemoSeconds);
    EXPECT_LT(peakSample(pass), 32767);
    // Windows of 2 s start every 0.5 s and overlap: 1 to 3, 1.5 to 3.5 and so on. The first second
    // isn't measured, and a window that would run past the end is left out.
    for (double t = 1.0; t + 2.0 <= pass.seconds; t += 0.5)
        EXPECT_GT(rmsDb(pass, t, t + 2.0), -45.0) << "silent from " << t << " s";
}

TEST(Song, RendersToAPlayableWav) {
    const SongPass& pass = songPass();
    const fs::path path = fs::temp_directory_path() / (std::to_string(getpid()) + "-song.wav");
    ASSERT_TRUE(writeWav(path.string(), pass));
    const auto wav = readFile(path);
    fs::remove(path);
    // Puts four bytes together with the lowest first, as WAV stores its numbers. The 16-bit fields
    // are read through it as well, and the mask drops the two bytes of the field behind them.
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(wav[at] | wav[at + 1] << 8 | wav[at + 2] << 16 |
                                          wav[at + 3] << 24);
    };
    // This stops the test on a file that is too short, before the header fields are read by index.
    // The header takes 44 bytes and each sample 2.
    ASSERT_EQ(wav.size(), 44 + pass.stereo.size() * 2);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(u32(22) & 0xFFFF, 2u); // channels
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(34) & 0xFFFF, 16u); // bits
    EXPECT_EQ(u32(40), pass.stereo.size() * 2);
    EXPECT_EQ(0, std::memcmp(wav.data() + 44, pass.stereo.data(), pass.stereo.size() * 2));
}

TEST(Song, LoudnessFollowsTheArrangement) {
    const SongPass& pass = songPass();
    const TimelineScene& intro = timelineScene(TimelineEntry::Intro);
    const TimelineScene& greetings = timelineScene(TimelineEntry::Greetings);
    // Levels in decibels lie below 0 here, so starting quietestRoom at 0 lets the first room
    // replace it.
    double quietestRoom = 0, firstSet = 0, secondSet = 0;
    for (const TimelineScene& s : kDemoTimeline)
        if (s.kind == SceneKind::Execution) {
            const double db = rmsDb(pass, s.start, s.end);
            // Each set adds a third of every room's level, which gives its average as long as
            // there are three rooms before the greetings and three after. Adding a room to the
            // timeline means changing this divisor.
            quietestRoom = std::min(quietestRoom, db);
            (s.start < greetings.start ? firstSet : secondSet) += db / 3.0;
        }
    // 3 dB is about half the power, so the intro and the greetings must be clearly quieter than
    // even the quietest room.
    EXPECT_LT(rmsDb(pass, intro.start, intro.end), quietestRoom - 3.0);
    EXPECT_LT(rmsDb(pass, greetings.start, greetings.end), quietestRoom - 3.0);
    EXPECT_GT(secondSet, firstSet) << "the second set of rooms is the harder one";
}

// The arguments reach the shell as they stand, so one string can hold several words, and paths in
// it need their own quoting. Error output is merged in, which lets the tests find messages
// whichever stream the tool prints them to.
ShellResult run(const std::string& arguments) {
    return runShell(shellQuoted((fs::path(BROLVANE_BINARY_DIR) / "bin" / "demo-cues").string()) +
                    " " + arguments + " 2>&1");
}

TEST(DemoCues, PrintsTheSceneTableOfTheBuiltSong) {
    const ShellResult r = run(shellQuoted(builtSong.string()) + " --scenes");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("8 channels"), std::string::npos) << r.output;
    // The expected text comes from the same formatters applied to the song rendered in this
    // process, so the tool and the test must agree on every time and cue.
    EXPECT_NE(r.output.find(formatSceneTable(songPass())), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(formatCueListing(songPass(), cueChannels)), std::string::npos);
}

TEST(DemoCues, SaysSoAndFailsOnAFileThatIsNotAnXmModule) {
    const std::string text = "just some text, long enough to look like a file\n";
    const fs::path notXm = writeTemp("not-a-song.xm", {text.begin(), text.end()});
    // The first 400 bytes keep the XM identification, so this file gets past the check that stops
    // the text file and fails at loading, with another message.
    const fs::path truncated =
        writeTemp("truncated.xm", {songBytes().begin(), songBytes().begin() + 400});
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {notXm.string(), "not an XM module"},
        {truncated.string(), "cannot load"},
        {(fs::temp_directory_path() / "no-such-song.xm").string(), "cannot open"},
        {shellQuoted(builtSong.string()) + " --channels 3,x", "--channels"},
        {"", "usage"},
    };
    for (const auto& c : cases) {
        const ShellResult r = run(c.arguments);
        EXPECT_NE(r.status, 0) << c.arguments;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.arguments << ": " << r.output;
    }
    fs::remove(notXm);
    fs::remove(truncated);
}

TEST(DemoCues, NamesWhatIsWrongWithTheCommandLineAndExitsWithTwo) {
    const std::string song = shellQuoted(builtSong.string());
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--bogus " + song, "demo-cues: unknown option \"--bogus\""},
        {song + " --wav", "demo-cues: --wav needs a value"},
        {song + " " + song, "demo-cues: one song only"},
    };
    for (const auto& c : cases) {
        const ShellResult r = run(c.arguments);
        EXPECT_EQ(r.status, 2) << c.arguments;
        // Searching backwards from position 0 can match only at the very start, so the message has
        // to be the first thing printed.
        EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << c.arguments << ": " << r.output;
    }
}

} // namespace
