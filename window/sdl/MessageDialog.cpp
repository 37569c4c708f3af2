/*
 * Adds SDL dialogs to the program's message boxes once enableMessageDialogs has handed showDialog
 * to setMessageDialog. Without a display, showDialog does nothing.
 */
#include "window/MessageDialog.h"

#include "system/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool hasDisplay() {
    // Either variable is enough, X11's or Wayland's, and only its presence is tested.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
}

Uint32 sdlFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return SDL_MESSAGEBOX_ERROR;
    case MessageIcon::Warning:
        return SDL_MESSAGEBOX_WARNING;
    case MessageIcon::Information:
        return SDL_MESSAGEBOX_INFORMATION;
    case MessageIcon::None:
        break;
    }
    // No flag: the dialog appears without a kind.
    return 0;
}

// The text is on standard error already; say so when no one saw the dialog.
void showDialog(const char* text, const char* caption, MessageIcon icon) {
    const char* shownCaption = caption ? caption : "Error";
    if (hasDisplay() &&
        SDL_ShowSimpleMessageBox(sdlFlags(icon), shownCaption, text, nullptr) != 0) {
        std::fprintf(stderr, "[%s] the dialog could not be shown: %s\n", shownCaption,
                     SDL_GetError());
        std::fflush(stderr);
    }
}

} // namespace

void enableMessageDialogs() {
    setMessageDialog(showDialog);
}
