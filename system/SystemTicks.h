// The system's millisecond tick count, one file per platform: a steady clock
// on Linux and in the browser, GetTickCount (from the system's start) on
// Windows. It wraps at 2^32; the program's clock counts from its own start on it.
#pragma once

#include <cstdint>

std::uint32_t systemTicks();
