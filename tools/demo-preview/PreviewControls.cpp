// The preview's transport and input: play and pause, seeks, scene jumps, the
// loop, the mouse on the timeline, the keys, and the loop that runs it all.
#include "tools/demo-preview/PreviewLoaded.h"
#include "tools/demo-preview/PreviewSession.h"
#include "tools/demo-preview/Timeline.h"
#include "window/WindowMessage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using SteadyClock = std::chrono::steady_clock;

namespace {

// Win32 virtual-key codes, as KeyDown carries them in wParam. Digits and letters have no constants
// here, since their codes equal the ASCII characters '0' to '9' and 'A' to 'Z'.
constexpr std::uint32_t kKeyShift = 0x10;
constexpr std::uint32_t kKeySpace = 0x20;
constexpr std::uint32_t kKeyPageUp = 0x21;
constexpr std::uint32_t kKeyPageDown = 0x22;
constexpr std::uint32_t kKeyEnd = 0x23;
constexpr std::uint32_t kKeyHome = 0x24;
constexpr std::uint32_t kKeyLeft = 0x25;
constexpr std::uint32_t kKeyRight = 0x27;
constexpr std::uint32_t kKeyF1 = 0x70;
constexpr std::uint32_t kKeySlash = 0xBF;
constexpr std::uint32_t kKeyOpenBracket = 0xDB;
constexpr std::uint32_t kKeyCloseBracket = 0xDD;
constexpr std::uint32_t kKeyEscape = 0x1B;

} // namespace

// The one way to put a frame on the screen. The clamp lets callers pass targets before the start
// or past the end, such as a step back from frame 0.
void PreviewSession::show(std::int64_t frame) {
    drawPicture(std::clamp<std::int64_t>(frame, 0, frameCount() - 1));
    present();
}

// Starts the sound at the sample that belongs to the frame shown, so shown must be up to date
// first. Without a rendering or an output device it does nothing, and the picture plays on alone.
void PreviewSession::startSound() {
    Loaded& l = *loaded;
    if (!l.rendering || l.rendering->empty() || !l.soundOutput)
        return;
    l.playback.play(*l.rendering, l.replay->clock().sample(shown, l.rendering->rate()));
}

void PreviewSession::stopSound() {
    loaded->playback.stop();
}

// Ties a moment of real time to the frame shown at it; tick measures from this pair. It is needed
// whenever playing starts or jumps, or the next tick would count from the old place.
void PreviewSession::restartPlayClock() {
    playStarted = SteadyClock::now();
    playFrom = shown;
}

// The flag turns before anything is drawn, because drawPicture reads it to decide whether to keep
// the picture.
void PreviewSession::togglePause() {
    stale = true;
    playing = !playing;
    if (playing) {
        // Playing on from the last frame starts over at 0. This comes before the clock and the
        // sound, as both take their place from shown.
        if (shown >= frameCount() - 1)
            show(0);
        restartPlayClock();
        startSound();
    } else {
        stopSound();
        // The frame shown while playing was not kept: drawn again to be.
        if (!pictureKept)
            show(shown);
    }
}

// While playing, the clock and the sound move along with the picture; paused, only the picture
// changes.
void PreviewSession::seekFrame(std::int64_t frame) {
    show(frame);
    if (playing) {
        restartPlayClock();
        startSound();
    }
}

void PreviewSession::seekMs(std::int64_t ms) {
    seekFrame(frameOfMs(ms));
}

void PreviewSession::stepSeconds(int seconds) {
    seekMs(static_cast<std::int64_t>(shownMs()) + seconds * 1000);
}

// With --fps a step is one frame. On the real clock a frame is one millisecond, so a step covers
// 16 of them: from 1000 forward to 1016.
void PreviewSession::stepFrames(int frames) {
    if (playing)
        togglePause();
    const std::int64_t step = settings.fps ? frames : frames * kRealClockStride;
    show(shown + step);
}

