#include "window/Window.h"
#include "window/PlatformMessages.h"
#include "window/sdl/VirtualKey.h"

#include <SDL.h>

#include <algorithm>

#include <deque>
#include <iterator>
#include <optional>
#include <string_view>

namespace {

// SDL has no quit message: it is kept here until the loop takes it.
std::optional<std::uint32_t>& postedQuit() {
    static std::optional<std::uint32_t> code;
    return code;
}

WindowMessage message(MessageKind kind, std::uint32_t wParam = 0, std::uint32_t lParam = 0) {
    return WindowMessage{kind, wParam, lParam};
}

constexpr std::uint32_t kMinimisedFlag = 1u << 16;

// The client area in pixels, as the size message carries it: the drawable
// of the event's window, or the event's own size when the window is gone.
std::uint32_t clientSize(const SDL_WindowEvent& event) {
    int width = event.data1;
    int height = event.data2;
    if (SDL_Window* window = SDL_GetWindowFromID(event.windowID))
        SDL_GL_GetDrawableSize(window, &width, &height);
    return packSize(width, height);
}

// One event may stand for several Windows messages (focus: activate and
// activate-app); they are taken one per pass, in order.
void translateWindowEvent(const SDL_WindowEvent& event, std::deque<WindowMessage>& out) {
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        out.push_back(message(MessageKind::Close));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        out.push_back(message(MessageKind::Size, 0, clientSize(event)));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        out.push_back(message(MessageKind::Size, kSizeMinimized));
        out.push_back(message(MessageKind::Activate, kMinimisedFlag));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        out.push_back(message(MessageKind::Size, 0, clientSize(event)));
        out.push_back(message(MessageKind::Activate, 1));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        out.push_back(message(MessageKind::ActivateApp, 1));
        out.push_back(message(MessageKind::Activate, 1));
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        out.push_back(message(MessageKind::Activate, 0));
        out.push_back(message(MessageKind::ActivateApp, 0));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        out.push_back(message(MessageKind::Paint));
        break;
    default:
        out.push_back(message(MessageKind::Other));
        break;
    }
}

WindowMessage translateKey(const SDL_KeyboardEvent& event) {
    const bool down = event.type == SDL_KEYDOWN;
    const int code = virtualKeyOf(event.keysym.sym);
    const bool withAlt = (event.keysym.mod & KMOD_ALT) != 0;
    const MessageKind kind = withAlt ? (down ? MessageKind::SysKeyDown : MessageKind::SysKeyUp)
                                     : (down ? MessageKind::KeyDown : MessageKind::KeyUp);
    return message(kind, static_cast<std::uint32_t>(code));
}

void translate(const SDL_Event& event, std::deque<WindowMessage>& out) {
    switch (event.type) {
    case SDL_QUIT:
        out.push_back(message(MessageKind::Close));
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.push_back(translateKey(event.key));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT)
            out.push_back(message(event.type == SDL_MOUSEBUTTONDOWN ? MessageKind::LButtonDown
                                                                    : MessageKind::LButtonUp,
                                  0, packSize(event.button.x, event.button.y)));
        else
            out.push_back(message(MessageKind::Other));
        break;
    case SDL_MOUSEMOTION:
        out.push_back(message(MessageKind::MouseMove, 0, packSize(event.motion.x, event.motion.y)));
        break;
    default:
        out.push_back(message(MessageKind::Other));
        break;
    }
}

struct KeyRange {
    SDL_Keycode first;
    SDL_Keycode last;
    int firstCode;
};

struct KeyPair {
    SDL_Keycode key;
    int code;
};

constexpr KeyRange kKeyRanges[] = {
    {SDLK_a, SDLK_z, 'A'},        {SDLK_0, SDLK_9, '0'},      {SDLK_F1, SDLK_F12, 0x70},
    {SDLK_KP_1, SDLK_KP_9, 0x61}, {SDLK_F13, SDLK_F24, 0x7C},
};

