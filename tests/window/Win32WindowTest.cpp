// The Win32 window of the application under Wine: the window class, the
// styles, the pixel format and context, and the window procedure's reactions
// to real messages sent and posted to the window.
#include "app/GLApplication.h"
#include "window/win32/Palette.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// These tests open the application's window with real Win32 calls, find it again by its class
// name, and compare what the system reports with what was asked for. The fixture owns the settings
// and the application, which gets a pointer to those settings, so a size or an activation that the
// window procedure records can be read back from them. Messages are either sent, which runs the
// window procedure before the call returns, or posted and then taken by the application's own
// loop. Tests that install a hook remove it themselves, because it would otherwise act on later
// tests in this thread. The palette test at the end needs no window.
HWND demoWindow() {
    return FindWindowA("brolvane", nullptr);
}

// The cursor's show count without changing it.
int cursorCount() {
    // ShowCursor has no way to ask: it moves the count by one and returns the new value. Lowering
    // first and raising second ends on the starting count, so 0 goes to -1 and comes back as 0.
    ShowCursor(FALSE);
    return ShowCursor(TRUE);
}

struct Mode {
    DWORD width = 0;
    DWORD height = 0;
};

Mode currentMode() {
    DEVMODEA mode{};
    // The caller must fill in dmSize before the call, since the system uses it to tell which
    // layout of the structure it was given.
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return {mode.dmPelsWidth, mode.dmPelsHeight};
}

// Walks the display's modes by index until the call fails, which marks the end of the list. Size
// alone is compared, so a mode counts at whatever colour depth or refresh rate it is listed.
bool displayOffers(DWORD width, DWORD height) {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    for (DWORD i = 0; EnumDisplaySettingsA(nullptr, i, &mode); ++i)
        if (mode.dmPelsWidth == width && mode.dmPelsHeight == height)
            return true;
    return false;
}

class Win32WindowTest : public ::testing::Test {
protected:
    // The assertions here return from this helper, not from the test that called it. A new
    // application is built before the assignment would destroy an old one, so a test that opens
    // twice resets `app` in between.
    void open(bool fullscreen) {
        settings.title = ".brolvane";
        settings.width = 800;
        settings.height = 600;
        settings.bitsPerPixel = 32;
        settings.fullscreen = fullscreen ? 1 : 0;
        app = std::make_unique<GLApplication>();
        app->setSettings(&settings);
        ASSERT_NO_THROW(app->openWindow());
        window = demoWindow();
        ASSERT_NE(window, nullptr);
    }

    // SendMessageA returns after the window procedure has handled the message, so a test can check
    // the effects on the next line without running a message loop.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(window, message, wParam, lParam);
    }

    AppState& state() { return *app->getState(); }

    // Declared before `app` so that it is destroyed after it: the application holds a pointer to
    // these settings for as long as it lives.
    DisplaySettings settings;
    std::unique_ptr<GLApplication> app;
    HWND window = nullptr;
};

TEST_F(Win32WindowTest, TheClassHasTheDemosFields) {
    open(false);
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), "brolvane", &info));
    EXPECT_EQ(info.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
    EXPECT_EQ(info.cbClsExtra, 0);
    EXPECT_EQ(info.cbWndExtra, 0);
    // Stock icons and cursors are shared, so loading one again gives the same handle and comparing
    // handles is enough.
    EXPECT_EQ(info.hIcon, LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_WINLOGO)));
    EXPECT_EQ(info.hCursor, LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
    EXPECT_EQ(info.hbrBackground, nullptr);
    EXPECT_EQ(info.lpszMenuName, nullptr);
}

TEST_F(Win32WindowTest, WindowedIsAFramedWindowAtTheCornerWithTheClientSizeAsked) {
    const Mode before = currentMode();
    open(false);
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    // Showing the window sets the visible bit, so it is masked out; the remaining style bits must
    // match exactly.
    EXPECT_EQ(style & ~WS_VISIBLE, 0x06CF0000u);
    // The mask picks out two bits, and both must be set. Other extended bits are ignored.
    EXPECT_EQ(exStyle & 0x40100u, 0x40100u);
    RECT client{};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height. Getting
    // the full 800 x 600 here means the frame was added around the size asked for, not taken out
    // of it.
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(currentMode().width, before.width);
    EXPECT_EQ(currentMode().height, before.height);
    EXPECT_EQ(cursorCount(), 0);
}

