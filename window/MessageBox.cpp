/*
 * Writes a message box to standard error, hands it to the observer if one is set, and last shows
 * an SDL dialog when the environment allows one. The observer lives in a function-local static
 * that setMessageBoxObserver replaces and showMessageBox reads.
 */
#include "window/MessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {

MessageBoxObserver& observer() {
    static MessageBoxObserver instance;
    return instance;
}

bool dialogsAllowed() {
    // Only presence counts: CI set to "0" turns dialogs off too.
    if (std::getenv("BROLVANE_NO_DIALOG") || std::getenv("CI"))
        return false;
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
    return 0;
}

} // namespace

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    const char* shownCaption = caption ? caption : "Error";
    const char* shownText = text ? text : "";
    std::fprintf(stderr, "[%s] %s\n", shownCaption, shownText);
    std::fflush(stderr);
    // Called before the dialog, which blocks until someone answers it.
    if (observer())
        observer()(shownText, shownCaption);
    // The text is on standard error already; say so when no one saw the dialog.
    if (dialogsAllowed() &&
        SDL_ShowSimpleMessageBox(sdlFlags(icon), shownCaption, shownText, nullptr) != 0) {
        std::fprintf(stderr, "[%s] the dialog could not be shown: %s\n", shownCaption,
                     SDL_GetError());
        std::fflush(stderr);
    }
}

void setMessageBoxObserver(MessageBoxObserver newObserver) {
    observer() = std::move(newObserver);
}
