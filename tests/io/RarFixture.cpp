/*
 * Builds RAR archives byte by byte and runs the reader over them, keeping what it returned and
 * logged. Compressed data comes from RarStream, which turns code tables and symbols into bits
 * through BitWriter, while Expected works out the content they stand for; an Entry carries both to
 * buildArchive. Before they read, extract and walk call debugLogPath, which moves the process into
 * a folder of its own, and afterwards they cut out the part of the shared log that their call
 * added. Calls that log at the same time would therefore mix their texts.
 */
#include "tests/io/RarFixture.h"

#include "tests/support/DecodeLoops.h"

#include "demo_engine/io/DebugLogFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace rarfixture {

namespace fs = std::filesystem;

// The common CRC-32, one bit at a time with the polynomial in reflected form. Empty input gives 0.
// Block headers use just the low 16 bits of the result.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// Writes the lowest count bits of value, highest first, filling each byte from its top bit. On an
// empty writer put(5, 4) gives the byte 0x50 and leaves usedBits at 4; a new byte is begun only
// when usedBits is back at 0.
void BitWriter::put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
        if (usedBits == 0)
            bytes.push_back(0);
        if ((value >> i) & 1)
            bytes.back() |= static_cast<std::uint8_t>(0x80 >> usedBits);
        usedBits = (usedBits + 1) % 8;
    }
}

Bytes BitWriter::finish() const {
    return bytes;
}

HuffmanCode makeCode(std::size_t symbolCount, const std::vector<std::uint32_t>& used) {
    // The shortest equal length with room for all used symbols: 9 symbols need 4 bits, since 3
    // bits give 8 codes. A single symbol still gets 1 bit.
    std::uint8_t length = 1;
    while ((std::size_t{1} << length) < used.size())
        ++length;
    std::vector<std::uint8_t> lengths(symbolCount, 0);
    for (std::uint32_t symbol : used)
        lengths.at(symbol) = length;
    return codeOfLengths(std::move(lengths));
}

HuffmanCode codeOfLengths(std::vector<std::uint8_t> lengths) {
    HuffmanCode code;
    code.lengths = std::move(lengths);
    // Canonical codes: increasing with length, then with the symbol's value.
    code.codes.assign(code.lengths.size(), 0);
    std::uint32_t next = 0;
    for (std::uint8_t n = 1; n <= 15; ++n) {
        for (std::size_t s = 0; s < code.lengths.size(); ++s)
            if (code.lengths[s] == n)
                code.codes[s] = next++;
        // Lengths {1, 2, 2} give the codes 0, 10 and 11: after the 1-bit code next is 1, and the
        // shift makes it 10 in binary.
        next <<= 1;
    }
    return code;
}

void RarStream::symbol(const HuffmanCode& code, std::uint32_t value) {
    ASSERT_NE(code.lengths.at(value), 0) << "symbol " << value << " has no code";
    writer.put(code.codes[value], code.lengths[value]);
}

// Level code: all 19 symbols get 5 bits, coded as the symbol's number.
void RarStream::tables(const std::vector<std::uint8_t>& lengths, bool relative) {
    for (int i = 0; i < 19; ++i)
        writer.put(5, 4);
    const auto level = [this](std::uint32_t s) { writer.put(s, 5); };
    std::size_t i = 0;
    while (i < lengths.size()) {
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == lengths[i])
            ++run;
        // A run beyond the cap of its branch is finished in later turns: 300 zeros are written as
        // 138, 138 and 24.
        if (lengths[i] == 0 && run >= 11) {
            run = std::min<std::size_t>(run, 138);
            level(18);
            writer.put(static_cast<std::uint32_t>(run - 11), 7);
        } else if (lengths[i] == 0 && run >= 3) {
            run = std::min<std::size_t>(run, 10);
            level(17);
            writer.put(static_cast<std::uint32_t>(run - 3), 3);
        } else if (i > 0 && lengths[i - 1] == lengths[i] && run >= 3) {
            // A repeat refers to the length before it, so the first of a nonzero run is written
            // alone: eight 4s at the start become one 4, a repeat of 6 and one more 4.
            run = std::min<std::size_t>(run, 6);
            level(16);
            writer.put(static_cast<std::uint32_t>(run - 3), 2);
        } else {
            run = 1;
            // A relative table holds differences modulo 16: going from 4 to 2 is written as 14, as
            // 4 + 14 leaves 2.
            const std::uint8_t old = relative ? oldLengths[i] : 0;
            level(static_cast<std::uint32_t>((lengths[i] - old) & 0x0F));
        }
        i += run;
    }
    // Clearing first matters when this table is shorter than the last one, whose tail would
    // otherwise distort the next relative table.
    std::fill(oldLengths.begin(), oldLengths.end(), 0);
    std::copy(lengths.begin(), lengths.end(), oldLengths.begin());
}

void RarStream::lzTables(const HuffmanCode& main, const HuffmanCode& dist,
                         const HuffmanCode& length, bool relative) {
    writer.put(relative ? 1 : 0, 2); // not audio; bit 14
    std::vector<std::uint8_t> lengths = main.lengths;
    lengths.insert(lengths.end(), dist.lengths.begin(), dist.lengths.end());
    lengths.insert(lengths.end(), length.lengths.begin(), length.lengths.end());
    tables(lengths, relative);
}

