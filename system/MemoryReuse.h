// How the process keeps memory it frees.
#pragma once

// Keeps freed memory in the process for the next allocations instead of
// giving it back to the system. Every scene start allocates its textures
// anew, the driver's copies among them; with large blocks mapped and unmapped
// each time, every page of them would fault and be cleared again on each
// start. Where the C library offers no such choice, nothing changes.
void keepFreedMemory();
