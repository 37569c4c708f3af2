// The application object: the window with its OpenGL context, the shared
// state with the key table and the clock, and the main loop.
#pragma once

#include "app/DisplaySettings.h"
#include "scenes/base/AppState.h"
#include "window/Window.h"

#include <cstdint>
#include <memory>

class GLApplication {
public:
    GLApplication();
    // The demo is destroyed through this base.
    virtual ~GLApplication();
    GLApplication(const GLApplication&) = delete;
    GLApplication& operator=(const GLApplication&) = delete;

    bool setSettings(DisplaySettings* newSettings);

    // Raise "ERROR: Register window!" or "ERROR: Creating OpenGL Window!" as text.
    bool openWindow();
    void createContext();
    void releaseWindow();
    void switchToFullscreen();
    void restoreDisplayMode();
    void realisePalette();
    // Viewport and perspective projection for the client area.
    void resize();

    // The reactions to the window's messages; no result leaves a message to
    // the platform's default handling.
    ProcedureResult windowProcedure(const WindowMessage& message);

    // The main loop: one message or one frame per pass. Returns the exit code.
    int run();
    // The same loop a pass at a time, for a host that calls back once per
    // frame (the browser): start it, then pass while it loops.
    enum class LoopPass { Message, Frame };
    void startLoop();
    LoopPass loopPass();
    bool looping() const { return state && state->running; }
    // The idle pass's clock step: the tick now, the frame step since the
    // previous pass, the pass count. Drivers that make frames themselves take it too.
    void advanceClock();
    // Shows the back buffer, as the idle pass does after its frame.
    void swapBuffers();
    int exitCode() const { return loopResult; }
    virtual void frame(float frameStep);

    AppState* getState() const { return state.get(); }
    DisplaySettings* getSettings() const { return settings; }
    bool hasContext() const { return window && window->hasContext(); }
    // The caption now shown; empty without a window.
    const char* caption() const;

protected:
    std::unique_ptr<NativeWindow> window;
    DisplaySettings* settings = nullptr; // borrowed
    std::unique_ptr<AppState> state;

private:
    void idlePass();
    void updateCaption();
    void activateApp(bool activated);
    ProcedureResult defaultProcedure(const WindowMessage& message);

    int loopResult = 0;
    bool cursorHidden = false;
    // The window procedure reaches this object from Create until the GL
    // window is released; afterwards every message gets the default handling.
    bool procedureAttached = false;
};
