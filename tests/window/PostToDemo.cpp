// Posts one message to the running demo's window from another process, as the
// system does when the user presses a key or closes the window:
//   post-to-demo close|escape
// Exit status: 0 posted, 1 no demo window, 2 a bad command line.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "close") != 0 && std::strcmp(argv[1], "escape") != 0)) {
        std::fprintf(stderr, "usage: post-to-demo close|escape\n");
        return 2;
    }
    HWND demo = FindWindowA("brolvane", nullptr);
    if (!demo) {
        std::fprintf(stderr, "post-to-demo: no demo window\n");
        return 1;
    }
    const bool close = std::strcmp(argv[1], "close") == 0;
    const BOOL posted =
        close ? PostMessageA(demo, WM_CLOSE, 0, 0) : PostMessageA(demo, WM_KEYDOWN, VK_ESCAPE, 1);
    return posted ? 0 : 1;
}