TEST_F(Win32WindowTest, TheContextIsCurrentOnADoubleBufferedFormatWithDepth) {
    open(false);
    EXPECT_NE(wglGetCurrentContext(), nullptr);
    // With CS_OWNDC this is the window's private device context, which carries the pixel format
    // set on it and needs no release.
    HDC deviceContext = GetDC(window);
    PIXELFORMATDESCRIPTOR format{};
    ASSERT_NE(
        DescribePixelFormat(deviceContext, GetPixelFormat(deviceContext), sizeof format, &format),
        0);
    const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    EXPECT_EQ(format.dwFlags & wanted, wanted);
    // The system picks the nearest format it has, so the depths are lower bounds, not exact
    // values.
    EXPECT_GE(format.cDepthBits, 16);
    EXPECT_GE(format.cColorBits, 16);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    // A true-colour format needs no palette: the palette messages find none.
    EXPECT_EQ(send(WM_QUERYNEWPALETTE), 0);
    EXPECT_EQ(send(WM_PALETTECHANGED, 0), 0);
}

struct KeyCase {
    UINT message;
    WPARAM code;
    int expected; // the table's entry afterwards; -1: no entry
};

TEST_F(Win32WindowTest, PlainKeyMessagesKeepTheKeyTable) {
    open(false);
    // The rows run in order on one table, so each press is undone by a later row: 'A' goes down in
    // the third and up in the last. Code 255 must have an entry and 256 must not, and a system key
    // press must leave its entry at 0.
    const KeyCase cases[] = {
        {WM_KEYDOWN, VK_ESCAPE, 1}, {WM_KEYUP, VK_ESCAPE, 0}, {WM_KEYDOWN, 'A', 1},
        {WM_KEYDOWN, 255, 1},       {WM_KEYUP, 255, 0},       {WM_KEYDOWN, 256, -1},
        {WM_SYSKEYDOWN, 'B', 0},    {WM_KEYUP, 'A', 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(send(c.message, c.code, 1), 0) << c.message << " " << c.code;
        // For 256 there is no entry to read, so the index must not be used.
        if (c.expected >= 0) {
            EXPECT_EQ(state().keys[c.code], c.expected) << c.message << " " << c.code;
        }
    }
    // The sum catches a write to an entry other than the one sent, for example 256 cut down to a
    // byte and stored at 0.
    int set = 0;
    for (int key : state().keys)
        set += key;
    EXPECT_EQ(set, 0);
}

TEST_F(Win32WindowTest, SizeKeepsTheSettingsAndTheViewportUnlessMinimised) {
    open(false);
    // The message packs the width in the low word and the height in the high word.
    send(WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 480);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // 45 degrees vertically: m11 = cot(22.5 deg), m00 = m11 / aspect.
    EXPECT_NEAR(projection[5], 2.4142135f, 1e-5f);
    // The matrix is stored by columns, so 0 and 5 are its first two diagonal entries. At 640 x 480
    // the expected value is 2.4142135 * 0.75, about 1.81066.
    EXPECT_NEAR(projection[0], 2.4142135f * 480.0f / 640.0f, 1e-5f);
    // A minimised window reports a size of 0 x 0. Keeping it would lose the real size and leave a
    // zero height for the aspect ratio.
    send(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(settings.height, 480);
}

TEST_F(Win32WindowTest, ActivateMarksTheWindowInactiveWhileMinimised) {
    open(false);
    // The high word of wParam says whether the window is minimised, and it outweighs the WA_ACTIVE
    // in the low word.
    send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 1));
    EXPECT_FALSE(settings.active);
    send(WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0));
    EXPECT_TRUE(settings.active);
}

