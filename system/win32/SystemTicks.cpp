/*
 * Returns GetTickCount's milliseconds since system start, which wrap after about 49.7 days.
 */
#include "system/SystemTicks.h"

#include <windows.h>

std::uint32_t systemTicks() {
    return GetTickCount();
}
