// The real main loop and window procedure under Xvfb, with a scripted clock
// and scripted messages.
#include "app/GLApplication.h"
#include "tests/app/ScriptedLoop.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr const char* kTitle = ".brolvane";

DisplaySettings windowedSettings(int width, int height) {
    DisplaySettings settings;
    settings.title = kTitle;
    settings.width = width;
    settings.height = height;
    settings.fullscreen = 0;
    settings.hidden = true;
    return settings;
}

// Records every frame: its step and the caption shown while it runs.
class RecordingApplication : public GLApplication {
public:
    // What one call of frame() saw, kept for checking after the loop has ended.
    struct Frame {
        float step;
        std::string caption;
    };
    void frame(float frameStep) override {
        frames.push_back({frameStep, caption()});
        // Frames go into the same log as the clock's "tick" and the messages' "event", so a test
        // can check the order of all three.
        if (loop)
            loop->log.push_back("frame");
        // The frame is already stored here, so the number passed counts from 1.
        if (onFrame)
            onFrame(static_cast<int>(frames.size()));
    }
    std::vector<Frame> frames;
    ScriptedLoop* loop = nullptr;
    std::function<void(int)> onFrame;
};

// The real loop in a hidden 320 x 240 window, its clock and messages scripted.
class GLApplicationRunTest : public ::testing::Test {
protected:
    // The application is given a pointer to the fixture's settings, so the window procedure's
    // changes to them can be read back by the tests.
    void SetUp() override {
        app.setSettings(&settings);
        ASSERT_TRUE(app.openWindow());
    }

    // The order of these members matters: the application is destroyed first, while its settings
    // and the scripted clock and messages still exist.
    ScriptedLoop loop;
    DisplaySettings settings = windowedSettings(320, 240);
    RecordingApplication app;
};

TEST_F(GLApplicationRunTest, FrameStepsCaptionsAnEventPassAndEscape) {
    settings.showTimes = true;
    app.loop = &loop;
    // The loop's start, then steps of 40 ms first and 75, 150, 0, 30 ms after.
    const std::uint32_t deltas[] = {75, 150, 0, 30};
    std::uint32_t tick = 100000;
    // The first tick is read at the loop's start and the second on pass 1. Passes 2 to 36 add one
    // each, so pass 2 steps by deltas[2] = 0 ms, pass 3 by 30, pass 4 by 75 and pass 5 by 150.
    loop.ticks = {tick, tick + 40};
    tick += 40;
    for (int pass = 2; pass <= 36; ++pass) {
        tick += deltas[pass % 4];
        loop.ticks.push_back(tick);
    }
    app.onFrame = [&](int frame) {
        // The caption of pass 10 is written before frame 10 runs, so it shows the 9 that frame 9
        // left here.
        app.getState()->demoTime = static_cast<float>(frame);
        app.getState()->sceneTime = 0.5f;
        // Pushed during frame 33, the key is taken on a pass of its own before frame 34. Escape,
        // pushed during frame 35, is seen by the clock-reading pass after it, the 36th.
        if (frame == 33)
            loop.push(MessageKind::KeyDown, 'A');
        if (frame == 35)
            loop.push(MessageKind::KeyDown, kVirtualKeyEscape);
    };

    EXPECT_EQ(app.run(), 0);

    // A start at tick 100000 is about 100 seconds: the loop keeps its start in seconds, not in
    // milliseconds.
    EXPECT_FLOAT_EQ(app.getState()->startTime, static_cast<float>(100000 * 0.0010000000474974513));
    ASSERT_EQ(app.frames.size(), 35u) << "Escape ends the loop without a frame";
    EXPECT_FLOAT_EQ(app.frames[0].step, 40 / 75.0f) << "measured from the start of the loop";
    for (int frame = 2; frame <= 35; ++frame)
        EXPECT_FLOAT_EQ(app.frames[frame - 1].step, deltas[frame % 4] / 75.0f) << frame;

    // The caption is rewritten on the 10th, 20th and 30th pass, before its frame.
    for (int frame = 1; frame <= 35; ++frame) {
        // Integer division gives the last pass that wrote the caption: frame 25 gives 20 and so
        // expects "[DEMO: 19.0s]", while frames 1 to 9 give 0 and expect the bare title.
        const int shownAt = frame / 10 * 10;
        const std::string expected =
            shownAt == 0 ? std::string(kTitle)
                         : std::string(kTitle) +
                               " [MOUSE X: 0] [MOUSE Y: 0] [DEMO: " + std::to_string(shownAt - 1) +
                               ".0s] [SCENE: 0.5s]";
        EXPECT_EQ(app.frames[frame - 1].caption, expected) << frame;
    }

    // A pass that takes an event reads no clock and makes no frame; the pass
    // that sees Escape reads the clock and makes none either.
    const std::vector<std::string> expectedTail = {"tick", "frame", "event", "tick", "frame",
                                                   "tick", "frame", "event", "tick"};
    ASSERT_GE(loop.log.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::string>(loop.log.end() - 9, loop.log.end()), expectedTail);
    EXPECT_EQ(app.getState()->keys['A'], 1);
    // One more than the 35 frames: the pass that ended on Escape was counted as well.
    EXPECT_EQ(app.getState()->frameCount, 36);
    EXPECT_FALSE(app.getState()->running);
}

