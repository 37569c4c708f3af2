/*
 * Implements the window layer with Win32 and WGL. Messages reach the application's procedure along
 * one path: the system calls windowProcedure, which finds the window's state through the pointer
 * kept in its user data, translates the message and falls back to DefWindowProcA when the
 * procedure gives no result. The main loop therefore gets only a note that something was
 * dispatched, or the quit. Calls need an order: startVideo registers the class that open creates
 * from, open makes the window that createContext needs, and drawing and swapping come after that.
 * The display mode belongs to the whole desktop, not to a window object.
 */
#include "window/Window.h"
#include "window/PlatformMessages.h"
#include "window/win32/Palette.h"

#include <windows.h>

#include <deque>
#include <optional>

namespace {

// startVideo registers the class under this name and open creates from it, so open fails until
// startVideo has succeeded.
constexpr char kClassName[] = "brolvane";

// OpenGL windows need both clip styles. A popup has no frame, so in fullscreen the client area is
// the whole window.
constexpr DWORD kFullscreenExStyle = WS_EX_APPWINDOW;
constexpr DWORD kFullscreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kWindowedExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// Handles and parameters are 64 bits wide in a 64-bit build, while the shared message carries 32.
// The packed values fit: a client area of 640 x 480 arrives as 480 << 16 | 640, which is
// 0x01E00280, and passes unchanged.
std::uint32_t low32(std::uintptr_t value) {
    return static_cast<std::uint32_t>(value & 0xFFFFFFFFu);
}

// None for a message without a kind of its own. translate turns that into Other, so the procedure
// still hears of it and can leave it to the default handling.
std::optional<MessageKind> kindOf(UINT message) {
    switch (message) {
    case WM_CREATE:
        return MessageKind::Create;
    case WM_CLOSE:
        return MessageKind::Close;
    case WM_DESTROY:
        return MessageKind::Destroy;
    case WM_SIZE:
        return MessageKind::Size;
    case WM_ACTIVATE:
        return MessageKind::Activate;
    case WM_ACTIVATEAPP:
        return MessageKind::ActivateApp;
    case WM_PAINT:
        return MessageKind::Paint;
    case WM_KEYDOWN:
        return MessageKind::KeyDown;
    case WM_KEYUP:
        return MessageKind::KeyUp;
    case WM_SYSKEYDOWN:
        return MessageKind::SysKeyDown;
    case WM_SYSKEYUP:
        return MessageKind::SysKeyUp;
    case WM_SYSCOMMAND:
        return MessageKind::SysCommand;
    case WM_LBUTTONDOWN:
        return MessageKind::LButtonDown;
    case WM_LBUTTONUP:
        return MessageKind::LButtonUp;
    case WM_MOUSEMOVE:
        return MessageKind::MouseMove;
    case WM_QUERYNEWPALETTE:
        return MessageKind::QueryNewPalette;
    case WM_PALETTECHANGED:
        return MessageKind::PaletteChanged;
    default:
        return std::nullopt;
    }
}

WindowMessage translate(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const MessageKind kind = kindOf(message).value_or(MessageKind::Other);
    // Here wParam is the handle of the window that changed the palette, which means nothing above
    // this layer. It becomes 1 for this window and 0 for another, so that the procedure can avoid
    // answering its own change.
    if (kind == MessageKind::PaletteChanged)
        return WindowMessage{kind, reinterpret_cast<HWND>(wParam) == window ? 1u : 0u};
    return WindowMessage{kind, low32(wParam), low32(static_cast<std::uintptr_t>(lParam))};
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace

// The window's user data points at this object from WM_CREATE on, so it has to stay at one address
// and outlive the window, or be detached first as the destructor does.
struct NativeWindow::Native {
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HPALETTE palette = nullptr;
    HGLRC renderingContext = nullptr;
    WindowProcedure procedure;
    // Mutable because caption() is const yet fills it. The pointer caption() returns is into this
    // buffer: the next call overwrites it, and titles beyond 255 characters are cut.
    mutable char caption[256] = {};
};

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* native =
        reinterpret_cast<NativeWindow::Native*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // CreateWindowExA sends this before it returns, so open has not stored the handle yet. Setting
    // it here lets the procedure already use the window, for instance ask its size, while it
    // handles Create. Messages that come even earlier find no pointer and get the default
    // handling.
    if (message == WM_CREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        native = static_cast<NativeWindow::Native*>(creation->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(native));
        native->window = window;
    }
    if (!native || !native->procedure)
        return DefWindowProcA(window, message, wParam, lParam);
    // A copy: closing releases the window, and with it the procedure held there.
    const WindowProcedure procedure = native->procedure;
    // From here on `native` may be gone, since the procedure is free to destroy the window object;
    // only the parameters and the local copy are used below.
    const ProcedureResult result = procedure(translate(window, message, wParam, lParam));
    // No result and a result of 0 differ: 0 means handled and goes back to the system, none asks
    // for the default, which for WM_CLOSE destroys the window.
    if (!result)
        return DefWindowProcA(window, message, wParam, lParam);
    return static_cast<LRESULT>(*result);
}

HINSTANCE moduleInstance() {
    return GetModuleHandleA(nullptr);
}

// Only a wish: ChoosePixelFormat picks the nearest format the device has, so makePalette reads
// back what was really set.
PIXELFORMATDESCRIPTOR pixelFormatRequest() {
    PIXELFORMATDESCRIPTOR request{};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 16;
    request.cDepthBits = 16;
    request.iLayerType = PFD_MAIN_PLANE;
    return request;
}

// A logical palette for a palettised format: each channel spread evenly.
HPALETTE makePalette(HDC deviceContext) {
    // The pixel format must be set on the device context before this, as it decides whether a
    // palette is needed. With 8 colour bits the palette gets 256 entries; for a format without
    // PFD_NEED_PALETTE the result is null, which hasPalette reports as none.
    PIXELFORMATDESCRIPTOR format{};
    DescribePixelFormat(deviceContext, GetPixelFormat(deviceContext), sizeof format, &format);
    if (!(format.dwFlags & PFD_NEED_PALETTE))
        return nullptr;
    const std::vector<PaletteColour> colours =
        paletteColours({format.cColorBits,
                        {format.cRedBits, format.cRedShift},
                        {format.cGreenBits, format.cGreenShift},
                        {format.cBlueBits, format.cBlueShift}});
    // LOGPALETTE ends in an array declared with one entry, and the real entries run on behind it,
    // so the memory is sized by hand. It holds one entry more than is used.
    std::vector<std::byte> storage(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = static_cast<WORD>(colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i)
        logical->palPalEntry[i] =
            PALETTEENTRY{colours[i].red, colours[i].green, colours[i].blue, 0};
    HPALETTE palette = CreatePalette(logical);
    if (!palette)
        return nullptr;
    if (HPALETTE replaced = SelectPalette(deviceContext, palette, FALSE))
        DeleteObject(replaced);
    RealizePalette(deviceContext);
    return palette;
}

DEVMODEA displayModeRequest(int width, int height, int bitsPerPixel) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // The system reads only the members named here; the refresh rate, for one, is left to it.
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bitsPerPixel);
    return mode;
}

