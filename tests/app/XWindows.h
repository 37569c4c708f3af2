// The X display seen from outside the demo, as a desktop user sees it.
#pragma once

#include <string>

// True when a top-level window's caption starts with `prefix`.
bool windowShown(const std::string& prefix);
// Presses and releases Escape in that window; false when there is none.
bool pressEscapeIn(const std::string& prefix);
