#include "system/Workers.h"

// None: with mingw-w64's emulated thread-local storage a worker's thread_local
// objects (the extractor's state) are destroyed after their storage is freed,
// which corrupts the heap when the worker ends. Loading runs on the main thread.
unsigned machineWorkers() {
    return 0;
}