constexpr KeyPair kKeyPairs[] = {
    {SDLK_BACKSPACE, 0x08},    {SDLK_TAB, 0x09},          {SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, 0x0D},     {SDLK_LSHIFT, 0x10},       {SDLK_RSHIFT, 0x10},
    {SDLK_LCTRL, 0x11},        {SDLK_RCTRL, 0x11},        {SDLK_LALT, 0x12},
    {SDLK_RALT, 0x12},         {SDLK_PAUSE, 0x13},        {SDLK_CAPSLOCK, 0x14},
    {SDLK_ESCAPE, 0x1B},       {SDLK_SPACE, 0x20},        {SDLK_PAGEUP, 0x21},
    {SDLK_PAGEDOWN, 0x22},     {SDLK_END, 0x23},          {SDLK_HOME, 0x24},
    {SDLK_LEFT, 0x25},         {SDLK_UP, 0x26},           {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28},         {SDLK_PRINTSCREEN, 0x2C},  {SDLK_INSERT, 0x2D},
    {SDLK_DELETE, 0x2E},       {SDLK_LGUI, 0x5B},         {SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, 0x5D},  {SDLK_KP_0, 0x60},         {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},      {SDLK_KP_MINUS, 0x6D},     {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DIVIDE, 0x6F},    {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_SEMICOLON, 0xBA},    {SDLK_EQUALS, 0xBB},       {SDLK_COMMA, 0xBC},
    {SDLK_MINUS, 0xBD},        {SDLK_PERIOD, 0xBE},       {SDLK_SLASH, 0xBF},
    {SDLK_BACKQUOTE, 0xC0},    {SDLK_LEFTBRACKET, 0xDB},  {SDLK_BACKSLASH, 0xDC},
    {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

} // namespace

int virtualKeyOf(std::int32_t sdlKeyCode) {
    for (const KeyRange& range : kKeyRanges)
        if (sdlKeyCode >= range.first && sdlKeyCode <= range.last)
            return range.firstCode + (sdlKeyCode - range.first);
    for (const KeyPair& pair : kKeyPairs)
        if (pair.key == sdlKeyCode)
            return pair.code;
    return -1;
}

void postQuitMessage(int exitCode) {
    postedQuit() = static_cast<std::uint32_t>(exitCode);
}

bool takePlatformQuit(WindowMessage& out) {
    if (!postedQuit())
        return false;
    out = message(MessageKind::Quit, *postedQuit());
    postedQuit().reset();
    return true;
}

void forgetPlatformQuit() {
    postedQuit().reset();
}

bool takePlatformMessage(WindowMessage& out, std::deque<WindowMessage>& later) {
    if (takePlatformQuit(out))
        return true;
    SDL_Event event;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_PollEvent(&event))
        return false;
    translate(event, later);
    out = later.front();
    later.pop_front();
    return true;
}

void defaultWindowProcedure(const WindowMessage& message) {
    // Alt+F4 closes the window, as the system's own handling does.
    if (message.kind == MessageKind::SysKeyDown && message.wParam == kVirtualKeyF4)
        postMessage(WindowMessage{MessageKind::Close});
}

// The mode belongs to the window here and leaves with it.
void restoreDesktopMode() {}

bool startVideo() {
    // Kept until the process ends: closing the display would unload the GL
    // driver, and with it what the driver keeps for the process.
    static bool started = false;
    if (!started)
        started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return started;
}

bool videoHasScreen() {
    static constexpr std::string_view kWithoutScreen[] = {"offscreen", "dummy", "evdev"};
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::find(std::begin(kWithoutScreen), std::end(kWithoutScreen),
                               std::string_view(driver)) == std::end(kWithoutScreen);
}

