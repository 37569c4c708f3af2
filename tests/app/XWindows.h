// The X display seen from outside the demo, as a desktop user sees it.
#pragma once

#include <string>

#include <sys/types.h>

// True when a window of process `owner` has a caption starting with `prefix`.
bool windowShown(pid_t owner, const std::string& prefix);
// Presses and releases Escape in that window; false when there is none.
bool pressEscapeIn(pid_t owner, const std::string& prefix);
// Asks that window to close as a desktop's close button does (WM_DELETE_WINDOW);
// false when there is none.
bool requestClose(pid_t owner, const std::string& prefix);
