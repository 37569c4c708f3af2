// Inside the extractor: the state of the archive reader that its RAR 2.0 decoder and its debug
// log share, and the operations they call on each other. One extraction at a time on each
// thread: the state is module-wide, with a copy for every thread, so that the demo's loading
// can extract several entries at once.
#pragma once

#include "demo_engine/io/BufferedFile.h"
#include "demo_engine/io/rarextract.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rarextract {

struct FileHeader {
    std::uint16_t headCrc = 0;
    std::uint8_t blockType = 0;
    std::uint16_t flags = 0;
    std::uint16_t headSize = 0;
    std::uint32_t packSize = 0;
    std::uint32_t unpSize = 0;
    std::uint8_t hostOs = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t fileTime = 0;
    std::uint8_t unpVer = 0;
    std::uint8_t method = 0;
    std::uint16_t nameSize = 0;
    std::uint32_t attributes = 0;
};

struct ReaderState {
    std::array<char, kRarMaxEntryName + 1> entryName{};
    std::array<char, kRarMaxArchivePath + 1> archivePath{};
    std::array<char, kRarMaxPassword + 2> password{};
    BufferedFile archive;
    std::int64_t archiveSize = 0;
    FileBlock window;
    FileBlock output;
    std::uint32_t outputCount = 0;
    std::uint16_t mainFlags = 0;
    std::uint16_t mainHeaderSize = 0;
    FileHeader header;
    std::array<char, kRarMaxEntryName + 1> headerName{};
    bool headerNameTooLong = false;
    std::int64_t blockStart = 0;
    std::int64_t nextBlock = 0;
    std::uint32_t headerCrc = 0;
    bool wanted = false;
    std::int32_t cryptVersion = 0;
    std::int64_t packedLeft = 0;
    const char* failure = nullptr; // the last reason a step failed for
};

extern thread_local ReaderState reader;

// The longest match of the RAR 2.0 method.
inline constexpr std::uint32_t kMaxMatchLength = 260;

// ---- Archive reader ----------------------------------------------------------------

// Reads up to `count` bytes of the current entry's packed data, decrypted when it is
// encrypted; returns how many it read.
std::uint32_t rar_read_packed(std::uint8_t* buffer, std::uint32_t count);

// ---- RAR 2.0 decoder ---------------------------------------------------------------

// Unpacks the current entry through `window` (kWindowSize bytes), into reader.output
// when it is the wanted entry.
void rar_unpack20(std::uint8_t* window);
// Zeroes what rar_unpack20 has written into `window` since it was last cleared.
void clearWindow(std::uint8_t* window);

// ---- Debug log ---------------------------------------------------------------------

void rar_open_log(const char* path);
// The line is that of the call: the builtin as a default argument is
// evaluated where rar_log is called (GCC and Clang).
void rar_log(std::string_view message, unsigned line = __builtin_LINE());
// Whether lines reach the log: a caller formats its line only then.
bool logOn();
[[gnu::format(printf, 1, 2)]] std::string formatText(const char* format, ...);

} // namespace rarextract
