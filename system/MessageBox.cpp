/*
 * Writes each message to standard error, then passes it to the observer and the dialog if they are
 * set. The flush comes first, so the text is out before a dialog can block.
 */
#include "system/MessageBox.h"

#include <cstdio>
#include <cstdlib>

namespace {

MessageBoxObserver& observer() {
    static MessageBoxObserver instance;
    return instance;
}

MessageDialog& dialog() {
    static MessageDialog instance;
    return instance;
}

bool automatedRun() {
    // Being set is enough, even to an empty value.
    return std::getenv("BROLVANE_NO_DIALOG") || std::getenv("CI");
}

} // namespace

void showMessageBox(const char* text, const char* caption, MessageIcon icon) {
    const char* shownCaption = caption ? caption : "Error";
    const char* shownText = text ? text : "";
    std::fprintf(stderr, "[%s] %s\n", shownCaption, shownText);
    std::fflush(stderr);
    if (observer())
        observer()(shownText, shownCaption);
    // Gets the original caption, so null still reaches the dialog.
    if (dialog() && !automatedRun())
        dialog()(shownText, caption, icon);
}

void setMessageBoxObserver(MessageBoxObserver newObserver) {
    observer() = std::move(newObserver);
}

void setMessageDialog(MessageDialog newDialog) {
    dialog() = std::move(newDialog);
}
