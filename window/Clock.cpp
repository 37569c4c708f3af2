/*
 * Returns the set source's count, or else SDL's milliseconds cut to 32 bits, which wrap after 49.7
 * days.
 */
#include "window/Clock.h"

#include <SDL.h>

namespace {

TickSource& source() {
    static TickSource instance;
    return instance;
}

} // namespace

std::uint32_t tickCount() {
    if (source())
        return source()();
    return static_cast<std::uint32_t>(SDL_GetTicks64());
}

void setTickSource(TickSource newSource) {
    source() = std::move(newSource);
}
