// Which files of a folder have changed (written and closed, moved in,
// removed; on Windows also while written), one file per platform: inotify on Linux,
// ReadDirectoryChangesW on Windows. Asked without waiting, from the thread that made it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class FolderWatch {
public:
    explicit FolderWatch(const std::filesystem::path& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // False when the folder cannot be watched; changed() then finds nothing.
    bool watching() const;
    // The names (without folder) of the files changed since the last call,
    // each once; empty when none.
    std::vector<std::string> changed();

private:
    struct Platform;
    std::unique_ptr<Platform> platform;
};