// No ticks are scripted, so the clock stands at 0 throughout; the caption depends on the number of
// passes and not on time. Ten frames are just enough to see it written once.
TEST_F(GLApplicationRunTest, WithoutShowTimesTheCaptionHasTheMousePartOnly) {
    app.onFrame = [&](int frame) {
        if (frame == 10)
            loop.push(MessageKind::KeyDown, kVirtualKeyEscape);
    };
    EXPECT_EQ(app.run(), 0);
    ASSERT_EQ(app.frames.size(), 10u);
    EXPECT_EQ(app.frames[9].caption, ".brolvane [MOUSE X: 0] [MOUSE Y: 0]");
}

TEST_F(GLApplicationRunTest, ClosingReleasesTheWindowOnceAndTheLoopReturnsZero) {
    app.onFrame = [&](int frame) {
        if (frame == 3) {
            // What X sends when the window is closed: a close, then a quit, which
            // is a close message too.
            loop.push(MessageKind::Close);
            // The first close releases the window and posts a quit, which ends the loop while this
            // second close is still waiting. The test takes it out by hand below.
            loop.push(MessageKind::Close);
        }
    };
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.frames.size(), 3u);
    EXPECT_FALSE(app.hasContext());
    EXPECT_STREQ(app.caption(), "");
    // The second close finds the window released: default handling, no second quit.
    WindowMessage message;
    ASSERT_TRUE(takeMessage(message));
    EXPECT_EQ(message.kind, MessageKind::Close);
    // The procedure is called directly, as the loop has ended. A second release would post another
    // quit, which the next line would find.
    app.windowProcedure(message);
    EXPECT_FALSE(takeMessage(message));
}

// The key arrives as a system key, as it does while Alt is held. The pass after frame 2 closes the
// window, so there is no third frame.
TEST_F(GLApplicationRunTest, AltF4ClosesTheWindow) {
    app.onFrame = [&](int frame) {
        if (frame == 2)
            loop.push(MessageKind::SysKeyDown, kVirtualKeyF4);
    };
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.frames.size(), 2u);
    EXPECT_FALSE(app.hasContext());
    EXPECT_EQ(app.getState()->keys[kVirtualKeyF4], 0) << "keys with Alt stay out of the table";
}

// Sixteen values in OpenGL's column-major order: m[0] to m[3] are the first column and m[12] to
// m[15] the last.
struct Matrix {
    GLdouble m[16];
};

Matrix currentMatrix(GLenum which) {
    Matrix matrix{};
    glGetDoublev(which, matrix.m);
    return matrix;
}

// gluPerspective(45, aspect, 0.1f, 400), written out.
Matrix expectedPerspective(double aspect) {
    // The float 0.1f widened to double is not quite 0.1; the expected values start from the same
    // number as the call they stand for.
    constexpr double kNearPlane = static_cast<double>(0.1f);
    constexpr double kFarPlane = 400.0;
    // The cotangent of half the 45 degree angle, about 2.414. With an aspect of 2, m[0] becomes
    // about 1.207 while m[5] keeps 2.414.
    const double f = 1.0 / std::tan(45.0 / 2.0 * M_PI / 180.0);
    Matrix matrix{};
    matrix.m[0] = f / aspect;
    matrix.m[5] = f;
    matrix.m[10] = (kFarPlane + kNearPlane) / (kNearPlane - kFarPlane);
    // The third column's bottom element: it makes w the negated eye-space z, which gives the
    // perspective division.
    matrix.m[11] = -1.0;
    matrix.m[14] = 2.0 * kFarPlane * kNearPlane / (kNearPlane - kFarPlane);
    return matrix;
}

void expectMatrix(const Matrix& actual, const Matrix& expected) {
    // The tolerance leaves room for a driver that keeps its matrices in single precision; the
    // largest element here is only about 2.4.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m[i], expected.m[i], 1e-5) << "element " << i;
}

// Reads the viewport of the current context, so a window must be open. The origin is expected at
// 0, 0 each time.
void expectViewport(int width, int height) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 0);
    EXPECT_EQ(viewport[1], 0);
    EXPECT_EQ(viewport[2], width);
    EXPECT_EQ(viewport[3], height);
}

