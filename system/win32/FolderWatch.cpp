/*
 * Tells which names in one folder changed, using overlapped directory reads that finish in the
 * background. The constructor opens the folder and starts the first read; changed() collects each
 * finished read without waiting and starts the next; the destructor ends the one still under way.
 * While a read is pending the system writes into the buffer and the OVERLAPPED, so both live in
 * the heap-allocated Platform, whose address stays the same.
 */
#include "system/FolderWatch.h"

#include <windows.h>

#include <algorithm>
#include <array>

struct FolderWatch::Platform {
    HANDLE folder = INVALID_HANDLE_VALUE;
    OVERLAPPED pending{};
    alignas(DWORD) std::array<char, 16384> buffer{};
    // True while a read has been accepted and its result not yet replaced by a new request; false
    // ends the watching.
    bool reading = false;

    // Asks for the next changes; they arrive while the caller goes on.
    void read() {
        constexpr DWORD kChanges =
            FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
        reading = ReadDirectoryChangesW(folder, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FALSE, kChanges, nullptr, &pending, nullptr) != 0;
    }
};

FolderWatch::FolderWatch(const std::filesystem::path& folder)
    : platform(std::make_unique<Platform>()) {
    platform->folder = CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (platform->folder == INVALID_HANDLE_VALUE)
        return;
    platform->pending.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    platform->read();
}

FolderWatch::~FolderWatch() {
    if (platform->folder == INVALID_HANDLE_VALUE)
        return;
    // The cancelled read must be waited for (TRUE): until it has ended, the system may still write
    // into memory that is about to be freed.
    if (platform->reading) {
        CancelIoEx(platform->folder, &platform->pending);
        DWORD ignored = 0;
        GetOverlappedResult(platform->folder, &platform->pending, &ignored, TRUE);
    }
    CloseHandle(platform->pending.hEvent);
    CloseHandle(platform->folder);
}

bool FolderWatch::watching() const {
    return platform->reading;
}

std::vector<std::string> FolderWatch::changed() {
    std::vector<std::string> names;
    DWORD got = 0;
    while (platform->reading &&
           GetOverlappedResult(platform->folder, &platform->pending, &got, FALSE)) {
        // A finished read of 0 bytes holds no entries, so the buffer is not looked at.
        for (DWORD at = 0; got > 0;) {
            const auto* change =
                reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(platform->buffer.data() + at);
            // FileNameLength counts bytes and the name has no closing null, hence the division and
            // the explicit length.
            const std::wstring wide(change->FileName, change->FileNameLength / sizeof(WCHAR));
            const std::string name = std::filesystem::path(wide).string();
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
            if (change->NextEntryOffset == 0)
                break;
            at += change->NextEntryOffset;
        }
        ResetEvent(platform->pending.hEvent);
        platform->read();
    }
    return names;
}
