/*
 * Answers each tick reading from the replacement source if one is set, otherwise from a clock
 * counting from its first use.
 */
#include "system/Clock.h"

#include "system/SystemTicks.h"

#include <utility>

namespace {

// Built on first call, so it is ready even during static initialisation.
TickSource& source() {
    static TickSource instance;
    return instance;
}

// Started at the program's first reading of the clock.
const ProgramClock& programClock() {
    static const ProgramClock instance(systemTicks);
    return instance;
}

} // namespace

ProgramClock::ProgramClock(TickSource count)
    : systemCount(std::move(count)), start(systemCount()) {}

std::uint32_t tickCount() {
    if (source())
        return source()();
    return programClock()();
}

void setTickSource(TickSource newSource) {
    source() = std::move(newSource);
}