// CDS_FULLSCREEN makes the change temporary: the stored desktop settings stay untouched, and
// restoreDesktopMode can return to them.
void switchDisplayMode(int width, int height, int bitsPerPixel) {
    DEVMODEA mode = displayModeRequest(width, height, bitsPerPixel);
    // Without the mode the window covers the screen as it is.
    ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN);
}

} // namespace

NativeWindow::NativeWindow() : native(std::make_unique<Native>()) {}

NativeWindow::~NativeWindow() {
    // The context goes first, while the window whose device context it draws to still exists.
    deleteContext();
    if (!native->window)
        return;
    // Every later message, the destruction's own included, gets the default handling.
    SetWindowLongPtrA(native->window, GWLP_USERDATA, 0);
    DestroyWindow(native->window);
}

bool NativeWindow::open(const WindowRequest& request) {
    // Stored before the window is created, because Create and the first Size arrive inside
    // CreateWindowExA.
    native->procedure = request.procedure;
    const DWORD exStyle = request.fullscreen ? kFullscreenExStyle : kWindowedExStyle;
    const DWORD style = request.fullscreen ? kFullscreenStyle : kWindowedStyle;
    RECT bounds{0, 0, request.width, request.height};
    // Grows the client size by the frame of the chosen style. With a frame of 8 at each side, a
    // width of 640 becomes -8 to 648, so the window is 656 wide.
    AdjustWindowRectEx(&bounds, style, FALSE, exStyle);
    int width = bounds.right - bounds.left;
    int height = bounds.bottom - bounds.top;
    if (request.fullscreen) {
        switchDisplayMode(request.width, request.height, request.bitsPerPixel);
        // Read after the switch, so it is the size the screen really has: if 640 x 480 was refused
        // on a 1920 x 1080 desktop, the window covers 1920 x 1080.
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    // Creation sends the procedure its creation and first size messages.
    HWND window =
        CreateWindowExA(exStyle, kClassName, request.title ? request.title : "", style, 0, 0, width,
                        height, nullptr, nullptr, moduleInstance(), native.get());
    if (!window)
        return false;
    native->window = window;
    // Wine draws into a window that was never shown through a stand-in surface
    // that loses the depth-tested picture; a hidden window (capture, tests) is
    // therefore shown, without taking the focus.
    if (request.hidden)
        ShowWindow(window, SW_SHOWNOACTIVATE);
    return true;
}

bool NativeWindow::createContext() {
    if (native->renderingContext)
        return wglMakeCurrent(native->deviceContext, native->renderingContext) != FALSE;
    if (!native->window)
        return false;
    // The class's own device context stays valid for the life of the window.
    native->deviceContext = GetDC(native->window);
    // The order matters: a window's pixel format can be set only once, the palette depends on it,
    // and wglCreateContext fails without it.
    const PIXELFORMATDESCRIPTOR request = pixelFormatRequest();
    SetPixelFormat(native->deviceContext, ChoosePixelFormat(native->deviceContext, &request),
                   &request);
    native->palette = makePalette(native->deviceContext);
    native->renderingContext = wglCreateContext(native->deviceContext);
    if (!native->renderingContext)
        return false;
    return wglMakeCurrent(native->deviceContext, native->renderingContext) != FALSE;
}

// Handles are cleared as they are freed, so a second call, such as the destructor's after an
// explicit one, does nothing.
void NativeWindow::deleteContext() {
    if (native->renderingContext) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(native->renderingContext);
        native->renderingContext = nullptr;
    }
    if (native->palette) {
        DeleteObject(native->palette);
        native->palette = nullptr;
    }
}

