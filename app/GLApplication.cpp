/*
 * Opens the window with its OpenGL context, answers its messages and runs the main loop. Settings
 * must be given before openWindow, which creates the state that messages and frames share; run
 * does nothing without that state. A loop pass handles one waiting message or, when there is none,
 * advances the clock, calls the virtual frame and swaps the buffers. The window procedure writes
 * keys, mouse and size into the shared state and settings, where later passes read them, and a
 * quit message ends the loop with its exit code.
 */
#include "app/GLApplication.h"

#include "system/Clock.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

namespace {

// The single-precision value nearest 0.001, as the clock has always used it.
constexpr double kMillisecond = static_cast<double>(0.001f);
constexpr double kNearPlane = static_cast<double>(0.1f);
constexpr double kFarPlane = 400.0;
constexpr double kFieldOfView = 45.0;
constexpr std::int32_t kCaptionEvery = 10;
constexpr std::size_t kStatusLength = 256;

} // namespace

GLApplication::GLApplication() = default;

GLApplication::~GLApplication() {
    if (hasContext())
        releaseWindow();
    // Covers a window without a context; otherwise releaseWindow has already restored the mode.
    if (settings && settings->fullscreen)
        restoreDisplayMode();
    if (cursorHidden)
        showCursor(true);
}

// The pointer is borrowed and must outlive this object: size messages write through it, and the
// destructor still reads it.
bool GLApplication::setSettings(DisplaySettings* newSettings) {
    settings = newSettings;
    return true;
}

// The failures found here are thrown as string literals, so a handler has to catch const char*;
// the function never returns false.
bool GLApplication::openWindow() {
    // Comes before the window, since messages can arrive while it opens.
    state = std::make_unique<AppState>();
    if (!settings)
        throw "ERROR: Creating OpenGL Window!";
    // A window to be seen needs a screen; hidden ones (capture, tests) do not.
    if (!startVideo() || (!settings->hidden && !videoHasScreen()))
        throw "ERROR: Register window!";
    // A quit message left from an earlier window would end the new loop.
    clearPostedMessages();

    WindowRequest request;
    request.title = settings->title;
    request.width = settings->width;
    request.height = settings->height;
    request.hidden = settings->hidden;
    request.fullscreen = settings->fullscreen != 0;
    request.bitsPerPixel = settings->bitsPerPixel;
    request.procedure = [this](const WindowMessage& message) { return windowProcedure(message); };
    // Made before it opens: the creation message already reaches it through the procedure.
    window = std::make_unique<NativeWindow>();
    if (!window->open(request)) {
        window.reset();
        throw "ERROR: Creating OpenGL Window!";
    }
    if (settings->fullscreen) {
        showCursor(false);
        cursorHidden = true;
    }
    // The context was made during open, by the creation message, so its failure shows up here.
    if (!hasContext())
        throw "ERROR: Creating OpenGL Window!";
    if (!settings->hidden)
        window->show();
    keepScreenSaverOff();
    return true;
}

void GLApplication::createContext() {
    if (window)
        window->createContext();
}

void GLApplication::releaseWindow() {
    if (window)
        window->deleteContext();
    // Cleared before the window goes, so that messages sent during its destruction get the default
    // treatment and don't enter releaseWindow again.
    procedureAttached = false;
    window.reset();
    restoreDisplayMode();
}

void GLApplication::switchToFullscreen() {
    if (window && settings)
        window->enterFullscreen(settings->width, settings->height, settings->bitsPerPixel);
}

void GLApplication::restoreDisplayMode() {
    if (window)
        window->leaveFullscreen();
    else
        restoreDesktopMode();
}

