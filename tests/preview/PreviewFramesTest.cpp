// The preview's frames on the build's own data, byte for byte against
// demo-capture's frames of the same moments at the same rate and size,
// however the playhead got there.
#include "content/DemoTimeline.h"
#include "tests/capture/CaptureRun.h"
#include "tools/demo-preview/PreviewSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// At 25 frames a second a frame lasts exactly 40 ms, so a frame number divided by kFps has at most
// two decimals and the three that secondsOf prints lose nothing: frame 1187 becomes "47.480".
constexpr int kFps = 25;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

fs::path dataFolder() {
    return fs::path(BROLVANE_BINARY_DIR) / "bin";
}

// Paused, so that the playhead moves only when a test moves it; readBack is set because these
// tests read session.picture(). Rate and size must stay those that captureFrames hands to
// demo-capture.
PreviewSettings pausedAt25() {
    PreviewSettings settings;
    settings.dataDir = dataFolder();
    settings.fps = kFps;
    settings.width = kWidth;
    settings.height = kHeight;
    settings.paused = true;
    settings.hidden = true;
    settings.readBack = true;
    return settings;
}

// Must match the names demo-capture gives its PNGs: 1350 gives frame_001350.png. The cast is there
// because int64_t need not be long long, which %lld expects.
std::string frameFile(std::int64_t frame) {
    char name[64];
    std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(frame));
    return name;
}

// Seconds that demo-capture --at turns into exactly this frame.
std::string secondsOf(std::int64_t frame) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(frame) / kFps);
    return text;
}

// demo-capture's PNGs of the frames, by frame number.
void captureFrames(const std::vector<std::int64_t>& frames, const fs::path& out) {
    std::string at;
    for (std::int64_t frame : frames) {
        if (!at.empty())
            at += ',';
        at += secondsOf(frame);
    }
    const CommandResult run =
        runDemoCapture({"--fps", std::to_string(kFps), "--size",
                        std::to_string(kWidth) + "x" + std::to_string(kHeight), "--at", at, "--out",
                        out.string(), "--no-video"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
}

// The number of pixels that differ between the preview's picture (B, G, R, A,
// bottom row first) and the PNG (R, G, B, top row first); -1 when unreadable.
long differingPixels(const PreviewSession& session, const fs::path& png) {
    const Image image = loadImage(png);
    // The loops below run over the constants, so a picture of another size has to be turned away
    // first. The callers expect 0, so -1 fails them.
    if (image.width != kWidth || image.height != kHeight)
        return -1;
    const auto picture = session.picture();
    long differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The vertical flip: y = 0, the PNG's top row, reads the preview's row 239, which
            // begins at byte 239 * 320 * 4 = 305920.
            const std::uint8_t* shown =
                &picture[(static_cast<std::size_t>(kHeight - 1 - y) * kWidth + x) * 4];
            const std::uint8_t* captured = image.at(x, y);
            if (shown[2] != captured[0] || shown[1] != captured[1] || shown[0] != captured[2])
                ++differing;
        }
    return differing;
}

struct Move {
    std::string name;
    std::function<void(PreviewSession&)> apply;
};

} // namespace

// The first pass applies the moves and keeps the frame each one reached and a copy of its picture;
// the second seeks back to those frames and compares. Steps and nextScene are relative, so where
// they land depends on the shuffled order, and the frame is recorded, not predicted.
TEST(PreviewFrames, TwentyMomentsReachedInAnyOrderAreTheCapturesFrames) {
    PreviewSession session(pausedAt25());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;

    // Seeks across every scene, scene jumps and frame steps, in shuffled order.
    std::vector<Move> moves;
    for (double seconds :
         {0.5, 7.3, 15.0, 33.3, 47.48, 55.0, 70.2, 85.0, 95.5, 104.0, 118.7, 123.9})
        moves.push_back({"seek " + std::to_string(seconds), [seconds](PreviewSession& s) {
                             s.seekMs(static_cast<std::int64_t>(seconds * 1000));
                         }});
    for (std::size_t scene : {2u, 5u, 7u, 9u})
        moves.push_back({"scene " + std::to_string(scene + 1),
                         [scene](PreviewSession& s) { s.jumpToScene(scene); }});
    moves.push_back({"frame forward", [](PreviewSession& s) { s.stepFrames(1); }});
    moves.push_back({"frame forward", [](PreviewSession& s) { s.stepFrames(1); }});
    moves.push_back({"frame back", [](PreviewSession& s) { s.stepFrames(-1); }});
    moves.push_back({"next scene", [](PreviewSession& s) { s.nextScene(1); }});
    // A fixed seed gives the same order on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 shuffle(20270103);
    std::shuffle(moves.begin(), moves.end(), shuffle);
    ASSERT_EQ(moves.size(), 20u);

    std::vector<std::int64_t> reached;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (const Move& move : moves) {
        move.apply(session);
        reached.push_back(session.shownFrame());
        pictures.emplace_back(session.picture().begin(), session.picture().end());
    }
    const ScratchFolder out("preview-moments");
    // Several moves may reach one frame, and std::unique drops only neighbours, so a copy is
    // sorted first. reached itself keeps the order of the moves, because index pairs it with moves
    // and pictures below.
    std::vector<std::int64_t> unique = reached;
    std::sort(unique.begin(), unique.end());
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    captureFrames(unique, out.path());
    // Each moment drawn again from where the previous one left the playhead.
    for (std::size_t index = 0; index < moves.size(); ++index) {
        session.seekFrame(reached[index]);
        EXPECT_EQ(differingPixels(session, out.path() / frameFile(reached[index])), 0)
            << moves[index].name << " reached frame " << reached[index];
        // Together with the check above, this also ties the picture the move itself left to the
        // capture.
        EXPECT_TRUE(
            std::equal(pictures[index].begin(), pictures[index].end(), session.picture().begin()))
            << moves[index].name << ": drawn again, frame " << reached[index] << " changed";
    }
}

