#include "system/SystemTicks.h"

#include <chrono>

namespace {

const auto kStart = std::chrono::steady_clock::now();

} // namespace

// Counted from the start of the program, as SDL counts its ticks: a count from
// the system's start would come close to the 32-bit wrap on a machine that
// has run for weeks.
std::uint32_t systemTicks() {
    const auto elapsed = std::chrono::steady_clock::now() - kStart;
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
