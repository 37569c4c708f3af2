// Fixtures for the extractor's tests: RAR archives and RAR 2.0 bit streams
// built byte by byte, so each test shows the bytes that matter.
#pragma once

#include "demo_engine/io/rarextract.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace rarfixture {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t crc32(const std::uint8_t* data, std::size_t length);
inline std::uint32_t crc32(const Bytes& data) {
    return crc32(data.data(), data.size());
}

// Bits most significant first, as the decoder reads them.
class BitWriter {
public:
    void put(std::uint32_t value, unsigned count);
    // Pads the last byte with zero bits.
    Bytes finish() const;

private:
    Bytes bytes;
    unsigned usedBits = 0; // bits used in the last byte
};

// A prefix code given by its code lengths; codes are canonical (by length, then symbol).
struct HuffmanCode {
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint32_t> codes;
};
// Gives every symbol in `used` the same length, just enough for their number.
HuffmanCode makeCode(std::size_t symbolCount, const std::vector<std::uint32_t>& used);
// The canonical codes of the given lengths (0: symbol unused).
HuffmanCode codeOfLengths(std::vector<std::uint8_t> lengths);

// A RAR 2.0 stream: table reads and coded symbols.
class RarStream {
public:
    // A table read in LZ mode; with `relative`, lengths are coded as
    // differences from the previous table's (bit 14 set).
    void lzTables(const HuffmanCode& main, const HuffmanCode& dist, const HuffmanCode& length,
                  bool relative = false);
    void audioTables(const std::vector<HuffmanCode>& channels, bool relative = false);
    void symbol(const HuffmanCode& code, std::uint32_t value);
    void bits(std::uint32_t value, unsigned count) { writer.put(value, count); }
    Bytes finish() const { return writer.finish(); }
    // The next entry of a solid archive: its relative lengths build on ours.
    void continueFrom(const RarStream& previous) { oldLengths = previous.oldLengths; }

private:
    void tables(const std::vector<std::uint8_t>& lengths, bool relative);
    BitWriter writer;
    std::vector<std::uint8_t> oldLengths = std::vector<std::uint8_t>(4 * 257, 0);
};

// What a stream must extract to, built the way LZ77 defines it: a match
// copies byte by byte from `distance` back; before the start lies the
// zero-filled window.
class Expected {
public:
    Expected& literal(std::string_view text);
    Expected& match(std::uint32_t length, std::uint32_t distance);
    const Bytes& bytes() const { return content; }

private:
    Bytes content;
};

struct Entry {
    std::string name;
    Bytes packed;
    Bytes content; // what the entry extracts to; gives the unpacked size and CRC
    std::optional<std::uint32_t> claimedSize; // an unpacked size other than the content's
    std::uint8_t method = 0x30;
    std::uint8_t version = 20;
    std::uint16_t flags = 0;
    Bytes afterName; // header fields after the name (a comment, say)
};

struct ArchiveOptions {
    bool solid = false;
    bool alternativeMarker = false;
    std::uint16_t mainHeaderExtra = 0; // bytes after the 13 of the main header
};

Bytes buildArchive(const std::vector<Entry>& entries, const ArchiveOptions& options = {});
// A stored entry.
Entry storedEntry(std::string name, Bytes content);

Bytes toBytes(std::string_view text);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);
std::string readText(const std::filesystem::path& path);

// A fresh folder, removed at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return folder; }

private:
    std::filesystem::path folder;
};

// Runs the whole process in a fresh folder that has "temp", so the debug log
// is on; returns the log's path.
std::filesystem::path debugLogPath();

// The result of one extraction and the log lines it wrote.
struct Extraction {
    bool ok = false;
    FileBlock data;
    std::uint32_t size = 0;
    std::string log;
    Bytes bytes() const { return Bytes(data.get(), data.get() + size); }
};
Extraction extract(const std::string& archive, const std::string& entry, const char* password = "");
// Writes the archive to a file of the test folder and extracts from it.
Extraction extractFrom(const Bytes& archive, const std::string& entry, const char* password = "");

// One entry as the walk over the whole archive gave it.
struct WalkedEntry {
    std::string name;
    bool headerIntact = true;
    bool extracted = false;
    Bytes data;
    std::string failure;
};
struct Walk {
    RarWalkResult result;
    std::vector<WalkedEntry> entries;
    std::string log;
};
Walk walk(const std::string& archive, const char* password = "",
          RarWalkMode mode = RarWalkMode::Extract);

std::filesystem::path testdataDir();

} // namespace rarfixture

// Skips a test when the real archives of other archivers are not there.
#define RAR_REQUIRE_TESTDATA()                                                                     \
    if (!std::filesystem::is_directory(rarfixture::testdataDir()))                                 \
    GTEST_SKIP() << "no " << rarfixture::testdataDir()