TEST_F(Win32WindowTest, TheLeftButtonCapturesTheMouse) {
    open(false);
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(state().mouse.leftButton);
    // Capture keeps mouse messages coming to this window when the pointer leaves it, so the
    // button's release is not missed.
    EXPECT_EQ(GetCapture(), window);
    send(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_FALSE(state().mouse.leftButton);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Win32WindowTest, PaintingValidatesTheWindow) {
    open(false);
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_TRUE(GetUpdateRect(window, nullptr, FALSE));
    // UpdateWindow sends the paint message straight to the window procedure. If that did not
    // validate the region, the system would go on producing paint messages.
    UpdateWindow(window);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

// The system commands that reached the default window procedure: it tells
// the thread's computer-based-training hook of each before carrying it out.
std::vector<WPARAM>& defaultSysCommands() {
    // A hook procedure gets no pointer of the caller's own, so the record is a static that the
    // test clears before use.
    static std::vector<WPARAM> commands;
    return commands;
}

LRESULT CALLBACK recordSysCommand(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_SYSCOMMAND)
        defaultSysCommands().push_back(wParam);
    // The result matters: a non-zero value from this hook would stop the command from being
    // carried out.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Win32WindowTest, ScreenSaverAndPowerSavingAreSwallowedOtherCommandsAreNot) {
    open(false);
    defaultSysCommands().clear();
    HHOOK hook = SetWindowsHookExA(WH_CBT, recordSysCommand, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Wine's default procedure does nothing with these either: only the hook
    // tells whether the demo's procedure kept them from it.
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_SCREENSAVE), 0);
    EXPECT_EQ(send(WM_SYSCOMMAND, SC_MONITORPOWER, 2), 0);
    EXPECT_TRUE(defaultSysCommands().empty());
    EXPECT_TRUE(IsWindow(window));
    // The default handling of the close command closes the window.
    send(WM_SYSCOMMAND, SC_CLOSE);
    UnhookWindowsHookEx(hook);
    // Finding the close command here also proves that the hook was recording, which gives the
    // empty list above its meaning.
    EXPECT_EQ(defaultSysCommands(), std::vector<WPARAM>{SC_CLOSE});
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(app->hasContext());
}

struct Ending {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

TEST_F(Win32WindowTest, CloseAltF4AndEscapeEndTheLoopWithZero) {
    // Bit 29 of a key message's lParam marks Alt as held down.
    const Ending endings[] = {
        {"close", WM_CLOSE, 0, 0},
        {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 << 29},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, 1},
    };
    for (const Ending& ending : endings) {
        open(false);
        // Posted, not sent, so that the message waits in the queue until run() takes it.
        ASSERT_TRUE(PostMessageA(window, ending.message, ending.wParam, ending.lParam));
        EXPECT_EQ(app->run(), 0) << ending.name;
        // Escape has to end the loop, but the window need not be gone until the application is
        // destroyed, so these checks leave it out.
        if (ending.message != WM_KEYDOWN) {
            // Released once, with one quit message.
            EXPECT_FALSE(IsWindow(window)) << ending.name;
            EXPECT_FALSE(app->hasContext()) << ending.name;
            MSG left;
            // Removing a leftover quit also keeps it from ending the next pass's loop at once.
            EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << ending.name;
        }
        app.reset();
        EXPECT_FALSE(IsWindow(window)) << ending.name;
    }
}

TEST_F(Win32WindowTest, ReleasedWindowGetsOnlyTheDefaultHandling) {
    open(false);
    // The fixture destroys the application afterwards, so its destructor also runs with the window
    // already released.
    app->releaseWindow();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(app->hasContext());
    // The destruction's own message did not post a quit.
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Win32WindowTest, ARefusedWindowIsReportedAsText) {
    // A hook that refuses every window makes the creation itself fail.
    HHOOK refuse = SetWindowsHookExA(
        WH_CBT,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            // A non-zero answer to HCBT_CREATEWND makes the system abandon the window, and the
            // creating call returns null.
            return code == HCBT_CREATEWND ? 1 : CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, GetCurrentThreadId());
    ASSERT_NE(refuse, nullptr);
    settings.title = ".brolvane";
    settings.fullscreen = 0;
    // A local application is used because the fixture's open() asserts that nothing is thrown.
    GLApplication refused;
    refused.setSettings(&settings);
    const char* raised = nullptr;
    try {
        refused.openWindow();
    } catch (const char* text) {
        raised = text;
    }
    // Unhooked before the assertions: a failed ASSERT returns at once and would leave the hook
    // refusing windows in later tests.
    UnhookWindowsHookEx(refuse);
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised, "ERROR: Creating OpenGL Window!");
    EXPECT_EQ(demoWindow(), nullptr);
}

