// How the process keeps memory it frees.
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

// Keeps freed memory in the process for the next allocations instead of
// giving it back to the system. Every scene start allocates its textures
// anew, the driver's copies among them; with large blocks mapped and unmapped
// each time, every page of them would fault and be cleared again on each
// start. Where the C library offers no such choice, nothing changes.
void keepFreedMemory();

// Heap the calling thread is about to fill, made present ahead: the blocks
// come from the caller's heap, and a thread of its own touches their pages
// while the caller does other work. Freed, they stay in the heap (see
// keepFreedMemory), so the caller's next allocations fault no page in. Does
// nothing where freed memory is not kept or no thread starts.
class HeapReserve {
public:
    explicit HeapReserve(std::size_t bytes);
    ~HeapReserve() { release(); }
    HeapReserve(const HeapReserve&) = delete;
    HeapReserve& operator=(const HeapReserve&) = delete;

    // Waits for the touching and gives the blocks back to the heap.
    void release();

private:
    std::vector<void*> blocks;
    std::thread toucher;
};
