#include "system/MemoryReuse.h"

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstddef>
#endif

void keepFreedMemory() {
#if defined(__GLIBC__)
    // The largest threshold the C library takes on 64 bits; a texture of the
    // demo's largest size is far below it, so textures come from the heap and
    // go back to it.
    constexpr std::size_t kLargestMapThreshold = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestMapThreshold));
    mallopt(M_TRIM_THRESHOLD, -1); // never trims
#endif
}