void RarStream::audioTables(const std::vector<HuffmanCode>& channels, bool relative) {
    writer.put(relative ? 3 : 2, 2); // audio; bit 14
    // Two bits hold the count less one, so there must be 1 to 4 channels.
    writer.put(static_cast<std::uint32_t>(channels.size() - 1), 2);
    std::vector<std::uint8_t> lengths;
    for (const HuffmanCode& channel : channels)
        lengths.insert(lengths.end(), channel.lengths.begin(), channel.lengths.end());
    tables(lengths, relative);
}

Expected& Expected::literal(std::string_view text) {
    content.insert(content.end(), text.begin(), text.end());
    return *this;
}

Expected& Expected::match(std::uint32_t length, std::uint32_t distance) {
    // Bytes are copied one by one so that a match longer than its distance repeats its own output.
    // A distance reaching before the start gives zeros; it has to be at least 1.
    for (std::uint32_t i = 0; i < length; ++i)
        content.push_back(content.size() >= distance ? content[content.size() - distance] : 0);
    return *this;
}

namespace {

void putLe(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

Bytes buildArchive(const std::vector<Entry>& entries, const ArchiveOptions& options) {
    Bytes out = options.alternativeMarker ? toBytes("Qorvik!")
                                          : Bytes{'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
    Bytes main;
    putLe(main, 0x73, 1);
    putLe(main, options.solid ? 0x0008 : 0, 2);
    putLe(main, 13 + options.mainHeaderExtra, 2);
    putLe(main, 0, 6);
    main.insert(main.end(), options.mainHeaderExtra, 0);
    // Covers the 11 bytes after the CRC field and leaves out the extra ones, though the header
    // size counts them.
    putLe(out, crc32(main.data(), 11) & 0xFFFF, 2);
    out.insert(out.end(), main.begin(), main.end());
    for (const Entry& entry : entries) {
        Bytes head;
        putLe(head, 0x74, 1);
        putLe(head, entry.flags | 0x8000, 2);
        // 32 is the 2 bytes of CRC plus the 30 fixed ones written here, so the name a.txt makes a
        // header of 37.
        putLe(head, 32 + entry.name.size() + entry.afterName.size(), 2);
        putLe(head, entry.packed.size(), 4);
        putLe(head, entry.claimedSize.value_or(static_cast<std::uint32_t>(entry.content.size())),
              4);
        putLe(head, 3, 1); // Unix
        putLe(head, crc32(entry.content), 4);
        putLe(head, 0, 4);
        putLe(head, entry.version, 1);
        putLe(head, entry.method, 1);
        putLe(head, entry.name.size(), 2);
        putLe(head, 0x20, 4);
        head.insert(head.end(), entry.name.begin(), entry.name.end());
        putLe(out, crc32(head) & 0xFFFF, 2);
        out.insert(out.end(), head.begin(), head.end());
        out.insert(out.end(), entry.afterName.begin(), entry.afterName.end());
        out.insert(out.end(), entry.packed.begin(), entry.packed.end());
    }
    return out;
}

Entry storedEntry(std::string name, Bytes content) {
    Entry entry;
    entry.name = std::move(name);
    entry.packed = content;
    entry.content = std::move(content);
    return entry;
}

Bytes toBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::string readText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    std::random_device random;
    // create_directory returns false for a folder that exists, so the loop tries other numbers
    // until it has made one itself.
    do
        folder = fs::temp_directory_path() / ("brolvane-io-" + std::to_string(random()));
    while (!fs::create_directory(folder));
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

fs::path debugLogPath() {
    // The process stays in this folder until it ends; the folder goes with it.
    // An absolute log path (Windows) replaces the folder's own.
    struct LogFolder {
        TempDir dir;
        fs::path log = dir.path() / kDebugLogPath;
        LogFolder() {
            fs::create_directories(log.parent_path());
            fs::remove(log); // one left by an earlier run
            // A relative kDebugLogPath resolves against the current folder, so the reader's log
            // lands at the path kept here.
            fs::current_path(dir.path());
        }
    };
    static const LogFolder folder;
    return folder.log;
}

Extraction extract(const std::string& archive, const std::string& entry, const char* password) {
    const fs::path log = debugLogPath();
    Extraction result;
    expectDecodeLoopsAgree([&]() -> ExtractedBytes {
        // Measured inside the lambda, so result.log holds the lines of the last run alone even if
        // the lambda runs several times.
        const std::size_t before = readText(log).size();
        result.ok = rar_extract_to_memory(result.data, result.size, entry.c_str(), archive.c_str(),
                                          password) != 0;
        result.log = readText(log).substr(before);
        return result.ok ? ExtractedBytes(result.bytes()) : std::nullopt;
    });
    return result;
}

Extraction extractFrom(const Bytes& archive, const std::string& entry, const char* password) {
    TempDir dir;
    const fs::path path = dir.path() / "test.rar";
    writeFile(path, archive);
    return extract(path.string(), entry, password);
}

Walk walk(const std::string& archive, const char* password, RarWalkMode mode) {
    const fs::path log = debugLogPath();
    const std::size_t before = readText(log).size();
    Walk walked;
    walked.result = walkRarArchive(
        archive.c_str(), password,
        [&](const RarWalkEntry& entry) {
            // Copies the data and turns a null failure into an empty text, so the list can be used
            // after the callback has returned.
            walked.entries.push_back({entry.name, entry.headerIntact, entry.extracted,
                                      Bytes(entry.data.begin(), entry.data.end()),
                                      entry.failure ? entry.failure : ""});
        },
        mode);
    walked.log = readText(log).substr(before);
    return walked;
}

fs::path testdataDir() {
    return fs::path(BROLVANE_SOURCE_DIR "/../shared/testdata/rar");
}

} // namespace rarfixture
