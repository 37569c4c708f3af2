#include "demo_engine/io/DebugLogFile.h"

#include <windows.h>

#include <string>

const char* const kDebugLogPath = "C:\\temp\\debug_unrar.txt";

namespace {

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() { CloseHandle(handle); }
};

// The folder must be a real one: a junction or link planted as C:\temp (any
// user may make folders there) would lead the log elsewhere.
bool folderIsPlain(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("\\/");
    if (slash == std::string::npos)
        return true;
    const DWORD attributes = GetFileAttributesA(path.substr(0, slash).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The file itself is opened without following a reparse point and kept only
// when it is a plain disk file with a single name (no hard link to another).
bool isPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
           info.nNumberOfLinks == 1;
}

} // namespace

bool writeDebugLog(const char* path, std::string_view text, bool truncate) {
    if (!folderIsPlain(path))
        return false;
    const HANDLE file = CreateFileA(path, FILE_APPEND_DATA | (truncate ? GENERIC_WRITE : 0),
                                    FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const HandleCloser closer{file};
    if (!isPlainFile(file))
        return false;
    if (truncate && (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                     !SetEndOfFile(file)))
        return false;
    while (!text.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
            written == 0)
            return false;
        text.remove_prefix(written);
    }
    return true;
}
