#include "system/Workers.h"

#include <algorithm>
#include <thread>

// As many workers as the machine has cores, and at least one.
unsigned machineWorkers() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}
