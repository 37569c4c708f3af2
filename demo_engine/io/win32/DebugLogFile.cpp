#include "demo_engine/io/DebugLogFile.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>

const char* const kDebugLogPath = "C:\\temp\\debug_unrar.txt";
const char* const kDebugLogModule = "demo_engine\\io\\rarextract";

namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle(handle) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle; }
    bool valid() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

// A plain disk file with a single name: no reparse point (the file is opened
// without following one) and no hard link to a file elsewhere.
bool isPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           info.nNumberOfLinks == 1;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The file opened is the one the path names, with no link on the way: a
// junction or link planted as the folder (any user may make folders in C:\)
// leads elsewhere, and so does, under Wine, a link of the host's file system,
// which looks like a plain file or folder to every other call.
bool opensWherePathSays(HANDLE file, const char* path) {
    char full[MAX_PATH];
    const DWORD fullLength = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    char opened[MAX_PATH + 8];
    const DWORD openedLength = GetFinalPathNameByHandleA(file, opened, sizeof opened,
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (fullLength == 0 || fullLength >= MAX_PATH || openedLength == 0 ||
        openedLength >= sizeof opened)
        return false;
    return lowerCase(opened) == lowerCase(std::string("\\\\?\\") + full);
}

// A file that this open made through a link goes again.
void removeMadeFile(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// The log is plain text: its lines end with CR LF here.
std::string withLineEnds(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() +
                  static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    return lines;
}

// Without following a reparse point, and never through one to a file that
// is not there yet: a new file is made only where no name exists (a link to
// nothing included).
HANDLE openLogFile(const char* path, bool truncate, bool& made) {
    const DWORD access = FILE_APPEND_DATA | DELETE | (truncate ? GENERIC_WRITE : 0);
    // Several threads extract at once: each appends whole lines.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    made = false;
    HANDLE file = CreateFileA(path, access, sharing, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
        return file;
    file = CreateFileA(path, access, sharing, nullptr, CREATE_NEW, flags, nullptr);
    made = file != INVALID_HANDLE_VALUE;
    return file;
}

} // namespace

bool writeDebugLog(const char* path, std::string_view text, bool truncate) {
    bool made = false;
    const FileHandle file(openLogFile(path, truncate, made));
    if (!file.valid())
        return false;
    if (!isPlainFile(file.get()) || !opensWherePathSays(file.get(), path)) {
        if (made)
            removeMadeFile(file.get());
        return false;
    }
    if (truncate &&
        (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
         !SetEndOfFile(file.get())))
        return false;
    const std::string lines = withLineEnds(text);
    std::string_view rest = lines;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteFile(file.get(), rest.data(), static_cast<DWORD>(rest.size()), &written,
                       nullptr) ||
            written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}
