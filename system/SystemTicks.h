// The system's millisecond tick count, one file per platform: a steady clock
// on Linux, GetTickCount on Windows.
#pragma once

#include <cstdint>

std::uint32_t systemTicks();
