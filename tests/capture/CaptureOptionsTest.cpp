// The frame clock and the frames a command line asks for.
#include "capture/CaptureOptions.h"

#include <gtest/gtest.h>

namespace {

// Frame times are worked out from the frame number, so rounding never adds up: at 30 fps frame 1
// falls at 33.3 ms and ticks at 33, yet frame 3720 ticks at exactly 124000. Ticks and samples
// round down, while frameAt rounds up.
TEST(FrameClock, FramesAtExactMilliseconds) {
    const FrameClock at30{30};
    EXPECT_EQ(at30.tick(0), 0u);
    EXPECT_EQ(at30.tick(1), 33u);
    EXPECT_EQ(at30.tick(2), 66u);
    EXPECT_EQ(at30.tick(3), 100u);
    EXPECT_EQ(at30.tick(3720), 124000u);
    // Counted from the frame number, not from the rounded tick: 44100 / 30 is 1470, whereas 33 ms
    // would give only 1455.
    EXPECT_EQ(at30.sample(1, 44100), 1470);
    const FrameClock at24{24};
    EXPECT_EQ(at24.sample(1, 44100), 1837); // 1837.5, rounded down
    EXPECT_EQ(at24.sample(2, 44100), 3675);
    // The first frame at or after a time, exact on the frame grid.
    EXPECT_EQ(at30.frameAt(100), 3);
    // 101 ms is 3.03 frames at 30 fps, so the next whole frame is 4.
    EXPECT_EQ(at30.frameAt(101), 4);
    EXPECT_EQ(at30.frameAt(0), 0);
    EXPECT_EQ(FrameClock{25}.frameAt(9500), 238); // 9.48 s and 9.52 s lie around it
}

// Drops the error text; a refused command line shows only as an empty optional.
std::optional<CaptureOptions> parse(const std::vector<std::string>& args) {
    std::string error;
    return parseCaptureOptions(args, error);
}

TEST(CaptureOptions, SelectsRangesAndSingleFrames) {
    struct Case {
        std::vector<std::string> args;
        std::int64_t first;
        // Empty when no --to bounds the range.
        std::optional<std::int64_t> last;
        std::vector<std::int64_t> single;
    };
    // The end time is excluded: at 30 fps, --to 11 is frame 330, so 329 is the last. With 25 fps,
    // 10.5 s is 262.5 frames, which rounds up to 263 and leaves 262. Times given to --at come out
    // sorted and without repeats.
    const std::vector<Case> cases = {
        {{}, 0, std::nullopt, {}},
        {{"--from", "10", "--to", "11"}, 300, 329, {}},
        {{"--fps", "60", "--to", "0.1"}, 0, 5, {}},
        {{"--fps", "25", "--from", "9.5", "--to", "10.5"}, 238, 262, {}},
        {{"--at", "0.1,5,0.1,2"}, 0, std::nullopt, {3, 60, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto options = parse(c.args);
        ASSERT_TRUE(options);
        const FrameSelection selection = selectFrames(*options);
        EXPECT_EQ(selection.single, c.single);
        if (!c.single.empty()) {
            EXPECT_EQ(selection.lastWanted(), c.single.back());
            EXPECT_TRUE(selection.wanted(c.single.front()));
            // Holds only while no case lists two neighbouring frames first.
            EXPECT_FALSE(selection.wanted(c.single.front() + 1));
            continue;
        }
        EXPECT_EQ(selection.first, c.first);
        EXPECT_EQ(selection.last, c.last);
        // For ranges from 0 this asks about frame -1, which must be refused too.
        EXPECT_FALSE(selection.wanted(c.first - 1));
        EXPECT_TRUE(selection.wanted(c.first));
        if (c.last) {
            EXPECT_TRUE(selection.wanted(*c.last));
            EXPECT_FALSE(selection.wanted(*c.last + 1));
        }
    }
}

TEST(CaptureOptions, ReadsSettingsAndRefusesNonsense) {
    const auto options =
        parse({"--out", "o", "--data", "d", "--fps", "50", "--size", "1280x720", "--no-video"});
    ASSERT_TRUE(options);
    EXPECT_EQ(options->outDir, "o");
    EXPECT_EQ(options->capture.dataDir, "d");
    EXPECT_EQ(options->capture.clock.fps, 50);
    EXPECT_EQ(options->capture.width, 1280);
    EXPECT_EQ(options->capture.height, 720);
    EXPECT_FALSE(options->video);
    // Turning the video off does not by itself set the PNG option.
    EXPECT_FALSE(options->png);
    EXPECT_TRUE(parse({"--png"})->png);

    // Each entry must fail on its own, be it a missing value, a zero or absent side, a number that
    // is not finite, an empty list item, or --at combined with a range.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"--fps"},
                                               {"--fps", "241"},
                                               {"--fps", "2.5"},
                                               {"--size", "0x600"},
                                               {"--size", "800x"},
                                               {"--from", "-1"},
                                               {"--from", "nan"},
                                               {"--to", "1e99"},
                                               {"--at", ""},
                                               {"--at", "1,,2"},
                                               {"--at", "1", "--from", "2"},
                                               {"--out", ""}}) {
        SCOPED_TRACE(::testing::PrintToString(bad));
        std::string error;
        // Called directly because the parse helper would discard the message checked next.
        EXPECT_FALSE(parseCaptureOptions(bad, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