// The display's modes decide what fullscreen can do: Wine's virtual desktop
// offers 800 x 600, a bare X screen offers only its own mode.
TEST_F(Win32WindowTest, FullscreenSwitchesTheModeCoversTheScreenAndRestoresIt) {
    const Mode desktop = currentMode();
    // A desktop already at 800 x 600 counts as not offered, since a switch to the same mode could
    // not be seen.
    const bool offered = displayOffers(800, 600) && (desktop.width != 800 || desktop.height != 600);
    open(true);
    const Mode shown = currentMode();
    if (offered) {
        EXPECT_EQ(shown.width, 800u);
        EXPECT_EQ(shown.height, 600u);
    } else {
        // Without the mode the window covers the screen as it is.
        EXPECT_EQ(shown.width, desktop.width);
        EXPECT_EQ(shown.height, desktop.height);
    }
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    EXPECT_EQ(style & ~WS_VISIBLE, 0x86000000u);
    // With the same mask as the windowed test, the higher bit must be set and the lower one clear.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)) & 0x40100u, 0x40000u);
    RECT frame{};
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(static_cast<DWORD>(frame.right), shown.width);
    EXPECT_EQ(static_cast<DWORD>(frame.bottom), shown.height);
    // The settings take the size really shown: on a 1024 x 768 desktop without the mode asked for,
    // the width becomes 1024, not 800.
    EXPECT_EQ(settings.width, static_cast<int>(shown.width));
    // The cursor is drawn while the count is 0 or more, so -1 hides it.
    EXPECT_EQ(cursorCount(), -1);

    // Losing activation minimises and gives the desktop its mode; regaining switches back.
    send(WM_ACTIVATEAPP, FALSE);
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(currentMode().width, desktop.width);
    send(WM_ACTIVATEAPP, TRUE);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(currentMode().width, shown.width);

    // Destroying the application has to undo both the mode switch and the hidden cursor.
    app.reset();
    EXPECT_EQ(currentMode().width, desktop.width);
    EXPECT_EQ(currentMode().height, desktop.height);
    EXPECT_EQ(cursorCount(), 0);
}

TEST(PaletteTest, EachChannelIsSpreadEvenlyFromZeroTo255) {
    // 8 colour bits as 3-3-2 with red lowest.
    const std::vector<PaletteColour> colours = paletteColours({8, {3, 0}, {3, 3}, {2, 6}});
    ASSERT_EQ(colours.size(), 256u);
    EXPECT_EQ(colours[0].red, 0);
    EXPECT_EQ(colours[7].red, 255);
    // An entry's index holds the channel values at their shifts, and each value is scaled by 255
    // over its maximum, rounding down: red 3 of 7 gives 765 / 7 = 109.
    EXPECT_EQ(colours[3].red, 3 * 255 / 7);
    EXPECT_EQ(colours[7 << 3].green, 255);
    EXPECT_EQ(colours[2 << 3].green, 2 * 255 / 7);
    EXPECT_EQ(colours[3 << 6].blue, 255);
    EXPECT_EQ(colours[1 << 6].blue, 85);
    EXPECT_EQ(colours[255].red, 255);
    EXPECT_EQ(colours[255].green, 255);
    EXPECT_EQ(colours[255].blue, 255);
    // 4 colour bits: 16 entries.
    EXPECT_EQ(paletteColours({4, {1, 0}, {2, 1}, {1, 3}}).size(), 16u);
    // With 16 colour bits the pixels hold their colours directly, so no table is made.
    EXPECT_TRUE(paletteColours({16, {5, 11}, {6, 5}, {5, 0}}).empty());
}

} // namespace
