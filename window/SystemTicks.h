// The system's millisecond tick count, one file per platform: SDL's ticks on
// Linux, GetTickCount on Windows.
#pragma once

#include <cstdint>

std::uint32_t systemTicks();
