// The SDL backend's key translation.
#pragma once

#include <cstdint>

// The Windows virtual-key code of an SDL key code; -1 when it has none.
int virtualKeyOf(std::int32_t sdlKeyCode);
