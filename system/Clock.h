// Milliseconds since start-up, as an unsigned 32-bit count that wraps.
//
// Only the main loop and the timeline read it. Tests and the capture tool
// replace the source with a scripted or frame-exact one.
#pragma once

#include <cstdint>
#include <functional>

std::uint32_t tickCount();

// An empty source restores the system's tick count.
using TickSource = std::function<std::uint32_t()>;
void setTickSource(TickSource source);
