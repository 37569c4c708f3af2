/*
 * Starts video, creates a hidden window and then its OpenGL context, stopping at the first step
 * that fails and keeping the reason as text for the callers.
 */
#include "tests/support/GlTestContext.h"

#include "window/Window.h"

#include <memory>

namespace {

struct Context {
    int width;
    int height;
    std::unique_ptr<NativeWindow> window;
    std::string failure;

    Context(int w, int h) : width(w), height(h) {
        if (!startVideo()) {
            failure = "no video (is DISPLAY set?)";
            return;
        }
        window = NativeWindow::create({.title = "test", .width = w, .height = h, .hidden = true});
        if (!window) {
            failure = "no window";
            return;
        }
        if (!window->createContext())
            failure = "no OpenGL context";
    }
};

} // namespace

std::string openGlTestContext(int width, int height) {
    // The first call alone does the work. Its failure is kept as well, so later calls of the same
    // size return that text without another try.
    static const Context* context = new Context(width, height);
    if (context->width != width || context->height != height)
        return "the test context is already open at " + std::to_string(context->width) + " x " +
               std::to_string(context->height);
    return context->failure;
}
