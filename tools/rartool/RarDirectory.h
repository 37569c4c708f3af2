// The table of contents of a RAR 1.5-2.x archive, read from its block headers alone, for
// listing. Entries themselves are only ever read through the extractor.
#pragma once

#include "demo_engine/io/rar20format.h"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

struct RarDirectoryEntry {
    std::string name;
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    std::uint32_t crc = 0;
    std::uint16_t flags = 0;
    std::uint8_t version = 0;
    std::uint8_t method = 0;
    bool headerIntact = true; // the header CRC matches

    bool encrypted() const { return (flags & rarformat::kFileEncrypted) != 0; }
    bool stored() const { return method == rarformat::kMethodStored; }
};

struct RarDirectory {
    bool solid = false;
    bool qorvikMarker = false;
    std::vector<RarDirectoryEntry> entries;
    std::string damage; // why the walk stopped early; empty when it reached the end
};

class RarDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws RarDirectoryError when the file cannot be read or is no RAR archive of this format.
RarDirectory readRarDirectory(const std::filesystem::path& archive);
