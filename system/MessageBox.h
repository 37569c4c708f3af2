// The one message box of the whole program.
//
// Every box is written to standard error. A dialog is shown as well once the
// window layer has been asked to show them (enableMessageDialogs) and a person
// can answer it: never in automated runs (BROLVANE_NO_DIALOG or CI set).
#pragma once

#include <functional>
#include <string_view>

enum class MessageIcon { None, Error, Warning, Information };

// A null caption stands for the system's default caption, "Error".
void showMessageBox(const char* text, const char* caption = nullptr,
                    MessageIcon icon = MessageIcon::None);

// Tests watch the boxes through an observer; an empty one removes it.
using MessageBoxObserver = std::function<void(std::string_view text, std::string_view caption)>;
void setMessageBoxObserver(MessageBoxObserver observer);

// How the window layer shows a box as a dialog (caption as given, possibly
// null); an empty one, as at the start, shows none.
using MessageDialog = std::function<void(const char* text, const char* caption, MessageIcon icon)>;
void setMessageDialog(MessageDialog dialog);