void GLApplication::resize() {
    if (!hasContext() || !settings)
        return;
    const int width = settings->width;
    // A window of height 0 has no aspect ratio; it is drawn as if one pixel high.
    const int height = settings->height > 0 ? settings->height : 1;
    glViewport(0, 0, width, settings->height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kFieldOfView, static_cast<double>(width) / height, kNearPlane, kFarPlane);
    // Leaves the modelview matrix selected, so that later transforms don't change the projection.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

ProcedureResult GLApplication::windowProcedure(const WindowMessage& message) {
    // Nothing is handled until the creation message has attached the procedure, nor after
    // releaseWindow has detached it.
    if (!procedureAttached && message.kind != MessageKind::Create)
        return defaultProcedure(message);
    switch (message.kind) {
    case MessageKind::Create:
        procedureAttached = true;
        createContext();
        return 0;
    case MessageKind::Close:
    case MessageKind::Destroy:
        releaseWindow();
        postQuitMessage(0);
        return 0;
    case MessageKind::Size:
        if (message.wParam == kSizeMinimized || !settings)
            return 0;
        // The low 16 bits are the width and the bits above them the height: 0x01E00280 gives 640
        // by 480.
        settings->width = static_cast<std::int32_t>(message.lParam & 0xFFFFu);
        settings->height = static_cast<std::int32_t>(message.lParam >> 16);
        resize();
        return 0;
    case MessageKind::Activate:
        // The high word is nonzero for a minimised window, so one that merely loses the focus
        // stays active.
        if (settings)
            settings->active = (message.wParam >> 16) == 0;
        return 0;
    case MessageKind::ActivateApp:
        activateApp(message.wParam != 0);
        return 0;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
        if (state && message.wParam < kKeyCount)
            state->keys[message.wParam] = message.kind == MessageKind::KeyDown ? 1 : 0;
        return 0;
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp: {
        const bool down = message.kind == MessageKind::LButtonDown;
        // Capturing the mouse while the button is down lets the release arrive even when it
        // happens outside the window.
        if (window)
            window->captureMouse(down);
        if (state)
            state->mouse.leftButton = down;
        return 0;
    }
    case MessageKind::Paint:
        // Without validation the system would keep sending paint messages, and as messages go
        // before frames, drawing would starve.
        if (window)
            window->validate();
        return 0;
    case MessageKind::SysCommand:
        // Neither the screen saver nor power-saving starts while the demo runs.
        if (message.wParam == kScreenSave || message.wParam == kMonitorPower)
            return 0;
        return defaultProcedure(message);
    case MessageKind::QueryNewPalette:
        if (!hasContext() || !window->hasPalette())
            return 0;
        realisePalette();
        return 1;
    case MessageKind::PaletteChanged:
        if (hasContext() && window->hasPalette() && message.wParam == 0)
            realisePalette();
        return 0;
    default:
        return defaultProcedure(message);
    }
}

void GLApplication::activateApp(bool activated) {
    if (activated) {
        if (settings && settings->fullscreen)
            switchToFullscreen();
        if (window)
            window->restore();
        return;
    }
    if (window)
        window->minimise();
    if (settings && settings->fullscreen)
        restoreDisplayMode();
}

void GLApplication::realisePalette() {
    if (hasContext())
        window->realisePalette();
}

ProcedureResult GLApplication::defaultProcedure(const WindowMessage& message) {
    defaultWindowProcedure(message);
    // The empty result tells the caller that the message was passed on and not answered here.
    return std::nullopt;
}

int GLApplication::run() {
    if (!state)
        return 0;
    startLoop();
    while (looping())
        loopPass();
    return loopResult;
}

void GLApplication::startLoop() {
    AppState& clock = *state;
    const std::uint32_t startTick = tickCount();
    // Start time is in seconds but the current tick in milliseconds: tick 5000 gives about 5.0 and
    // 5000. Setting the tick here makes the first frame step count from the start of the loop.
    clock.startTime = static_cast<float>(static_cast<double>(startTick) * kMillisecond);
    clock.currentTick = static_cast<float>(startTick);
    clock.running = true;
    loopResult = 0;
}

GLApplication::LoopPass GLApplication::loopPass() {
    WindowMessage message;
    if (!takeMessage(message)) {
        idlePass();
        return LoopPass::Frame;
    }
    if (message.kind == MessageKind::Quit) {
        state->running = false;
        loopResult = static_cast<int>(message.wParam);
    } else if (message.kind != MessageKind::Dispatched) {
        windowProcedure(message);
    }
    return LoopPass::Message;
}

void GLApplication::idlePass() {
    AppState& clock = *state;
    // The clock still advances on this pass, but no frame is drawn.
    if (clock.keys[kVirtualKeyEscape] != 0)
        clock.running = false;
    advanceClock();
    if (clock.frameCount % kCaptionEvery == 0)
        updateCaption();
    if (clock.running) {
        frame(clock.frameStep);
        // Runs even if frame has just ended the demo, because running was tested before the call.
        swapBuffers();
    }
}

void GLApplication::advanceClock() {
    AppState& clock = *state;
    clock.previousTick = clock.currentTick;
    clock.currentTick = static_cast<float>(tickCount());
    // Elapsed milliseconds over the divisor: ticks 1000 and 1040 give 40 / stepDivisor.
    clock.frameStep = (clock.currentTick - clock.previousTick) / clock.stepDivisor;
    ++clock.frameCount;
}

void GLApplication::swapBuffers() {
    if (window)
        window->swapBuffers();
}

void GLApplication::updateCaption() {
    if (!window || !settings)
        return;
    const char* title = settings->title ? settings->title : "";
    // A title too long for the buffer is cut, never overrun.
    char status[kStatusLength];
    if (std::snprintf(status, sizeof status, "%s [MOUSE X: %i] [MOUSE Y: %i]", title,
                      state->mouse.x, state->mouse.y) < 0)
        return;
    if (settings->showTimes) {
        // A second buffer is needed because snprintf must not read from the buffer it writes to.
        char timed[kStatusLength];
        if (std::snprintf(timed, sizeof timed, "%s [DEMO: %.1fs] [SCENE: %.1fs]", status,
                          static_cast<double>(state->demoTime),
                          static_cast<double>(state->sceneTime)) < 0)
            return;
        window->setCaption(timed);
        return;
    }
    window->setCaption(status);
}

// Draws nothing by default; Demo overrides it with the timeline.
void GLApplication::frame(float) {}

const char* GLApplication::caption() const {
    return window ? window->caption() : "";
}
