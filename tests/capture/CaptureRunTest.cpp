// demo-capture as a user runs it: the same range twice gives the same bytes,
// it works without ffmpeg, and with ffmpeg it makes a video with sound.
#include "tests/capture/CaptureRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr int kWavHeader = 44;
constexpr int kBytesPerSecond = 44100 * 4;

std::set<std::string> filesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool haveDisplay() {
    return std::getenv("DISPLAY") != nullptr;
}

// A range over the switch from the gear to the electric chair and its first cut.
const std::vector<std::string> kRange = {"--fps", "25", "--from", "31", "--to", "32.5"};

TEST(CaptureRun, SameRangeTwiceGivesTheSameBytesAndNeedsNoFfmpeg) {
    ASSERT_TRUE(haveDisplay()) << "needs an X display (scripts/display.sh)";
    const ScratchFolder first("first");
    const ScratchFolder second("second");
    const ScratchFolder noTools("no-tools");
    for (const ScratchFolder* out : {&first, &second}) {
        std::vector<std::string> args = kRange;
        args.insert(args.end(), {"--out", out->path().string()});
        // An empty PATH: no ffmpeg to be found.
        const CommandResult run = runDemoCapture(args, {"PATH=" + noTools.path().string()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("ffmpeg is not on the PATH"), std::string::npos) << run.err;
    }

    const std::set<std::string> names = filesIn(first.path());
    EXPECT_EQ(names, filesIn(second.path()));
    // Frames 775 (31.00 s) to 812 (32.48 s) and the sound of those 1.52 s; no video.
    EXPECT_EQ(names.size(), 38u + 1u);
    EXPECT_TRUE(names.count("frame_000775.png"));
    EXPECT_TRUE(names.count("frame_000812.png"));
    EXPECT_FALSE(names.count("brolvane.mp4"));
    ASSERT_TRUE(names.count("brolvane.wav"));
    EXPECT_EQ(fs::file_size(first.path() / "brolvane.wav"),
              static_cast<std::uintmax_t>(kWavHeader + kBytesPerSecond * 152 / 100));

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string bytes = readFile(first.path() / name);
        EXPECT_FALSE(bytes.empty());
        EXPECT_TRUE(bytes == readFile(second.path() / name)) << "differs between the runs";
    }
    // Not one picture over and over: the scene switches and the camera cuts.
    EXPECT_NE(readFile(first.path() / "frame_000775.png"),
              readFile(first.path() / "frame_000812.png"));
}

struct Stream {
    std::string type;
    std::string size; // "W x H" of a video stream
    double seconds = 0;
};

std::vector<Stream> probeStreams(const fs::path& video) {
    const CommandResult probe = runCommand({"ffprobe", "-v", "error", "-show_entries",
                                            "stream=codec_type,width,height,duration", "-of",
                                            "default=noprint_wrappers=1", video.string()});
    std::vector<Stream> streams;
    std::istringstream text(probe.out);
    std::string width;
    for (std::string line; std::getline(text, line);) {
        const auto equals = line.find('=');
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "codec_type")
            streams.push_back(Stream{value, "", 0.0});
        else if (streams.empty())
            continue;
        else if (key == "width")
            width = value;
        else if (key == "height")
            streams.back().size = width + " x " + value;
        else if (key == "duration")
            streams.back().seconds = std::atof(value.c_str());
    }
    return streams;
}

bool haveFfmpeg() {
    return runCommand({"ffmpeg", "-version"}).exitCode == 0 &&
           runCommand({"ffprobe", "-version"}).exitCode == 0;
}

// Mean difference of two frames' bytes; large when one is shifted, flipped or another frame.
double meanDifference(const Image& a, const Image& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.rgb.size(); ++i)
        sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
    return sum / static_cast<double>(a.rgb.size());
}

