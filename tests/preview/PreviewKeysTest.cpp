// The preview's keys and mouse, through the window's message queue as the
// window layer hands them over, into the same session the program runs.
#include "content/DemoTimeline.h"
#include "tools/demo-preview/PreviewSession.h"
#include "window/WindowMessage.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

constexpr int kFps = 25;
// Windows virtual-key codes. Digits and letters need no constant, because their codes equal the
// ASCII characters, as in '5' and 'L'.
constexpr std::uint32_t kShift = 0x10, kSpace = 0x20, kPageDown = 0x22, kPageUp = 0x21, kEnd = 0x23,
                        kHome = 0x24, kLeft = 0x25, kRight = 0x27, kOpenBracket = 0xDB,
                        kCloseBracket = 0xDD, kEscape = 0x1B;

// Only queues the pair; nothing moves until session.run() takes the messages. Each batch in these
// tests ends with Escape, which makes run() return, and the session keeps its state for the next
// batch.
void press(std::uint32_t key) {
    postMessage({MessageKind::KeyDown, key, 0});
    postMessage({MessageKind::KeyUp, key, 0});
}

std::int64_t sceneStart(std::size_t scene) {
    // The first frame past the nominal start, as the timeline switches.
    const auto start = kDemoTimeline[scene].start;
    // The search starts at the truncated estimate and repeats the timeline's float arithmetic, so
    // that rounding falls the same way here. A frame exactly at the start still belongs to the
    // scene before. For a start of 10.01 s it goes from frame 250 (10.00 s) to 251 (10.04 s).
    std::int64_t frame = static_cast<std::int64_t>(start * kFps);
    while (static_cast<double>(static_cast<float>(static_cast<double>(frame * 1000 / kFps) *
                                                  static_cast<double>(0.001f))) <= start)
        ++frame;
    // With a start of 0 the strict comparison would give frame 1, yet the first scene begins at
    // frame 0.
    return scene == 0 ? 0 : frame;
}

} // namespace

TEST(PreviewKeys, EachKeyMovesThePlayheadAsListed) {
    PreviewSettings settings;
    settings.dataDir = fs::path(BROLVANE_BINARY_DIR) / "bin";
    settings.fps = kFps;
    settings.width = 160;
    settings.height = 120;
    settings.paused = true;
    settings.hidden = true;
    settings.silent = true;
    PreviewSession session(settings);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;

    struct Case {
        const char* name;
        std::vector<std::uint32_t> keys;
        std::int64_t frame;
    };
    // The cases build on each other in one session, so their order matters: Right expects one
    // second past the start of scene 3 because the two Page Downs before it left the playhead
    // there.
    const std::vector<Case> cases = {
        {"5: scene 5", {'5'}, sceneStart(4)},
        {"0: scene 10", {'0'}, sceneStart(9)},
        {"Home", {kHome}, 0},
        {"Page Down twice", {kPageDown, kPageDown}, sceneStart(2)},
        {"Right: a second on", {kRight}, sceneStart(2) + kFps},
        {"Page Up: this scene's start", {kPageUp}, sceneStart(2)},
        {"Page Up at a start: the scene before", {kPageUp}, sceneStart(1)},
        {"Left: a second back", {kLeft}, sceneStart(1) - kFps},
        {"End: the last frame", {kEnd}, session.frameCount() - 1},
    };
    for (const Case& c : cases) {
        for (std::uint32_t key : c.keys)
            press(key);
        press(kEscape);
        EXPECT_EQ(session.run(), 0) << c.name;
        EXPECT_EQ(session.shownFrame(), c.frame) << c.name;
        EXPECT_TRUE(session.paused()) << c.name;
    }

    // Shift with the arrows: one frame, and a playing preview pauses.
    press('3');
    press(kSpace);
    // Shift goes down and up in separate messages, so that it is held while the arrows arrive. It
    // must be up again before the next part, where Right has to mean a whole second.
    postMessage({MessageKind::KeyDown, kShift, 0});
    press(kRight);
    press(kRight);
    press(kLeft);
    postMessage({MessageKind::KeyUp, kShift, 0});
    press(kEscape);
    session.run();
    EXPECT_TRUE(session.paused());
    const std::int64_t stepped = session.shownFrame();
    // Two steps forward and one back make one frame net. Playback begun by Space may add frames
    // before the first step pauses it, so a range is checked and not one frame.
    EXPECT_GE(stepped, sceneStart(2) + 1);
    EXPECT_LT(stepped, sceneStart(2) + 2 * kFps) << "a frame step moved more than a frame";

    // [ and ] at the playhead, L on and off.
    press('4');
    press(kOpenBracket);
    press(kRight);
    press(kRight);
    press(kCloseBracket);
    press('L');
    press(kEscape);
    session.run();
    ASSERT_TRUE(session.loopFrames().has_value());
    // Two Rights without Shift are two seconds, so ] lies 50 frames after [.
    EXPECT_EQ(*session.loopFrames(), std::make_pair(sceneStart(3), sceneStart(3) + 2 * kFps));
    EXPECT_TRUE(session.loopOn());
    press('L');
    press(kEscape);
    session.run();
    EXPECT_FALSE(session.loopOn());
}

TEST(PreviewKeys, AClickOnTheTimelineSeeksThereAndADragScrubs) {
    PreviewSettings settings;
    settings.dataDir = fs::path(BROLVANE_BINARY_DIR) / "bin";
    settings.fps = kFps;
    settings.width = 400;
    settings.height = 300;
    settings.paused = true;
    settings.hidden = true;
    settings.silent = true;
    PreviewSession session(settings);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    const Box where = TimelineView::place({0, 0, 400, 300});
    const int y = static_cast<int>(where.top + where.height / 2);
    // The inverse of secondsAt, found by trying columns from the left until one is at or past the
    // wanted second. Columns are whole pixels, hence the tolerance of half a second in the checks.
    auto xAt = [&](double seconds) {
        for (int x = 0; x < 400; ++x)
            if (session.timeline().secondsAt(where, static_cast<float>(x)) >= seconds)
                return x;
        return 399;
    };
    // The button is still down when run() returns, so the moves posted next continue a drag in the
    // second run.
    postMessage({MessageKind::LButtonDown, 0, packSize(xAt(85.0), y)});
    press(kEscape);
    session.run();
    const double clicked = session.shownMs() / 1000.0;
    EXPECT_NEAR(clicked, 85.0, 0.5);
    postMessage({MessageKind::MouseMove, 0, packSize(xAt(20.0), y)});
    postMessage({MessageKind::MouseMove, 0, packSize(xAt(40.0), y)});
    postMessage({MessageKind::LButtonUp, 0, packSize(xAt(40.0), y)});
    press(kEscape);
    session.run();
    EXPECT_NEAR(session.shownMs() / 1000.0, 40.0, 0.5);
    EXPECT_TRUE(session.paused());
    // A click outside the timeline moves nothing.
    postMessage({MessageKind::LButtonDown, 0, packSize(200, 10)});
    postMessage({MessageKind::LButtonUp, 0, packSize(200, 10)});
    press(kEscape);
    session.run();
    EXPECT_NEAR(session.shownMs() / 1000.0, 40.0, 0.5);
}
