// Where whole files come from: the plain file system or one RAR archive.
#pragma once

#include "demo_engine/io/rarextract.h"

#include <cstdint>

class FileSource {
public:
    static constexpr std::int32_t kDiskMode = 1;
    static constexpr std::int32_t kArchiveMode = 2;

    // Archive mode. Both texts are borrowed and must outlive the source.
    FileSource(const char* archivePath, const char* password);
    // Any mode; with one other than kDiskMode or kArchiveMode every request fails.
    FileSource(const char* archivePath, const char* password, std::int32_t mode);

    // A path in disk mode, an entry name in archive mode. On success `data`
    // holds exactly `size` bytes; after a failure the caller must not use it.
    bool loadFile(const char* name, FileBlock& data, std::uint32_t& size) const;
    // No message of its own: the extractor logs its reasons.
    bool loadFromArchive(const char* name, FileBlock& data, std::uint32_t& size) const;

    const char* const archivePath;
    const char* const password;
    const std::int32_t mode;
};

// Reads one disk file whole; failures are shown in a message box captioned "Error".
bool readWholeFile(const char* path, FileBlock& data, std::uint32_t& size);
