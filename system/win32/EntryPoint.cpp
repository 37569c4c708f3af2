/*
 * Runs the demo from WinMain, whose arguments go unused, and returns demoMain's result.
 */
#include "system/EntryPoint.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return demoMain();
}
