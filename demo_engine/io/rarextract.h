// Takes one entry out of a RAR archive of the 1.5 to 2.x format generation.
//
// Stored and RAR 2.0 compressed entries (audio blocks and solid archives
// included), optionally RAR 2.0 encrypted. One extraction at a time on each
// thread: the extractor keeps its working state in module-wide variables, a
// copy for every thread, so that threads may extract at the same time.
//
// Reasons for a failure go only to the debug log (kDebugLogPath:
// "C:\temp\debug_unrar.txt" on Windows, "temp/debug_unrar.txt" in the current
// directory elsewhere), which is written when its folder exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

// A block handed out by the extractor or the file source; the caller owns it.
using FileBlock = std::unique_ptr<std::uint8_t[]>;

// Longest texts the extractor accepts; longer ones fail (and are logged).
inline constexpr std::size_t kRarMaxEntryName = 259;
inline constexpr std::size_t kRarMaxArchivePath = 255;
inline constexpr std::size_t kRarMaxPassword = 254;

// Extracts the entry `entryName` of the archive `archivePath`. Names match
// without regard to letter case, and "\", "/" and "_" count as one character.
// A null or empty password means none. Returns non-zero on success: `data`
// then holds exactly `size` bytes (a zero-length block for an empty entry).
// On failure `data` is null and `size` is 0.
std::int32_t rar_extract_to_memory(FileBlock& data, std::uint32_t& size, const char* entryName,
                                   const char* archivePath, const char* password);

// One entry of the archive as walkRarArchive hands it on; valid only during the call.
struct RarWalkEntry {
    const char* name = "";              // as the header has it, cut at kRarMaxEntryName
    std::uint32_t unpackedSize = 0;     // of the header
    std::uint32_t packedSize = 0;       // of the header
    std::uint32_t crc = 0;              // the file CRC of the header
    std::uint16_t flags = 0;            // of the header
    std::uint8_t version = 0;           // version needed, of the header
    std::uint8_t method = 0;            // of the header
    bool headerIntact = true;           // the header CRC matches
    bool extracted = false;             // the entry passed every check of rar_extract_to_memory
    std::span<const std::uint8_t> data; // the extracted bytes, when extracted
    const char* failure = nullptr;      // why not, when not: the reason the debug log gives
};

using RarEntryVisitor = std::function<void(const RarWalkEntry&)>;

// What walkRarArchive found of the archive as a whole.
struct RarWalkResult {
    bool walked = false;           // the archive was read to the end of its entries
    const char* failure = nullptr; // why not, as the debug log gives it
};

enum class RarWalkMode {
    Extract,     // every entry extracted
    HeadersOnly, // nothing decoded: the entries as the headers give them
};

// Walks the archive once and hands every entry to `visit` in archive order, each extracted
// with the same checks, messages and limits as rar_extract_to_memory gives it (a solid
// archive is decoded once, in order). `visit` must not call the extractor itself.
RarWalkResult walkRarArchive(const char* archivePath, const char* password,
                             const RarEntryVisitor& visit, RarWalkMode mode = RarWalkMode::Extract);
