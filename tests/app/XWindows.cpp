#include "tests/app/XWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Windows may go away while we look at them (the demo ends on the key we
// send); such a request just fails instead of ending the test.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

DisplayPtr openDisplay() {
    XSetErrorHandler(ignoreErrors);
    return DisplayPtr(XOpenDisplay(nullptr));
}

// The process that made the window, from the _NET_WM_PID property SDL sets.
pid_t ownerOf(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_PID", True);
    if (property == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    pid_t owner = 0;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && count == 1)
        owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data)
        XFree(data);
    return owner;
}

bool captionStarts(Display* display, Window window, const std::string& prefix) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool match = std::string(name).rfind(prefix, 0) == 0;
    XFree(name);
    return match;
}

// Other programs on the same display (tests run side by side) may show
// windows with the same caption; only the owner's counts.
Window findWindow(Display* display, Window under, pid_t owner, const std::string& prefix) {
    if (captionStarts(display, under, prefix) && ownerOf(display, under) == owner)
        return under;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
        found = findWindow(display, children[i], owner, prefix);
    if (children)
        XFree(children);
    return found;
}

} // namespace

bool windowShown(pid_t owner, const std::string& prefix) {
    const DisplayPtr display = openDisplay();
    return display &&
           findWindow(display.get(), DefaultRootWindow(display.get()), owner, prefix) != 0;
}

namespace {

// Calls `send` with the owner's window; false when there is none.
bool sendTo(pid_t owner, const std::string& prefix,
            const std::function<void(Display*, Window)>& send) {
    const DisplayPtr display = openDisplay();
    if (!display)
        return false;
    const Window window =
        findWindow(display.get(), DefaultRootWindow(display.get()), owner, prefix);
    if (!window)
        return false;
    send(display.get(), window);
    return true;
}

} // namespace

bool pressEscapeIn(pid_t owner, const std::string& prefix) {
    return sendTo(owner, prefix, [](Display* display, Window window) {
        for (const int type : {KeyPress, KeyRelease}) {
            XKeyEvent event{};
            event.type = type;
            event.display = display;
            event.window = window;
            event.root = DefaultRootWindow(display);
            event.same_screen = True;
            event.keycode = XKeysymToKeycode(display, XK_Escape);
            XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       reinterpret_cast<XEvent*>(&event));
            XFlush(display);
            // Held for a while, so that an idle pass of the main loop sees it down.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });
}

bool requestClose(pid_t owner, const std::string& prefix) {
    return sendTo(owner, prefix, [](Display* display, Window window) {
        XClientMessageEvent event{};
        event.type = ClientMessage;
        event.display = display;
        event.window = window;
        event.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.format = 32;
        event.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
        XFlush(display);
    });
}
