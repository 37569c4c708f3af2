/*
 * Cuts SDL's 64-bit milliseconds to 32 bits, wrapping after 49.7 days.
 */
#include "window/SystemTicks.h"

#include <SDL.h>

std::uint32_t systemTicks() {
    return static_cast<std::uint32_t>(SDL_GetTicks64());
}