// The loop from 54000 to 56000 ms covers frames 1350 to 1399, with 1400 as the excluded end.
// demo-capture is asked for these 50 frames without a loop, and all three rounds must match that
// one set, so anything carried over a wrap shows as a differing pixel.
TEST(PreviewFrames, ALoopPlayedThreeTimesRoundIsAStraightRunAtEveryWrap) {
    PreviewSettings settings = pausedAt25();
    settings.loopMs = std::make_pair(54000, 56000);
    PreviewSession session(settings);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const auto range = session.loopFrames();
    ASSERT_TRUE(range.has_value());
    ASSERT_TRUE(session.loopOn());
    ASSERT_EQ(range->first, 54 * kFps);
    ASSERT_EQ(range->second, 56 * kFps);

    std::vector<std::int64_t> frames;
    for (std::int64_t frame = range->first; frame < range->second; ++frame)
        frames.push_back(frame);
    const ScratchFolder out("preview-loop");
    captureFrames(frames, out.path());

    session.seekFrame(range->first);
    for (int round = 0; round < 3; ++round)
        for (std::int64_t frame = range->first; frame < range->second; ++frame) {
            // The frame number is checked before the pixels, which tells a wrong playhead from a
            // wrong picture. Both checks are fatal, since playTo goes on from the state just
            // checked.
            ASSERT_EQ(session.shownFrame(), frame) << "round " << round;
            ASSERT_EQ(differingPixels(session, out.path() / frameFile(frame)), 0)
                << "round " << round << ", frame " << frame;
            session.playTo(frame + 1); // the last one wraps to the loop's start
        }
    // No later round checks the third wrap, so it is checked here.
    EXPECT_EQ(session.shownFrame(), range->first);
}

// The picture each jumpToScene leaves is kept and later compared with a seekFrame to the same
// frame, so the two ways must agree with each other as well as with the capture.
TEST(PreviewFrames, EverySceneStartReachedByAJumpIsTheCapturesFrame) {
    PreviewSession session(pausedAt25());
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    // A seek replays from the scene before the one it lands in: every start,
    // from far before and far after.
    const std::vector<std::size_t> order = {9, 2, 6, 0, 4, 8, 1, 5, 3, 7};
    std::vector<std::int64_t> starts;
    std::vector<std::vector<std::uint8_t>> pictures;
    for (std::size_t scene : order) {
        session.jumpToScene(scene);
        starts.push_back(session.shownFrame());
        pictures.emplace_back(session.picture().begin(), session.picture().end());
    }
    std::vector<std::int64_t> sorted = starts;
    std::sort(sorted.begin(), sorted.end());
    const ScratchFolder out("preview-starts");
    captureFrames(sorted, out.path());
    for (std::size_t index = 0; index < order.size(); ++index) {
        session.seekFrame(starts[index]);
        EXPECT_EQ(differingPixels(session, out.path() / frameFile(starts[index])), 0)
            << "scene " << order[index] + 1 << " starts at frame " << starts[index];
        EXPECT_TRUE(
            std::equal(pictures[index].begin(), pictures[index].end(), session.picture().begin()))
            << "scene " << order[index] + 1 << ": drawn again, its start changed";
    }
}
