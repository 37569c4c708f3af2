// The message queue every backend shares: messages posted here, then the
// platform's (or a script's) own.
#include "window/WindowMessage.h"

#include "window/PlatformMessages.h"

#include <deque>
#include <utility>

namespace {

struct MessageQueue {
    std::deque<WindowMessage> posted;
    EventSource source;
};

MessageQueue& queue() {
    static MessageQueue instance;
    return instance;
}

} // namespace

bool takeMessage(WindowMessage& out) {
    MessageQueue& q = queue();
    if (!q.posted.empty()) {
        out = q.posted.front();
        q.posted.pop_front();
        return true;
    }
    // A script gives the messages; the quit that a close posts still ends the loop.
    if (q.source)
        return takePlatformQuit(out) || q.source(out);
    return takePlatformMessage(out, q.posted);
}

void postMessage(const WindowMessage& posted) {
    queue().posted.push_back(posted);
}

void clearPostedMessages() {
    queue().posted.clear();
    forgetPlatformQuit();
}

void setEventSource(EventSource source) {
    queue().source = std::move(source);
}
