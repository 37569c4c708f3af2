#include "app/GLApplication.h"

#include "window/Clock.h"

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
    if (settings && settings->fullscreen)
        restoreDisplayMode();
    if (cursorHidden)
        showCursor(true);
}

bool GLApplication::setSettings(DisplaySettings* newSettings) {
    settings = newSettings;
    return true;
}

bool GLApplication::openWindow() {
    state = std::make_unique<AppState>();
    if (!settings)
        throw "ERROR: Creating OpenGL Window!";
    // A window to be seen needs a screen; hidden ones (capture, tests) do not.
    if (!startVideo() || (!settings->hidden && !videoHasScreen()))
        throw "ERROR: Register window!";
    clearPostedMessages();

    WindowRequest request;
    request.title = settings->title;
    request.width = settings->width;
    request.height = settings->height;
    request.hidden = settings->hidden;
    window = NativeWindow::create(request);
    if (!window)
        throw "ERROR: Creating OpenGL Window!";
    if (settings->fullscreen) {
        switchToFullscreen();
        showCursor(false);
        cursorHidden = true;
    }
    windowProcedure(WindowMessage{MessageKind::Create});
    if (!hasContext())
        throw "ERROR: Creating OpenGL Window!";
    // The first size message sets the viewport and the projection before any frame.
    int width = 0;
    int height = 0;
    window->clientSize(width, height);
    windowProcedure(WindowMessage{MessageKind::Size, 0, packSize(width, height)});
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
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GLApplication::windowProcedure(const WindowMessage& message) {
    if (!procedureAttached && message.kind != MessageKind::Create) {
        defaultProcedure(message);
        return;
    }
    switch (message.kind) {
    case MessageKind::Create:
        procedureAttached = true;
        createContext();
        break;
    case MessageKind::Close:
    case MessageKind::Destroy:
        releaseWindow();
        postQuitMessage(0);
        break;
    case MessageKind::Size:
        if (message.wParam == kSizeMinimized || !settings)
            break;
        settings->width = static_cast<std::int32_t>(message.lParam & 0xFFFFu);
        settings->height = static_cast<std::int32_t>(message.lParam >> 16);
        resize();
        break;
    case MessageKind::Activate:
        if (settings)
            settings->active = (message.wParam >> 16) == 0;
        break;
    case MessageKind::ActivateApp:
        if (message.wParam != 0) {
            if (settings && settings->fullscreen)
                switchToFullscreen();
            if (window)
                window->restore();
        } else {
            if (window)
                window->minimise();
            if (settings && settings->fullscreen)
                restoreDisplayMode();
        }
        break;
    case MessageKind::KeyDown:
    case MessageKind::KeyUp:
        if (state && message.wParam < kKeyCount)
            state->keys[message.wParam] = message.kind == MessageKind::KeyDown ? 1 : 0;
        break;
    case MessageKind::LButtonDown:
    case MessageKind::LButtonUp: {
        const bool down = message.kind == MessageKind::LButtonDown;
        captureMouse(down);
        if (state)
            state->mouse.leftButton = down;
        break;
    }
    case MessageKind::Paint: // nothing to draw outside a frame
        break;
    default:
        defaultProcedure(message);
        break;
    }
}

void GLApplication::defaultProcedure(const WindowMessage& message) {
    // Alt+F4 closes the window, as the system's own handling does.
    if (message.kind == MessageKind::SysKeyDown && message.wParam == kVirtualKeyF4)
        postMessage(WindowMessage{MessageKind::Close});
}

int GLApplication::run() {
    if (!state)
        return 0;
    AppState& clock = *state;
    const std::uint32_t startTick = tickCount();
    clock.startTime = static_cast<float>(static_cast<double>(startTick) * kMillisecond);
    clock.currentTick = static_cast<float>(startTick);
    clock.running = true;
    int result = 0;
    while (clock.running) {
        WindowMessage message;
        if (!takeMessage(message)) {
            idlePass();
        } else if (message.kind == MessageKind::Quit) {
            clock.running = false;
            result = static_cast<int>(message.wParam);
        } else {
            windowProcedure(message);
        }
    }
    return result;
}

void GLApplication::idlePass() {
    AppState& clock = *state;
    if (clock.keys[kVirtualKeyEscape] != 0)
        clock.running = false;
    clock.previousTick = clock.currentTick;
    clock.currentTick = static_cast<float>(tickCount());
    clock.frameStep = (clock.currentTick - clock.previousTick) / clock.stepDivisor;
    ++clock.frameCount;
    if (clock.frameCount % kCaptionEvery == 0)
        updateCaption();
    if (clock.running) {
        frame(clock.frameStep);
        if (window)
            window->swapBuffers();
    }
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

void GLApplication::frame(float) {}

const char* GLApplication::caption() const {
    return window ? window->caption() : "";
}
