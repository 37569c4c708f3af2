// A real OpenGL context for tests: a hidden window of the demo's window layer
// (under Xvfb in automated runs), current on the calling thread.
#pragma once

#include <string>

// Opens the context on the first call and keeps it until the process ends:
// closing it unloads the driver before the leak checker could name the
// driver's own allocations. Empty text when it works, else why not; a later
// call asking for another size fails, since one process has one context.
std::string openGlTestContext(int width, int height);
