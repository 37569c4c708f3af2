/*
 * Tells which files in one folder were written, moved in or deleted, using a non-blocking inotify
 * descriptor. The constructor opens the descriptor and adds the watch, changed() drains what the
 * kernel has queued since the last call, and the destructor closes it. A descriptor of -1 means
 * nothing is watched; the methods test for it before using it.
 */
#include "system/FolderWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

struct FolderWatch::Platform {
    int descriptor = -1;
};

FolderWatch::FolderWatch(const std::filesystem::path& folder)
    : platform(std::make_unique<Platform>()) {
    platform->descriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (platform->descriptor < 0)
        return;
    // A build writes a file in place or moves a finished one over it; a file
    // being written is not told until it is closed.
    constexpr std::uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE;
    if (inotify_add_watch(platform->descriptor, folder.c_str(), kEvents) < 0) {
        ::close(platform->descriptor);
        platform->descriptor = -1;
    }
}

FolderWatch::~FolderWatch() {
    if (platform->descriptor >= 0)
        ::close(platform->descriptor);
}

bool FolderWatch::watching() const {
    return platform->descriptor >= 0;
}

std::vector<std::string> FolderWatch::changed() {
    std::vector<std::string> names;
    if (platform->descriptor < 0)
        return names;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t got = ::read(platform->descriptor, buffer.data(), buffer.size());
        // An empty queue makes the non-blocking read return -1, which ends the loop.
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            if (event.len > 0) {
                // The name after the header is padded with nulls: the string stops at the first
                // one, while the step to the next event counts the whole padded length.
                const std::string name(buffer.data() + at + sizeof event);
                if (std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return names;
}