TEST(CaptureRun, VideoWithSoundWhenFfmpegIsThere) {
    ASSERT_TRUE(haveDisplay()) << "needs an X display (scripts/display.sh)";
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    const ScratchFolder out("video");
    const CommandResult run = runDemoCapture(
        {"--fps", "25", "--to", "2", "--size", "401x301", "--out", out.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const fs::path video = out.path() / "brolvane.mp4";
    ASSERT_TRUE(fs::exists(video)) << run.out << run.err;
    EXPECT_FALSE(fs::exists(out.path() / "frame_000000.png")) << "PNG frames only when asked";

    // A video stream, even-sided for H.264, and the sound, both the two seconds
    // of the 50 frames.
    const std::vector<Stream> streams = probeStreams(video);
    ASSERT_EQ(streams.size(), 2u) << run.err;
    EXPECT_EQ(streams[0].type, "video");
    EXPECT_EQ(streams[0].size, "402 x 302");
    EXPECT_NEAR(streams[0].seconds, 2.0, 0.01);
    EXPECT_EQ(streams[1].type, "audio");
    EXPECT_NEAR(streams[1].seconds, 2.0, 0.05);
}

TEST(CaptureRun, VideoFramesAreThePngFrames) {
    ASSERT_TRUE(haveDisplay()) << "needs an X display (scripts/display.sh)";
    if (!haveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    // Over the switch from the gear to the chair (frame 788): a frame out of
    // place shows as a large difference.
    const ScratchFolder out("video-and-png");
    const CommandResult run = runDemoCapture(
        {"--fps", "25", "--from", "31.2", "--to", "31.8", "--png", "--out", out.path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const CommandResult decode = runCommand(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-i", (out.path() / "brolvane.mp4").string(),
         "-start_number", "780", (out.path() / "decoded_%06d.png").string()});
    ASSERT_EQ(decode.exitCode, 0) << decode.err;
    for (std::int64_t frame = 780; frame < 795; ++frame) {
        SCOPED_TRACE(frame);
        char name[64];
        std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(frame));
        const Image png = loadImage(out.path() / ("frame_" + std::string(name)));
        const Image decoded = loadImage(out.path() / ("decoded_" + std::string(name)));
        ASSERT_FALSE(png.empty());
        ASSERT_EQ(decoded.width, png.width);
        ASSERT_EQ(decoded.height, png.height);
        // H.264 loses a little; a wrong, shifted or upside-down frame loses a lot.
        EXPECT_LT(meanDifference(png, decoded), 4.0);
    }
}

// With an empty data.rar every loading step shows its message and the demo plays on without
// its pictures: the capture says so and ends with 1, unless it is told to allow that.
TEST(CaptureRun, LoadingMessagesFailTheCaptureUnlessAllowed) {
    if (!haveDisplay())
        GTEST_SKIP() << "no display";
    const ScratchFolder data("empty-archive");
    fs::copy_file(fs::path(BROLVANE_BINARY_DIR) / "bin" / "hell_upon_us.xm",
                  data.path() / "hell_upon_us.xm");
    std::FILE* archive = std::fopen((data.path() / "data.rar").string().c_str(), "wb");
    ASSERT_NE(archive, nullptr);
    std::fclose(archive);
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{}, 1, "the capture is not the whole demo"},
        {{"--allow-missing"}, 0, "--allow-missing keeps the exit code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.empty() ? "not allowed" : c.extra.front());
        std::vector<std::string> args = {
            "--data", data.path().string(), "--out", (data.path() / "out").string(), "--at", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CommandResult run = runDemoCapture(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("loading message"), std::string::npos) << run.err;
        EXPECT_TRUE(fs::exists(data.path() / "out" / "frame_000030.png")) << run.out;
    }
}

TEST(CaptureRun, RefusesBadCommandLinesAndMissingData) {
    const ScratchFolder empty("empty");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--fps", "0"}, 2, "bad value for --fps"},
        {{"--size", "800"}, 2, "bad value for --size"},
        {{"--from", "5", "--to", "4"}, 2, "--to must lie after --from"},
        {{"--at", "1,x"}, 2, "bad value for --at"},
        {{"--frobnicate"}, 2, "unknown option"},
        {{"--data", empty.path().string(), "--out", (empty.path() / "out").string()},
         1,
         "no data.rar in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const CommandResult run = runDemoCapture(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

} // namespace