void PreviewSession::jumpToScene(std::size_t index) {
    if (index < view.scenes.size())
        seekFrame(sceneStartFrame(index));
}

// With a scene starting at frame 300, going back from 350 lands on 300, and going back again from
// 300 lands on the scene before. The first scene goes back to its own start, and the last one
// ignores a step forward.
void PreviewSession::nextScene(int direction) {
    const std::size_t current = sceneOfFrame(shown);
    if (direction > 0) {
        if (current + 1 < view.scenes.size())
            jumpToScene(current + 1);
        return;
    }
    // Back to this scene's start, or the one before when already there.
    const std::int64_t start = sceneStartFrame(current);
    jumpToScene(shown > start || current == 0 ? current : current - 1);
}

void PreviewSession::home() {
    seekFrame(0);
}

void PreviewSession::end() {
    seekFrame(frameCount() - 1);
}

// An end at or before the new start is dropped, so a loop holds at least one frame: with the end
// at 100, a start set at 120 leaves no end. setLoopEnd mirrors this.
void PreviewSession::setLoopStart() {
    stale = true;
    loopStart = shown;
    if (loopEnd && *loopEnd <= shown)
        loopEnd.reset();
}

void PreviewSession::setLoopEnd() {
    stale = true;
    loopEnd = shown;
    if (loopStart && *loopStart >= shown)
        loopStart.reset();
}

// Turns on only when both ends are set, and turns off in either case.
void PreviewSession::toggleLoop() {
    stale = true;
    loopActive = !loopActive && loopFrames().has_value();
}

// Takes a press on the timeline only. Playing is remembered before togglePause clears it, and
// mouseUp uses that to resume; paused meanwhile, the seeks of a drag start no sound.
void PreviewSession::mouseDown(int x, int y) {
    if (!timelineShown)
        return;
    const Box where = TimelineView::place(pictureBox());
    if (!where.contains(static_cast<float>(x), static_cast<float>(y)))
        return;
    scrubbing = true;
    resumeAfterScrub = playing;
    if (playing)
        togglePause();
    seekMs(std::llround(view.secondsAt(where, static_cast<float>(x)) * 1000.0));
}

// Once a drag has begun, the pointer may leave the timeline: only x counts, and show keeps the
// frame in range.
void PreviewSession::mouseMove(int x, int) {
    if (scrubbing)
        seekMs(std::llround(
            view.secondsAt(TimelineView::place(pictureBox()), static_cast<float>(x)) * 1000.0));
}

void PreviewSession::mouseUp(int, int) {
    if (!scrubbing)
        return;
    scrubbing = false;
    if (resumeAfterScrub)
        togglePause();
}

// At least one pixel each way, since glOrtho refuses a range of zero width or height.
void PreviewSession::resizeWindow(int width, int height) {
    stale = true;
    windowWidth = std::max(width, 1);
    windowHeight = std::max(height, 1);
}

