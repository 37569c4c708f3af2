// The platform window layer: one OpenGL window, its messages for the
// application's window procedure, the display mode, the cursor and the screen
// saver. One backend per platform, beside this header: sdl/ on Linux and in
// the browser (SDL2; in the browser its WebGL context runs the fixed-function
// layer of webgl/), win32/ on Windows (Win32 and WGL).
//
// Nothing above this layer includes a platform's headers. The application's
// window procedure reacts to the messages; this layer only makes, translates
// and delivers them.
#pragma once

#include "window/WindowMessage.h"

#include <cstdint>
#include <memory>

struct WindowRequest {
    const char* title = "";
    int width = 0; // client area
    int height = 0;
    bool hidden = false; // never shown: capture and tests
    // Switch the display to width x height x bitsPerPixel and cover the screen.
    bool fullscreen = false;
    int bitsPerPixel = 32;
    // Receives the window's messages from its creation on, Create and the
    // first Size included; empty for a bare context (tests, tools).
    WindowProcedure procedure{};
};

class NativeWindow {
public:
    NativeWindow();
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Makes the window; false when it cannot be made. In fullscreen the display
    // mode is switched first. The pixel format asks for double buffering, 16
    // colour bits and a 16-bit depth buffer; the platform picks the closest.
    bool open(const WindowRequest& request);
    // A window opened without a procedure; null when it cannot be made.
    static std::unique_ptr<NativeWindow> create(const WindowRequest& request);

    // Makes the rendering context (and a palette when the format needs one)
    // and makes it current on this thread.
    bool createContext();
    // Makes no context current and deletes it and the palette.
    void deleteContext();
    bool hasContext() const;
    bool hasPalette() const;
    // Selects and realises the palette again.
    void realisePalette();

    void show();
    void minimise();
    void restore();
    // Marks the window as painted.
    void validate();
    void setCaption(const char* text);
    const char* caption() const;
    void swapBuffers();
    void clientSize(int& width, int& height) const;
    void captureMouse(bool captured);

    // The display mode of the request while the window covers the screen;
    // leaving it gives the desktop its own mode back.
    void enterFullscreen(int width, int height, int bitsPerPixel);
    void leaveFullscreen();

    struct Native;

private:
    std::unique_ptr<Native> native;
};

// Gives the desktop its own display mode back once the window is gone.
void restoreDesktopMode();

// Starts the video subsystem once per process (registers the window class,
// which stays registered until the process ends); false when that fails.
bool startVideo();
// False when the started video driver has no screen to show a window on: SDL
// falls back to its offscreen driver when there is no display at all.
bool videoHasScreen();

void showCursor(bool visible);
void keepScreenSaverOff();
