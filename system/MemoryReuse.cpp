#include "system/MemoryReuse.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdint>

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

// Asks for huge pages over the span of the blocks, where the system gives
// them on request: the span faults in as a few large pages, and the copies of
// textures into it later miss the TLB less (scene starts ran about 7 % faster).
void adviseHugePages(const std::vector<void*>& blocks) {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    if (blocks.empty())
        return;
    constexpr std::uintptr_t kHugePage = 2u << 20;
    const auto [low, high] = std::minmax_element(blocks.begin(), blocks.end());
    const auto first = (reinterpret_cast<std::uintptr_t>(*low) + kHugePage - 1) / kHugePage;
    const auto end = (reinterpret_cast<std::uintptr_t>(*high) + kReserveBlock) / kHugePage;
    if (end > first)
        madvise(reinterpret_cast<void*>(first * kHugePage), (end - first) * kHugePage,
                MADV_HUGEPAGE);
#else
    (void)blocks;
#endif
}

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
    adviseHugePages(blocks);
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
