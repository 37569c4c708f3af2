#include "window/MessageBox.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

MessageBoxObserver& observer() {
    static MessageBoxObserver instance;
    return instance;
}

// Automated runs (tests, capture, CI) report the box and never wait on it.
bool dialogsAllowed() {
    return !std::getenv("BROLVANE_NO_DIALOG") && !std::getenv("CI");
}

UINT iconFlags(MessageIcon icon) {
    switch (icon) {
    case MessageIcon::Error:
        return MB_ICONERROR;
    case MessageIcon::Warning:
        return MB_ICONWARNING;
    case MessageIcon::Information:
        return MB_ICONINFORMATION;
    case MessageIcon::None:
        break;
    }
    return 0;
}

} // namespace

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    const char* shownText = text ? text : "";
    // The system's own default caption is "Error" as well.
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "Error", shownText);
    std::fflush(stderr);
    if (observer())
        observer()(shownText, caption ? caption : "Error");
    if (dialogsAllowed())
        MessageBoxA(nullptr, shownText, caption, MB_OK | iconFlags(icon));
}

void setMessageBoxObserver(MessageBoxObserver newObserver) {
    observer() = std::move(newObserver);
}
