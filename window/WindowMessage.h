// The messages of the window procedure, Windows-style, and the queue they
// come through: what every backend of the window layer gives the main loop,
// and what programs that script the loop (tests, capture) give it instead.
// No platform's headers or types here.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

enum class MessageKind {
    Create,
    Close,
    Destroy,
    Size,
    Activate,
    ActivateApp,
    Paint,
    KeyDown,
    KeyUp,
    SysKeyDown, // keys pressed with Alt
    SysKeyUp,
    LButtonDown,
    LButtonUp,
    MouseMove,
    SysCommand,
    QueryNewPalette,
    PaletteChanged,
    Quit,
    // Already handed to the window procedure by the platform's own dispatch.
    Dispatched,
    Other,
};

// wParam and lParam as the Windows messages carry them:
//   Size: wParam kSizeMinimized or 0, lParam width | height << 16.
//   Activate: high 16 bits of wParam non-zero while minimised.
//   ActivateApp: wParam non-zero when the application is activated.
//   Key messages: wParam the virtual-key code (may lie outside 0..255).
//   LButtonDown, LButtonUp, MouseMove: lParam x | y << 16 in the client area.
//   SysCommand: wParam the command (kScreenSave, kMonitorPower, ...).
//   PaletteChanged: wParam non-zero when this window changed the palette.
//   Quit: wParam the exit code.
struct WindowMessage {
    MessageKind kind = MessageKind::Other;
    std::uint32_t wParam = 0;
    std::uint32_t lParam = 0;
};

inline constexpr std::uint32_t kSizeMinimized = 1;
inline constexpr std::uint32_t kVirtualKeyF4 = 0x73;
inline constexpr std::uint32_t kScreenSave = 0xF140;
inline constexpr std::uint32_t kMonitorPower = 0xF170;

// What the window procedure answers: a result, or none for the platform's
// default handling of the message.
using ProcedureResult = std::optional<std::intptr_t>;
using WindowProcedure = std::function<ProcedureResult(const WindowMessage& message)>;

inline std::uint32_t packSize(int width, int height) {
    return (static_cast<std::uint32_t>(width) & 0xFFFFu) |
           ((static_cast<std::uint32_t>(height) & 0xFFFFu) << 16);
}

// Takes the next message, removing it; false when there is none. Messages
// posted here come first, then the quit message, then new events.
bool takeMessage(WindowMessage& message);
void postMessage(const WindowMessage& message);
void postQuitMessage(int exitCode);
// Forgets posted messages and a posted quit (a new main loop begins).
void clearPostedMessages();

// Where new messages come from: the platform's events, or a script that gives
// the messages themselves. The source fills the message and returns true, or
// returns false when there is none. An empty source restores the platform's.
using EventSource = std::function<bool(WindowMessage& message)>;
void setEventSource(EventSource source);

// The platform's own handling of a message the procedure left to it.
void defaultWindowProcedure(const WindowMessage& message);
