/*
 * Changes to the folder of the running executable's path.
 */
#include "system/ExecutableFolder.h"

#include <windows.h>

#include <filesystem>

bool enterExecutableDirectory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH)
        return false;
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(path).parent_path(), error);
    return !error;
}
