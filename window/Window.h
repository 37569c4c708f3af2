// The platform window layer: one OpenGL window on SDL2, its events as
// Windows-style messages, the display mode, the cursor and the screen saver.
//
// Nothing above this layer includes SDL. The application's window procedure
// reacts to the messages; this layer only makes and translates them.
#pragma once

#include "window/WindowMessage.h"

#include <cstdint>
#include <memory>

struct SDL_Window;

struct WindowRequest {
    const char* title = "";
    int width = 0; // client area
    int height = 0;
    bool hidden = false; // never shown: capture and tests
};

class NativeWindow {
public:
    // Null when the window cannot be made. The GL attributes of the request
    // (double buffer, 16 colour bits, 16-bit depth) are set before it is made.
    static std::unique_ptr<NativeWindow> create(const WindowRequest& request);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Makes the rendering context and makes it current on this thread.
    bool createContext();
    // Makes no context current and deletes it.
    void deleteContext();
    bool hasContext() const { return context != nullptr; }

    void show();
    void minimise();
    void restore();
    void setCaption(const char* text);
    const char* caption() const;
    void swapBuffers();
    void clientSize(int& width, int& height) const;

    // Exclusive fullscreen with the closest display mode to the request;
    // leaving it gives the desktop its own mode back.
    void enterFullscreen(int width, int height, int bitsPerPixel);
    void leaveFullscreen();

private:
    explicit NativeWindow(SDL_Window* window);
    SDL_Window* window;
    void* context = nullptr;
    // Set while a borderless window stands in for a display mode the screen lacks.
    bool coversScreen = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowedBounds;
};

// Starts the video subsystem once per process (the window class of the
// Windows form, which stays registered until the process ends); false when
// there is no display to open windows on.
bool startVideo();
// False when the started video driver has no screen to show a window on: SDL
// falls back to its offscreen driver when there is no display at all.
bool videoHasScreen();

void showCursor(bool visible);
void captureMouse(bool captured);
void keepScreenSaverOff();

// The Windows virtual-key code of an SDL key code; -1 when it has none.
int virtualKeyOf(std::int32_t sdlKeyCode);

// Makes the executable's folder the current one, so the song and the data
// beside it are found by their plain names.
bool enterExecutableDirectory();
