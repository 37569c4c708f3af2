/*
 * Gives the steady clock's milliseconds, cut to 32 bits by the unsigned conversion.
 */
#include "system/SystemTicks.h"

#include <chrono>

std::uint32_t systemTicks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