bool NativeWindow::hasContext() const {
    return native->renderingContext != nullptr;
}

bool NativeWindow::hasPalette() const {
    return native->palette != nullptr;
}

void NativeWindow::realisePalette() {
    if (!native->renderingContext || !native->palette)
        return;
    wglMakeCurrent(native->deviceContext, native->renderingContext);
    // Makes the next RealizePalette map all colours afresh instead of keeping the mapping from
    // before another program changed the system palette.
    UnrealizeObject(native->palette);
    SelectPalette(native->deviceContext, native->palette, FALSE);
    RealizePalette(native->deviceContext);
}

void NativeWindow::show() {
    ShowWindow(native->window, SW_SHOW);
    // Sends a pending WM_PAINT straight to windowProcedure, past the queue, so the procedure may
    // run before this returns.
    UpdateWindow(native->window);
}

void NativeWindow::minimise() {
    ShowWindow(native->window, SW_MINIMIZE);
    UpdateWindow(native->window);
}

void NativeWindow::restore() {
    ShowWindow(native->window, SW_RESTORE);
    UpdateWindow(native->window);
}

// BeginPaint empties the update region. When the procedure answers a Paint itself and skips this,
// the system keeps sending WM_PAINT.
void NativeWindow::validate() {
    PAINTSTRUCT paint;
    BeginPaint(native->window, &paint);
    EndPaint(native->window, &paint);
}

void NativeWindow::setCaption(const char* text) {
    SetWindowTextA(native->window, text ? text : "");
}

const char* NativeWindow::caption() const {
    GetWindowTextA(native->window, native->caption, sizeof native->caption);
    return native->caption;
}

void NativeWindow::swapBuffers() {
    // The device context is fetched by createContext, which has to come first.
    SwapBuffers(native->deviceContext);
}

void NativeWindow::clientSize(int& width, int& height) const {
    RECT client{};
    GetClientRect(native->window, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
}

// While captured, moves outside the window arrive too, with coordinates that may be negative: x =
// -5 is packed as 0xFFFB and must be read as a signed 16-bit value.
void NativeWindow::captureMouse(bool captured) {
    if (captured)
        SetCapture(native->window);
    else
        ReleaseCapture();
}

// Changes the mode alone; the style and size that open gave the window are not touched here.
void NativeWindow::enterFullscreen(int width, int height, int bitsPerPixel) {
    switchDisplayMode(width, height, bitsPerPixel);
}

void NativeWindow::leaveFullscreen() {
    restoreDesktopMode();
}

void restoreDesktopMode() {
    // A null mode means the stored desktop settings, which also does no harm when no switch took
    // place.
    ChangeDisplaySettingsA(nullptr, 0);
}

bool startVideo() {
    // Runs once, and a failure is remembered as well: later calls return false without another
    // try.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        // CS_OWNDC gives each window one lasting device context, which createContext keeps without
        // releasing. The redraw styles repaint the whole client area when its size changes.
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = moduleInstance();
        windowClass.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WINLOGO));
        windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        windowClass.lpszClassName = kClassName;
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered;
}

bool videoHasScreen() {
    return true;
}

void showCursor(bool visible) {
    // The system keeps a counter rather than a flag: two hides need two shows before the cursor is
    // back.
    ShowCursor(visible ? TRUE : FALSE);
}

// The window procedure swallows the screen saver's and power-saving's commands.
void keepScreenSaverOff() {}

void postQuitMessage(int exitCode) {
    PostQuitMessage(exitCode);
}

bool takePlatformQuit(WindowMessage& out) {
    MSG message;
    // The filter takes the quit alone and leaves other posted messages queued, as takeMessage
    // needs when a script supplies the events.
    if (!PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        return false;
    out = WindowMessage{MessageKind::Quit, low32(message.wParam)};
    return true;
}

void forgetPlatformQuit() {
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

// The quit comes when the system's queue gives it, after the messages before it.
bool takePlatformMessage(WindowMessage& out, std::deque<WindowMessage>&) {
    MSG message;
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (message.message == WM_QUIT) {
        out = WindowMessage{MessageKind::Quit, low32(message.wParam)};
        return true;
    }
    TranslateMessage(&message);
    // Runs windowProcedure before returning. The caller gets Dispatched so that it does not handle
    // the message a second time, and nothing is ever left over for the second parameter.
    DispatchMessageA(&message);
    out = WindowMessage{MessageKind::Dispatched};
    return true;
}

// DefWindowProcA has had every message the procedure left alone.
void defaultWindowProcedure(const WindowMessage&) {}
