/*
 * Lists the files in a RAR archive by walking its block headers, without unpacking anything.
 * readRarDirectory throws when the file cannot be read or its marker or main header is wrong.
 * After that it steps from block to block by header size plus data size and adds an entry per file
 * header. Trouble met on this walk does not throw: it ends the walk, is described in
 * directory.damage, and the entries found so far are returned.
 */
#include "tools/rartool/RarDirectory.h"

#include "demo_engine/io/crc32.h"
#include "demo_engine/io/rar20format.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

using namespace rarformat;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p) {
    // The upper half is widened to 32 unsigned bits before the shift; as a plain int, a value of
    // 0x8000 or more would be shifted into the sign bit.
    return le16(p) | std::uint32_t{le16(p + 2)} << 16;
}

// Reads exactly count bytes at offset, or reports that the file ends first.
bool readAt(std::ifstream& file, std::uint64_t offset, std::uint8_t* out, std::size_t count) {
    // A read that ran into the end of the file leaves the stream failed, and seeking would then
    // fail too. Offsets are absolute, so no read depends on where the last one stopped.
    file.clear();
    file.seekg(static_cast<std::streamoff>(offset));
    file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
    return file.gcount() == static_cast<std::streamsize>(count);
}

std::string at(std::uint64_t offset) {
    return "the block at offset " + std::to_string(offset);
}

} // namespace

RarDirectory readRarDirectory(const std::filesystem::path& archive) {
    std::ifstream file(archive, std::ios::binary);
    if (!file) {
        throw RarDirectoryError("cannot open \"" + archive.string() +
                                "\": " + std::strerror(errno));
    }
    std::error_code error;
    const std::uint64_t fileSize = std::filesystem::file_size(archive, error);
    if (error) {
        throw RarDirectoryError("cannot read \"" + archive.string() + "\": " + error.message());
    }
    RarDirectory directory;
    std::array<std::uint8_t, kMarkerSize + kMainHeaderSize> head{};
    if (!readAt(file, 0, head.data(), head.size())) {
        throw RarDirectoryError("\"" + archive.string() + "\" is not a RAR archive (too short)");
    }
    directory.qorvikMarker = std::equal(kQorvikMarker.begin(), kQorvikMarker.end(), head.begin());
    if (!directory.qorvikMarker &&
        !std::equal(kRarMarker.begin(), kRarMarker.end(), head.begin())) {
        throw RarDirectoryError("\"" + archive.string() + "\" is not a RAR archive");
    }
    const std::uint8_t* main = head.data() + kMarkerSize;
    // The size field may be larger than the minimum, and the walk starts from it, so extra bytes
    // in the main header are skipped.
    if (main[2] != kMainHeaderType || le16(main + 5) < kMainHeaderSize) {
        throw RarDirectoryError("\"" + archive.string() + "\" has a damaged main header");
    }
    directory.solid = (le16(main + 3) & kMainSolid) != 0;

    std::uint64_t offset = kMarkerSize + le16(main + 5);
    while (offset < fileSize) {
        std::array<std::uint8_t, kBlockHeadSize + 4> block{};
        if (!readAt(file, offset, block.data(), kBlockHeadSize)) {
            directory.damage = at(offset) + " is cut short";
            break;
        }
        const std::uint16_t flags = le16(&block[3]);
        const std::uint16_t headerSize = le16(&block[5]);
        const bool isFile = block[2] == kFileHeaderType;
        // With kHasData set, four more bytes after the common head hold the data size, so the
        // header must be long enough to contain them.
        const std::size_t needed = (flags & kHasData) ? kBlockHeadSize + 4 : kBlockHeadSize;
        // Besides protecting the fixed fields read below, this minimum keeps the walk moving: a
        // header size of 0 without data would leave offset where it is and loop forever.
        if (headerSize < (isFile ? kFileHeaderSize : needed)) {
            directory.damage = at(offset) + " has a header size of " + std::to_string(headerSize);
            break;
        }
        if (!readAt(file, offset, block.data(), needed)) {
            directory.damage = at(offset) + " is cut short";
            break;
        }
        const std::uint64_t dataSize = (flags & kHasData) ? le32(&block[7]) : 0;
        // Summed in 64 bits, so a data size near 4 GiB cannot wrap round to an earlier offset. A
        // block at 20 with a header of 50 and 1000 bytes of data puts the next at 1070.
        const std::uint64_t next = offset + headerSize + dataSize;
        if (isFile) {
            std::vector<std::uint8_t> header(headerSize);
            if (!readAt(file, offset, header.data(), header.size())) {
                directory.damage = at(offset) + " is cut short";
                break;
            }
            RarDirectoryEntry entry;
            entry.flags = flags;
            entry.packedSize = le32(&header[7]);
            entry.unpackedSize = le32(&header[11]);
            entry.crc = le32(&header[16]);
            entry.version = header[24];
            entry.method = header[25];
            // The name length comes from the file itself, so its end is checked against the header
            // before any of it is copied.
            const std::size_t nameEnd = kFileHeaderSize + le16(&header[26]);
            if (nameEnd > header.size()) {
                directory.damage = at(offset) + " has a name longer than its header";
                break;
            }
            entry.name.assign(header.begin() + kFileHeaderSize, header.begin() + nameEnd);
            // Later archivers cover fields after the name too; ours stop at the name.
            const std::uint16_t stored = le16(&header[0]);
            // The stored value is the low 16 bits of the CRC-32 and fills the first two bytes of
            // the header, so the sum starts at byte 2 and runs up to end.
            auto matches = [&](std::size_t end) {
                return (crc32Of(std::span(header).subspan(2, end - 2)) & 0xFFFF) == stored;
            };
            // A mismatch only marks the entry; it is still listed and the walk goes on.
            entry.headerIntact = matches(nameEnd) || matches(header.size());
            directory.entries.push_back(std::move(entry));
        }
        // Tested after the entry is added, so a file whose data is cut off still appears in the
        // list. A block ending exactly at fileSize is in order and ends the loop.
        if (next > fileSize) {
            directory.damage = at(offset) + " runs past the end of the archive";
            break;
        }
        offset = next;
    }
    return directory;
}
