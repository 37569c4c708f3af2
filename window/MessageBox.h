// The one message box of the whole program.
//
// Every box is written to standard error. A dialog is shown as well when a
// person can answer it: never in automated runs (BROLVANE_NO_DIALOG or CI set),
// never without a display.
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
