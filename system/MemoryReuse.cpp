#include "system/MemoryReuse.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
constexpr bool kFreedMemoryKept = true;
#else
constexpr bool kFreedMemoryKept = false;
#endif

// The largest threshold the C library takes on 64 bits; a texture of the
// demo's largest size is far below it. Blocks of a reserve stay below it, so
// they come from the heap and go back to it.
constexpr std::size_t kLargestMapThreshold = 32 * 1024 * 1024;
constexpr std::size_t kReserveBlock = kLargestMapThreshold / 4;

} // namespace

void keepFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestMapThreshold));
    mallopt(M_TRIM_THRESHOLD, -1); // never trims
#endif
}

HeapReserve::HeapReserve(std::size_t bytes) {
    if (!kFreedMemoryKept)
        return;
    for (std::size_t taken = 0; taken < bytes; taken += kReserveBlock)
        if (void* block = std::malloc(kReserveBlock))
            blocks.push_back(block);
    try {
        toucher = std::thread([this] {
            for (void* block : blocks)
                std::memset(block, 0, kReserveBlock);
        });
    } catch (const std::system_error&) {
    }
}

void HeapReserve::release() {
    if (toucher.joinable())
        toucher.join();
    for (void* block : blocks)
        std::free(block);
    blocks.clear();
}