// One turn of the idle loop: look for changed data, refresh the frame rate, then draw if something
// is due or sleep briefly so as not to spin.
void PreviewSession::tick() {
    watchData();
    const auto now = SteadyClock::now();
    // Averaged over the time that really passed, which is a second or more: 30 frames in 1.25 s
    // read as 24.
    if (now - rateStarted >= std::chrono::seconds(1)) {
        rate = rateFrames / std::chrono::duration<double>(now - rateStarted).count();
        rateFrames = 0;
        rateStarted = now;
    }
    if (!playing) {
        // Shown again only when something over the picture changed.
        if (stale)
            present();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    // Time is counted from where playing began and not from the last frame, so slow frames are
    // skipped and delays do not add up. Played from 5000 ms with 40.7 ms gone, dueMs is 5040.
    const double elapsedMs = std::chrono::duration<double, std::milli>(now - playStarted).count();
    const FrameClock& clock = loaded->replay->clock();
    // The frame whose time has come: the demo's own milliseconds from the frame played from.
    const auto dueMs =
        static_cast<std::int64_t>(clock.tick(playFrom)) + static_cast<std::int64_t>(elapsedMs);
    const std::int64_t due = std::max(playFrom, clock.frameAt(dueMs + 1) - 1);
    if (due > shown)
        playTo(due);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The loop is tested before the demo's end, so a loop that closes on the last frame repeats and
// does not pause. Its end frame is not played: with 100 to 200, reaching 200 or more goes back to
// 100.
void PreviewSession::playTo(std::int64_t due) {
    if (const auto range = loopFrames(); loopActive && range && due >= range->second) {
        seekFrame(range->first);
        return;
    }
    if (due >= frameCount()) {
        show(frameCount() - 1);
        if (playing)
            togglePause();
        return;
    }
    show(due);
}

// Shift is looked up in the demo's own key table, which is why run hands the message to the demo
// first.
void PreviewSession::handleKey(std::uint32_t key) {
    const AppState* state = loaded->demo->getState();
    const bool shift = state && state->keys[kKeyShift] != 0;
    // Key '1' is scene index 0 and '9' is index 8, so '0' below takes index 9. jumpToScene ignores
    // a scene the demo does not have.
    if (key >= '1' && key <= '9') {
        jumpToScene(key - '1');
        return;
    }
    switch (key) {
    case '0':
        jumpToScene(9);
        break;
    case kKeySpace:
        togglePause();
        break;
    case kKeyLeft:
        shift ? stepFrames(-1) : stepSeconds(-1);
        break;
    case kKeyRight:
        shift ? stepFrames(1) : stepSeconds(1);
        break;
    case kKeyPageUp:
        nextScene(-1);
        break;
    case kKeyPageDown:
        nextScene(1);
        break;
    case kKeyHome:
        home();
        break;
    case kKeyEnd:
        end();
        break;
    case kKeyOpenBracket:
        setLoopStart();
        break;
    case kKeyCloseBracket:
        setLoopEnd();
        break;
    case 'L':
        toggleLoop();
        break;
    case 'R':
        reload();
        break;
    case 'T':
        toggleTimeline();
        break;
    case kKeyF1:
    case kKeySlash:
        toggleHelp();
        break;
    default:
        break;
    }
}

// Waiting messages are handled before tick draws, so input takes effect ahead of the next frame.
// Escape ends the run without reaching the demo.
int PreviewSession::run() {
    for (;;) {
        WindowMessage message;
        if (!takeMessage(message)) {
            tick();
            continue;
        }
        switch (message.kind) {
        case MessageKind::Quit:
            return 0;
        case MessageKind::KeyDown:
            if (message.wParam == kKeyEscape)
                return 0;
            loaded->demo->windowProcedure(message);
            handleKey(message.wParam);
            break;
        case MessageKind::Size:
            // The low 16 bits hold the width and the high 16 the height: 0x02580320 is 800 x 600.
            // A minimised window keeps its last size here. The demo is not told, as it draws at
            // the picture's size whatever the window's.
            if (message.wParam != kSizeMinimized)
                resizeWindow(static_cast<int>(message.lParam & 0xFFFFu),
                             static_cast<int>(message.lParam >> 16));
            break;
        case MessageKind::LButtonDown:
            mouseDown(static_cast<int>(message.lParam & 0xFFFFu),
                      static_cast<int>(message.lParam >> 16));
            break;
        case MessageKind::MouseMove:
            mouseMove(static_cast<int>(message.lParam & 0xFFFFu),
                      static_cast<int>(message.lParam >> 16));
            break;
        case MessageKind::LButtonUp:
            mouseUp(static_cast<int>(message.lParam & 0xFFFFu),
                    static_cast<int>(message.lParam >> 16));
            break;
        case MessageKind::Paint:
            stale = true;
            loaded->demo->windowProcedure(message);
            break;
        case MessageKind::Dispatched:
            break;
        default:
            loaded->demo->windowProcedure(message);
            break;
        }
    }
}
