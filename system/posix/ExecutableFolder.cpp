/*
 * Resolves the /proc/self/exe link and changes to the binary's folder, returning false if either
 * step fails.
 */
#include "system/ExecutableFolder.h"

#include <filesystem>

bool enterExecutableDirectory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return false;
    std::filesystem::current_path(executable.parent_path(), error);
    return !error;
}
