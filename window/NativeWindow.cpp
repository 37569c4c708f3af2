// What every backend's window shares.
#include "window/Window.h"

std::unique_ptr<NativeWindow> NativeWindow::create(const WindowRequest& request) {
    auto window = std::make_unique<NativeWindow>();
    if (!window->open(request))
        return nullptr;
    return window;
}
