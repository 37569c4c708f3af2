// The demo's own entry, called from the platform's: main on Linux, WinMain on
// Windows, where the demo is a Windows GUI program, so no console window opens
// beside it. Neither reads its arguments.
#pragma once

int demoMain();
