// A window class that cannot be registered is raised as text, and the display
// mode is left as it was. Its own process: the class is registered once.
#include "app/GLApplication.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

DWORD currentWidth() {
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    return mode.dmPelsWidth;
}

TEST(Win32RegisterTest, AClassThatCannotBeRegisteredIsRaisedAndTheModeIsLeftAlone) {
    // The class name taken already makes the registration fail.
    WNDCLASSA taken{};
    taken.lpfnWndProc = DefWindowProcA;
    taken.hInstance = GetModuleHandleA(nullptr);
    taken.lpszClassName = "brolvane";
    ASSERT_NE(RegisterClassA(&taken), 0);
    const DWORD before = currentWidth();

    DisplaySettings settings;
    settings.title = ".brolvane";
    settings.width = 800;
    settings.height = 600;
    settings.bitsPerPixel = 32;
    settings.fullscreen = 1;
    GLApplication app;
    app.setSettings(&settings);
    const char* raised = nullptr;
    try {
        app.openWindow();
    } catch (const char* text) {
        raised = text;
    }
    ASSERT_NE(raised, nullptr);
    EXPECT_STREQ(raised, "ERROR: Register window!");
    EXPECT_EQ(currentWidth(), before);
    EXPECT_EQ(FindWindowA("brolvane", nullptr), nullptr);
}

} // namespace
