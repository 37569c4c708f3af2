// The extractor's debug log: one line per call and per reason a call fails, written only
// where the folder of the log exists. The password never reaches it.
#include "demo_engine/io/rarextract_state.h"

#include "window/Clock.h"

#include <algorithm>
#include <cstdarg>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rarextract {
namespace {

// Every line names the module, whichever of its files wrote it.
constexpr const char* kModulePath = "demo_engine/io/rarextract";

struct LogState {
    std::string path;
    bool on = false;
    std::uint32_t start = 0;
};

LogState debugLog;

// The log is opened so that a link or a special file planted in its place is
// never followed, written or waited on: no symbolic link, only a regular file
// with no second name (a hard link), and truncated only after that check.
int openLogFile(const std::string& path, bool truncate) {
    const int fd = ::open(
        path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        (truncate && ::ftruncate(fd, 0) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::string formatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

void rar_open_log(const char* path) {
    debugLog.start = tickCount();
    debugLog.path = path;
    const int fd = openLogFile(debugLog.path, true);
    if (fd < 0)
        return;
    debugLog.on = writeAll(fd, formatText("Debug log of Qorvik's Skelbrin\n"
                                          "~^~~~~~~~~~~~~~~~~~~~~~~~~~~~~^~\n"
                                          "(executable compiled on %s at %s)\n\n",
                                          __DATE__, __TIME__));
    ::close(fd);
}

void rar_log(std::string_view message, unsigned line) {
    if (!debugLog.on)
        return;
    const int fd = openLogFile(debugLog.path, false);
    if (fd < 0)
        return;
    writeAll(fd, formatText(" %8u ms (line %u in %s):\n              - %.*s\n",
                            tickCount() - debugLog.start, line, kModulePath,
                            static_cast<int>(message.size()), message.data()));
    ::close(fd);
}

} // namespace rarextract
