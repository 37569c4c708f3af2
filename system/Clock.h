// Milliseconds since start-up, as an unsigned 32-bit count that wraps.
//
// Only the main loop and the timeline read it. Tests and the capture tool
// replace the source with a scripted or frame-exact one.
#pragma once

#include <cstdint>
#include <functional>

std::uint32_t tickCount();

// An empty source restores the program's own clock.
using TickSource = std::function<std::uint32_t()>;
void setTickSource(TickSource source);

// Counts from its own making on a tick count that runs from some earlier
// moment (GetTickCount runs from the system's start). The main loop holds
// ticks as floats, exact only below 2^24 ms (4.7 hours): a count from the
// system's start would give frame steps of 0 after some hours of uptime.
class ProgramClock {
public:
    explicit ProgramClock(TickSource systemCount);
    // Wraps after 49.7 days of the program, as the system's count does.
    std::uint32_t operator()() const { return systemCount() - start; }

private:
    TickSource systemCount;
    std::uint32_t start;
};