// Sends single messages straight to the window procedure, without running the loop, and checks the
// settings, the state tables and the OpenGL state afterwards.
class WindowProcedureTest : public ::testing::Test {
protected:
    void SetUp() override {
        app.setSettings(&settings);
        ASSERT_TRUE(app.openWindow());
    }
    void send(MessageKind kind, std::uint32_t wParam = 0, std::uint32_t lParam = 0) {
        app.windowProcedure(WindowMessage{kind, wParam, lParam});
    }

    // Nothing is pushed into this script: it empties the posted messages and supplies no events,
    // so what takeMessage finds in these tests was posted by the window procedure itself.
    ScriptedLoop loop;
    DisplaySettings settings = windowedSettings(800, 600);
    RecordingApplication app;
};

// No message is sent first: opening the window must by itself leave a viewport, a projection and
// the modelview matrix mode ready for drawing.
TEST_F(WindowProcedureTest, OpeningSetsTheContextViewportAndProjection) {
    ASSERT_TRUE(app.hasContext());
    expectViewport(800, 600);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    expectMatrix(currentMatrix(GL_PROJECTION_MATRIX), expectedPerspective(800.0 / 600.0));
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // The context may have more depth bits than 16, so only the lower bound is checked.
    EXPECT_GE(depthBits, 16);
    GLboolean doubleBuffer = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffer);
    EXPECT_TRUE(doubleBuffer);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
}

TEST_F(WindowProcedureTest, SizeFollowsTheClientAreaAndHeightZeroStaysFinite) {
    // 1024 by 512 gives an aspect of exactly 2, unlike the 4 to 3 of the opened window, so a
    // projection left unchanged would show.
    send(MessageKind::Size, 0, packSize(1024, 512));
    EXPECT_EQ(settings.width, 1024);
    EXPECT_EQ(settings.height, 512);
    expectViewport(1024, 512);
    expectMatrix(currentMatrix(GL_PROJECTION_MATRIX), expectedPerspective(2.0));

    send(MessageKind::Size, 0, packSize(640, 0));
    expectViewport(640, 0);
    const Matrix flat = currentMatrix(GL_PROJECTION_MATRIX);
    // A division by the height of 0 would leave an infinity or a NaN in the matrix. The viewport
    // still takes the true height of 0.
    for (double value : flat.m)
        EXPECT_TRUE(std::isfinite(value));

    // Minimising keeps the last size.
    send(MessageKind::Size, 0, packSize(320, 200));
    // The size sent along is 0 by 0. Were it stored, the 320 by 200 from the line before would be
    // lost.
    send(MessageKind::Size, kSizeMinimized, packSize(0, 0));
    EXPECT_EQ(settings.width, 320);
    EXPECT_EQ(settings.height, 200);
}

TEST_F(WindowProcedureTest, ActivateFollowsTheMinimisedState) {
    // The high word of wParam carries the minimised flag and the low word the activation: 1 << 16
    // is minimised, and 1 is active and not minimised.
    send(MessageKind::Activate, 1u << 16);
    EXPECT_FALSE(settings.active);
    send(MessageKind::Activate, 1);
    EXPECT_TRUE(settings.active);
}

TEST_F(WindowProcedureTest, KeysAndTheLeftButtonKeepTheTables) {
    AppState& state = *app.getState();
    send(MessageKind::KeyDown, 27);
    EXPECT_EQ(state.keys[27], 1);
    send(MessageKind::KeyUp, 27);
    EXPECT_EQ(state.keys[27], 0);
    const AppState before = state;
    // 256 is the first code past the table, and 0xFFFFFFFF would be -1 if taken as signed. The
    // whole table is compared with its copy, so a stray write to another key shows too.
    send(MessageKind::KeyDown, 256);
    send(MessageKind::KeyDown, 0xFFFFFFFFu);
    EXPECT_EQ(state.keys, before.keys) << "codes outside 0..255 are ignored";
    send(MessageKind::LButtonDown);
    EXPECT_TRUE(state.mouse.leftButton);
    send(MessageKind::LButtonUp);
    EXPECT_FALSE(state.mouse.leftButton);
}

