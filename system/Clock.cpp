/*
 * Reads milliseconds from the installed source when there is one, and otherwise from the
 * platform's tick count.
 */
#include "system/Clock.h"

#include "system/SystemTicks.h"

namespace {

TickSource& source() {
    static TickSource instance;
    return instance;
}

} // namespace

std::uint32_t tickCount() {
    if (source())
        return source()();
    return systemTicks();
}

void setTickSource(TickSource newSource) {
    source() = std::move(newSource);
}