void showCursor(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void keepScreenSaverOff() {
    SDL_DisableScreenSaver();
}

struct NativeWindow::Native {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    // Set while a borderless window stands in for a display mode the screen lacks.
    bool coversScreen = false;
    SDL_Rect windowedBounds{};
};

NativeWindow::NativeWindow() : native(std::make_unique<Native>()) {}

NativeWindow::~NativeWindow() {
    deleteContext();
    if (native->window)
        SDL_DestroyWindow(native->window);
}

bool NativeWindow::open(const WindowRequest& request) {
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    // Shown later, once the context, the projection and the display mode are set.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN;
    native->window = SDL_CreateWindow(request.title ? request.title : "", 0, 0, request.width,
                                      request.height, flags);
    if (!native->window)
        return false;
    if (request.fullscreen)
        enterFullscreen(request.width, request.height, request.bitsPerPixel);
    // SDL sends no creation message: the procedure hears the ones Windows sends
    // while it makes a window, creation and then the first size.
    if (request.procedure) {
        request.procedure(WindowMessage{MessageKind::Create});
        int width = 0;
        int height = 0;
        clientSize(width, height);
        request.procedure(WindowMessage{MessageKind::Size, 0, packSize(width, height)});
    }
    return true;
}

bool NativeWindow::createContext() {
    if (!native->context)
        native->context = SDL_GL_CreateContext(native->window);
    return native->context && SDL_GL_MakeCurrent(native->window, native->context) == 0;
}

void NativeWindow::deleteContext() {
    if (!native->context)
        return;
    SDL_GL_MakeCurrent(native->window, nullptr);
    SDL_GL_DeleteContext(native->context);
    native->context = nullptr;
}

bool NativeWindow::hasContext() const {
    return native->context != nullptr;
}

// SDL offers no palettised visuals.
bool NativeWindow::hasPalette() const {
    return false;
}

void NativeWindow::realisePalette() {}

void NativeWindow::show() {
    SDL_ShowWindow(native->window);
    SDL_RaiseWindow(native->window);
}

void NativeWindow::minimise() {
    SDL_MinimizeWindow(native->window);
}

void NativeWindow::restore() {
    SDL_RestoreWindow(native->window);
}

void NativeWindow::validate() {}

void NativeWindow::setCaption(const char* text) {
    SDL_SetWindowTitle(native->window, text ? text : "");
}

const char* NativeWindow::caption() const {
    return SDL_GetWindowTitle(native->window);
}

void NativeWindow::swapBuffers() {
    SDL_GL_SwapWindow(native->window);
}

void NativeWindow::clientSize(int& width, int& height) const {
    SDL_GL_GetDrawableSize(native->window, &width, &height);
}

void NativeWindow::captureMouse(bool captured) {
    SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
}

void NativeWindow::enterFullscreen(int width, int height, int bitsPerPixel) {
    // Entered again while covering (focus regained twice): the window's size is
    // the screen's now, not the one to come back to, and the size asked for
    // may be the screen's too, once the size messages have told it.
    if (native->coversScreen)
        return;
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    wanted.format = bitsPerPixel >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    SDL_DisplayMode closest{};
    const int display = std::max(SDL_GetWindowDisplayIndex(native->window), 0);
    if (SDL_GetClosestDisplayMode(display, &wanted, &closest) && closest.w == width &&
        closest.h == height) {
        SDL_SetWindowDisplayMode(native->window, &closest);
        SDL_SetWindowFullscreen(native->window, SDL_WINDOW_FULLSCREEN);
        return;
    }
    // Without the mode (a virtual screen, a display without it) a borderless
    // window covers the screen as it is. Exclusive fullscreen would leave the
    // window at its old size while reporting the screen's, without a window
    // manager to enforce it.
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0)
        return;
    SDL_GetWindowPosition(native->window, &native->windowedBounds.x, &native->windowedBounds.y);
    SDL_GetWindowSize(native->window, &native->windowedBounds.w, &native->windowedBounds.h);
    native->coversScreen = true;
    SDL_SetWindowBordered(native->window, SDL_FALSE);
    SDL_SetWindowPosition(native->window, bounds.x, bounds.y);
    SDL_SetWindowSize(native->window, bounds.w, bounds.h);
}

void NativeWindow::leaveFullscreen() {
    if (native->coversScreen) {
        native->coversScreen = false;
        SDL_SetWindowSize(native->window, native->windowedBounds.w, native->windowedBounds.h);
        SDL_SetWindowPosition(native->window, native->windowedBounds.x, native->windowedBounds.y);
        SDL_SetWindowBordered(native->window, SDL_TRUE);
        return;
    }
    SDL_SetWindowFullscreen(native->window, 0);
}