TEST_F(WindowProcedureTest, AfterReleaseEveryMessageGetsTheDefaultHandling) {
    // The close releases the window and posts one quit with code 0. It is taken out here, so that
    // the later check for an empty queue concerns only the three messages sent after it.
    send(MessageKind::Close);
    EXPECT_FALSE(app.hasContext());
    WindowMessage message;
    ASSERT_TRUE(takeMessage(message));
    EXPECT_EQ(message.kind, MessageKind::Quit);
    EXPECT_EQ(message.wParam, 0u);
    send(MessageKind::Destroy);
    send(MessageKind::KeyDown, 27);
    send(MessageKind::Size, 0, packSize(10, 10));
    EXPECT_FALSE(takeMessage(message));
    EXPECT_EQ(app.getState()->keys[27], 0);
    // The width of the opened window: the 10 by 10 size sent after the release was not stored.
    EXPECT_EQ(settings.width, 800);
}

TEST(GLApplicationTest, ATeardownBeforeAnyWindowReleasesNothing) {
    DisplaySettings settings = windowedSettings(320, 240);
    {
        GLApplication app;
        app.setSettings(&settings);
        // A close without a window must neither release nor post anything that needs one. The
        // block's end then destroys an application that has settings but never opened.
        app.windowProcedure(WindowMessage{MessageKind::Close});
        EXPECT_EQ(app.run(), 0) << "no state: nothing to run";
    }
    // This object is the test: its destructor must cope with settings that were never given.
    GLApplication withoutSettings;
}

// Unlike the windowed settings these leave hidden at its default, as the tests check what covers
// the screen.
DisplaySettings fullscreenSettings() {
    DisplaySettings settings;
    settings.title = kTitle;
    settings.width = 800;
    settings.height = 600;
    settings.bitsPerPixel = 32;
    settings.fullscreen = 1;
    return settings;
}

// Looks through the modes of display 0. The video subsystem must be running: otherwise the count
// is a negative error code, the loop does not run and the answer is no.
bool displayOffers800x600() {
    for (int i = 0; i < SDL_GetNumDisplayModes(0); ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == 800 && mode.h == 600)
            return true;
    }
    return false;
}

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Lets a failed comparison print the sizes, such as "800 x 600", instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Size& size) {
    return out << size.width << " x " << size.height;
}

// The demo's window: the one its context is current on.
Size windowSize() {
    Size size;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &size.width, &size.height);
    return size;
}

// Asks for the bounds at the time of the call, so a changed display mode is taken into account.
Size screenSize() {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    return {bounds.w, bounds.h};
}

TEST(GLApplicationTest, FullscreenHidesTheCursorAndTheTeardownGivesTheDesktopItsModeBack) {
    // SDL counts these calls. The test's own hold keeps the video subsystem running after the
    // application is gone, so the cursor and the mode can still be queried; the matching quit
    // comes after the last query.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    SDL_DisplayMode desktop{};
    // Noted before the window opens, as the mode to compare with after the teardown.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    const bool modeOffered = displayOffers800x600();
    DisplaySettings settings = fullscreenSettings();
    {
        // The block's end destroys the application, and that is the teardown checked below. The
        // settings lie outside it because the application only points to them.
        GLApplication app;
        app.setSettings(&settings);
        ASSERT_TRUE(app.openWindow());
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        EXPECT_TRUE(app.hasContext());
        EXPECT_EQ(windowSize(), screenSize()) << "the window covers the screen";
        if (modeOffered) {
            SDL_DisplayMode now{};
            ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &now), 0);
            EXPECT_EQ(now.w, 800);
            EXPECT_EQ(now.h, 600);
        }
    }
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    SDL_DisplayMode now{};
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &now), 0);
    EXPECT_EQ(now.w, desktop.w);
    EXPECT_EQ(now.h, desktop.h);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Skipping comes last, after the checks that work without the mode have run, so the result
    // shows that one part went unchecked.
    if (!modeOffered)
        GTEST_SKIP() << "this display offers no 800 x 600 mode (its desktop is " << desktop.w
                     << " x " << desktop.h
                     << "): the window covered the screen as it is, and the 800 x 600 mode "
                        "could not be checked";
}

// Without the mode a borderless window covers the screen; losing the focus
// gives the window its own size back, however often the focus came before.
TEST(GLApplicationTest, FocusRegainedWhileCoveringTheScreenKeepsTheWindowedSize) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    DisplaySettings settings = fullscreenSettings();
    GLApplication app;
    app.setSettings(&settings);
    ASSERT_TRUE(app.openWindow());
    // The second gain of focus arrives with the window already covering the screen. If the size
    // were remembered again then, the screen's size would replace 800 by 600 and the last check
    // would fail.
    for (const std::uint32_t focus : {1u, 1u})
        app.windowProcedure(WindowMessage{MessageKind::ActivateApp, focus});
    EXPECT_EQ(windowSize(), screenSize());
    app.windowProcedure(WindowMessage{MessageKind::ActivateApp, 0});
    EXPECT_EQ(windowSize(), (Size{800, 600}));
}

} // namespace
