#include "demo_engine/io/DebugLogFile.h"

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const kDebugLogPath = "temp/debug_unrar.txt";
const char* const kDebugLogModule = "demo_engine/io/rarextract";

namespace {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

// No symbolic link is followed, neither the folder (the file is opened
// relative to it) nor the file, and no special file waited on: only a regular
// file with no second name (a hard link), truncated only after that check.
int openLogFile(const char* path, bool truncate) {
    const std::string_view whole(path);
    const std::size_t slash = whole.rfind('/');
    const std::string folderName(slash == std::string_view::npos ? "." : whole.substr(0, slash));
    const std::string fileName(whole.substr(slash + 1));
    const Descriptor folder(
        ::open(folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.fd < 0)
        return -1;
    const int fd =
        ::openat(folder.fd, fileName.c_str(),
                 O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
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

bool writeDebugLog(const char* path, std::string_view text, bool truncate) {
    const int fd = openLogFile(path, truncate);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    ::close(fd);
    return written;
}
