#include "demo_engine/io/FileSource.h"

#include "system/MessageBox.h"

#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <string>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

void showReadError(const char* format, const char* path) {
    // Formatted to fit whatever the path's length; the texts stay the same.
    const int length = std::snprintf(nullptr, 0, format, path);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, path);
    showMessageBox(text.c_str(), "Error", MessageIcon::Warning);
}

// A folder or a pipe has no length that its content matches: it would read as
// nothing or as an impossible size, and opening a pipe would wait for a writer.
bool isSomethingElseThanAFile(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
}

} // namespace

FileSource::FileSource(const char* archivePath, const char* password)
    : FileSource(archivePath, password, kArchiveMode) {}

FileSource::FileSource(const char* archivePath, const char* password, std::int32_t mode)
    : archivePath(archivePath), password(password), mode(mode) {}

bool FileSource::loadFile(const char* name, FileBlock& data, std::uint32_t& size) const {
    if (mode == kDiskMode)
        return readWholeFile(name, data, size);
    if (mode == kArchiveMode)
        return loadFromArchive(name, data, size);
    return false;
}

bool FileSource::loadFromArchive(const char* name, FileBlock& data, std::uint32_t& size) const {
    return rar_extract_to_memory(data, size, name, archivePath, password) != 0;
}

bool readWholeFile(const char* path, FileBlock& data, std::uint32_t& size) {
    if (isSomethingElseThanAFile(path)) {
        showReadError("Unable to read file \"%s\"", path);
        return false;
    }
    FileHandle file(std::fopen(path, "rb"));
    if (!file) {
        showReadError("Unable to open \"%s\"", path);
        return false;
    }
    // 64-bit offsets: a long has 32 bits on Windows and would cut the length.
    fseeko(file.get(), 0, SEEK_END);
    const std::int64_t length = ftello(file.get());
    std::rewind(file.get());
    if (length < 0) {
        // Not a file that has a length (a pipe, a terminal).
        showReadError("Unable to read file \"%s\"", path);
        return false;
    }
    // A length that a block of this contract cannot hold counts as an allocation failure.
    const bool fits = length <= std::int64_t{std::numeric_limits<std::uint32_t>::max()};
    size = fits ? static_cast<std::uint32_t>(length) : 0;
    FileBlock block(fits ? new (std::nothrow) std::uint8_t[size] : nullptr);
    if (!block) {
        showReadError("Unable to allocate memory for file \"%s\"", path);
        return false;
    }
    // More bytes than the length (a /proc file, which claims none) would be cut off unannounced.
    if (std::fread(block.get(), 1, size, file.get()) != size || std::fgetc(file.get()) != EOF) {
        showReadError("Unable to read file \"%s\"", path);
        return false;
    }
    data = std::move(block);
    return true;
}
