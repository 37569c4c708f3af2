// rarextract: one entry out of a RAR archive of the 1.5 to 2.x generation.
//
// Reads the block chain of the archive, finds the entry by its name, copies
// stored entries and hands compressed ones to the RAR 2.0 decoder, decrypts
// RAR 2.0 encrypted ones, and checks the CRC32 of what it extracted. Every
// read of archive data is bounded by the input buffer, whatever the headers
// claim.
#include "demo_engine/io/rarextract.h"

#include "demo_engine/io/DebugLogFile.h"
#include "demo_engine/io/crc32.h"
#include "demo_engine/io/rar20cipher.h"
#include "demo_engine/io/rar20format.h"
#include "demo_engine/io/rarextract_state.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <string_view>

namespace rarextract {

using namespace rarformat;

thread_local ReaderState reader;

namespace {

// ---- Fixed values of the archive format -----------------------------------
// Those the archive writer uses as well are in rar20format.h.

// RAR 1.4 archives start with these four bytes.
constexpr std::array<std::uint8_t, 4> kOldMarker = {'R', 'E', '~', '^'};

constexpr std::uint8_t kSubHeaderType = 0x77;

constexpr std::uint8_t kMinVersion = 13;
constexpr std::uint8_t kMaxVersion = 20;
constexpr std::int32_t kCrypt20 = 20;

thread_local Rar20Cipher cipher;
// The log is made afresh once per run, by the first extraction on any thread.
std::once_flag logOpened;

// ---- Small helpers ---------------------------------------------------------------

std::uint16_t readLe16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Copies a NUL-terminated text into a module buffer; false when it is longer
// than maxLength (the copy then holds as much as fits).
template <std::size_t N>
bool copyText(std::array<char, N>& buffer, const char* text, std::size_t maxLength) {
    static_assert(N > 0);
    maxLength = std::min(maxLength, N - 1);
    const std::string_view source = text ? text : "";
    const std::size_t length = std::min(source.size(), maxLength);
    std::memcpy(buffer.data(), source.data(), length);
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(length), buffer.end(), '\0');
    return source.size() <= maxLength;
}

// Logs why a step fails and keeps the reason for the walk's caller; always false.
bool refuse(const char* reason, unsigned line = __builtin_LINE()) {
    rar_log(reason, line);
    reader.failure = reason;
    return false;
}

// ---- Archive reader ------------------------------------------------------------------------

std::size_t rar_read_header(std::uint8_t blockType) {
    std::array<std::uint8_t, kFileHeaderSize> raw{};
    const std::size_t size = blockType == kMainHeaderType ? kMainHeaderSize : kFileHeaderSize;
    const std::size_t got = reader.archive.read(raw.data(), size);
    reader.headerCrc = crc32Update(kCrc32Start, std::span(raw).subspan(2, size - 2));
    if (blockType == kMainHeaderType) {
        reader.mainFlags = readLe16(&raw[3]);
        reader.mainHeaderSize = readLe16(&raw[5]);
        return got;
    }
    FileHeader& h = reader.header;
    h.headCrc = readLe16(&raw[0]);
    h.blockType = raw[2];
    h.flags = readLe16(&raw[3]);
    h.headSize = readLe16(&raw[5]);
    h.packSize = readLe32(&raw[7]);
    h.unpSize = readLe32(&raw[11]);
    h.hostOs = raw[15];
    h.fileCrc = readLe32(&raw[16]);
    h.fileTime = readLe32(&raw[20]);
    h.unpVer = raw[24];
    h.method = raw[25];
    h.nameSize = readLe16(&raw[26]);
    h.attributes = readLe32(&raw[28]);
    return got;
}

bool rar_check_marker() {
    std::array<std::uint8_t, kMarkerSize> marker{};
    if (reader.archive.read(marker.data(), kMarkerSize) != kMarkerSize)
        return false;
    if (marker == kRarMarker || marker == kQorvikMarker)
        return rar_read_header(kMainHeaderType) == kMainHeaderSize;
    if (std::equal(kOldMarker.begin(), kOldMarker.end(), marker.begin())) {
        rar_log("Attention: format as OLD detected! Can't handel archive!");
        return false;
    }
    rar_log("unknown archive type (only plain RAR "
            "supported (normal and solid "
            "archives), SFX and Volumes "
            "are NOT supported!)");
    return false;
}

// Reads the name of the file header just read; a name longer than the buffer
// is cut there, never matches, and leaves the header CRC wrong.
std::size_t readHeaderName() {
    const std::size_t wantedLength =
        std::min<std::size_t>(reader.header.nameSize, kRarMaxEntryName);
    auto* name = reinterpret_cast<std::uint8_t*>(reader.headerName.data());
    const std::size_t got = reader.archive.read(name, wantedLength);
    reader.headerName[got] = '\0';
    reader.headerNameTooLong = reader.header.nameSize > kRarMaxEntryName;
    reader.headerCrc = crc32Update(reader.headerCrc, std::span(name, got));
    if ((~reader.headerCrc & 0xFFFF) != reader.header.headCrc)
        rar_log("file header broken");
    return got;
}

// Returns 0 when there is no further file header (or sub-header), else the bytes read.
std::size_t rar_find_file_header() {
    std::size_t got = 0;
    for (;;) {
        reader.blockStart = reader.archive.tell();
        got = rar_read_header(kFileHeaderType);
        const FileHeader& h = reader.header;
        if (got == 0)
            return 0;
        if (h.headSize < kBlockHeadSize)
            return 0;
        reader.nextBlock = reader.blockStart + h.headSize + ((h.flags & kHasData) ? h.packSize : 0);
        if (reader.nextBlock <= reader.blockStart)
            return 0;
        if (h.blockType == kFileHeaderType || h.blockType == kSubHeaderType)
            break;
        if (!reader.archive.seek(reader.nextBlock))
            return 0;
    }
    if (reader.header.blockType == kFileHeaderType) {
        // A file header cut short by the end of the archive ends the walk.
        if (got < kFileHeaderSize)
            return 0;
        return got + readHeaderName();
    }
    reader.archive.seek(reader.blockStart);
    return got;
}

// Letter case aside, and with "\\", "/" and "_" as one character; walked in
// place, since every header of the archive is compared on the way.
unsigned char foldNameChar(char c) {
    if (c == '\\' || c == '/')
        return '_';
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 'A');
    return static_cast<unsigned char>(c);
}

int rar_compare_names(const char* wanted, const char* headerName) {
    for (;; ++wanted, ++headerName) {
        const unsigned char a = foldNameChar(*wanted);
        const unsigned char b = foldNameChar(*headerName);
        if (a != b)
            return a < b ? -1 : 1;
        if (a == '\0')
            return 0;
    }
}

void rar_copy_stored() {
    const std::uint32_t size = reader.header.unpSize;
    std::uint8_t* output = reader.output.get();
    if (reader.cryptVersion == 0) {
        reader.outputCount = rar_read_packed(output, size);
        return;
    }
    // Encrypted data comes in whole blocks: the last one is read into room of
    // its own, so it never reaches past the output block.
    const std::uint32_t whole = size - size % kCipherBlock;
    std::uint32_t got = rar_read_packed(output, whole);
    if (got == whole && whole < size) {
        std::array<std::uint8_t, kCipherBlock> block{};
        const std::uint32_t tail = rar_read_packed(block.data(), kCipherBlock);
        const std::uint32_t used = std::min(tail, size - whole);
        std::memcpy(output + whole, block.data(), used);
        got += used;
    }
    reader.outputCount = got;
}

bool versionKnown() {
    return reader.header.unpVer >= kMinVersion && reader.header.unpVer <= kMaxVersion;
}

// Unpacks the current entry (into the output only when it is the wanted one)
// and checks the CRC of what reached the output.
bool extractEntry() {
    const FileHeader& h = reader.header;
    if (!versionKnown())
        return refuse("unknown compression method");
    if (reader.password[0] != '\0' && (h.flags & kFileEncrypted)) {
        reader.cryptVersion = h.unpVer;
        cipher.setPassword(reader.password.data());
    } else {
        reader.cryptVersion = 0;
    }
    reader.packedLeft = h.packSize;
    // Packed data starts after the whole header, which may hold more after the name.
    reader.archive.seek(reader.blockStart + h.headSize);
    if (h.method == kMethodStored) {
        if (reader.wanted)
            rar_copy_stored();
    } else {
        rar_unpack20(reader.window.get());
    }
    if (reader.output) {
        const std::uint32_t crc = crc32Of(std::span(reader.output.get(), reader.outputCount));
        if (reader.outputCount != h.unpSize || crc != h.fileCrc)
            return refuse("CRC32 error - file couldn't be decompressed correctly!");
    }
    return true;
}

// Format note: every symbol takes at least one bit and gives at most 260
// bytes, and a stored entry gives no more than it holds; a larger claim than
// the packed bytes actually in the archive allow can never extract, so its
// block is not allocated.
bool sizeIsPossible() {
    const FileHeader& h = reader.header;
    const std::int64_t dataStart = reader.blockStart + h.headSize;
    const auto present = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(reader.archiveSize - dataStart, 0, h.packSize));
    const std::uint64_t limit =
        h.method == kMethodStored ? present : (present + 1) * 8 * kMaxMatchLength;
    return h.unpSize <= limit;
}

// Opens the archive and goes to its first block; false when it is none this reader reads.
bool openArchive() {
    reader.wanted = false;
    if (!reader.archive.open(reader.archivePath.data()))
        return refuse("Error opening file.");
    reader.archiveSize = reader.archive.size();
    if (!rar_check_marker())
        return refuse("Not a RAR file");
    // Made once and zero at the start of every call: an entry that claims to
    // continue a solid state as the first of the call finds no bytes of an
    // earlier call in it.
    if (!reader.window)
        reader.window.reset(new (std::nothrow) std::uint8_t[kWindowSize]());
    if (!reader.window)
        return refuse("Can't allocate memory for decompression!");
    reader.archive.seek(reader.archive.tell() + reader.mainHeaderSize -
                        std::int64_t{kMainHeaderSize});
    return true;
}

// Makes the current entry the wanted one, with an output block of its size.
bool wantEntry() {
    reader.wanted = true;
    if (!sizeIsPossible())
        return refuse("Entry claims more bytes than its packed data can hold");
    reader.output.reset(new (std::nothrow) std::uint8_t[reader.header.unpSize]);
    reader.outputCount = 0;
    if (!reader.output)
        return refuse("can't allocate memory for the file decompression");
    return true;
}

bool rar_run_extraction() {
    if (!openArchive() || rar_find_file_header() == 0)
        return false;
    for (;;) {
        if (reader.header.blockType == kSubHeaderType)
            return refuse("Sorry, sub-headers not supported.");
        if (!reader.headerNameTooLong &&
            rar_compare_names(reader.entryName.data(), reader.headerName.data()) == 0 &&
            !wantEntry())
            return false;
        if ((reader.mainFlags & kMainSolid) || reader.wanted) {
            if (!extractEntry())
                return false;
        }
        if (!reader.archive.seek(reader.nextBlock))
            return false;
        if (reader.wanted)
            return true;
        if (rar_find_file_header() == 0)
            return false;
    }
}

void logOutcome(bool extracted, const char* name) {
    if (!logOn())
        return;
    if (extracted) {
        rar_log(formatText("Extracted %u Bytes.", reader.outputCount));
        return;
    }
    rar_log(formatText("Error - couldn't extract "
                       ">%s<"
                       " and allocated "
                       "%u Bytes"
                       " of unused memory!",
                       name, reader.outputCount));
}

// Extracts the current entry of the walk as rar_extract_to_memory would, had it asked for it
// alone, and hands it to `visit`. In a solid archive an entry that cannot be decoded leaves
// every later one without the state it builds on: `solidLost` keeps that reason.
void walkEntry(const RarEntryVisitor& visit, const char*& solidLost, RarWalkMode mode) {
    reader.failure = nullptr;
    reader.output.reset();
    reader.outputCount = 0;
    reader.wanted = false;
    const bool solid = (reader.mainFlags & kMainSolid) != 0;
    const bool extract = mode == RarWalkMode::Extract;
    bool extracted = false;
    if (extract && solidLost) {
        reader.failure = solidLost;
    } else if (extract) {
        // A name too long is never found by name; in a solid archive it is still decoded on
        // the way, as an entry nobody asked for.
        const bool wanted = reader.headerNameTooLong ? refuse("Entry name too long") : wantEntry();
        if (!wanted) {
            reader.wanted = false;
            reader.output.reset();
        }
        const char* refused = reader.failure;
        if (solid && !versionKnown())
            solidLost = "unknown compression method";
        if (solid || wanted)
            extracted = extractEntry() && wanted;
        if (refused)
            reader.failure = refused;
    }
    RarWalkEntry entry;
    entry.name = reader.headerName.data();
    entry.unpackedSize = reader.header.unpSize;
    entry.packedSize = reader.header.packSize;
    entry.crc = reader.header.fileCrc;
    entry.flags = reader.header.flags;
    entry.version = reader.header.unpVer;
    entry.method = reader.header.method;
    entry.headerIntact =
        !reader.headerNameTooLong && (~reader.headerCrc & 0xFFFF) == reader.header.headCrc;
    entry.extracted = extracted;
    if (extracted)
        entry.data = std::span<const std::uint8_t>(reader.output.get(), reader.outputCount);
    else
        entry.failure = reader.failure;
    if (extract)
        logOutcome(extracted, entry.name);
    visit(entry);
    reader.output.reset();
}

RarWalkResult runWalk(const RarEntryVisitor& visit, RarWalkMode mode) {
    if (!openArchive())
        return {false, reader.failure};
    const char* solidLost = nullptr;
    while (rar_find_file_header() != 0) {
        if (reader.header.blockType == kSubHeaderType) {
            refuse("Sorry, sub-headers not supported.");
            return {false, reader.failure};
        }
        walkEntry(visit, solidLost, mode);
        if (!reader.archive.seek(reader.nextBlock))
            break;
    }
    return {true, nullptr};
}

// Copies the caller's texts into the module buffers; returns why a text does
// not fit, or null.
const char* copyRequest(const char* entryName, const char* archivePath, const char* password) {
    const bool nameFits = copyText(reader.entryName, entryName, kRarMaxEntryName);
    const bool pathFits = copyText(reader.archivePath, archivePath, kRarMaxArchivePath);
    // A null password keeps the copy as the last call left it: all zeros.
    const bool passwordFits = !password || copyText(reader.password, password, kRarMaxPassword);
    if (!nameFits)
        return "Entry name too long";
    if (!pathFits)
        return "Archive path too long";
    if (!passwordFits)
        return "Password too long";
    return nullptr;
}

// Forgets what a call leaves behind: the password, the keys made from it, the archive and the
// bytes in the window.
void endCall() {
    wipeSecret(reader.password.data(), reader.password.size());
    cipher.clear();
    reader.archive.close();
    if (reader.window)
        clearWindow(reader.window.get()); // no entry's bytes stay behind
}

} // namespace

// ---- Packed reads ------------------------------------------------------------------

std::uint32_t rar_read_packed(std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    if (count > 0) {
        count = static_cast<std::uint32_t>(std::min<std::int64_t>(count, reader.packedLeft));
        got = static_cast<std::uint32_t>(reader.archive.read(buffer, count));
        reader.packedLeft -= got;
    }
    if (reader.cryptVersion == 0)
        return got;
    if (reader.cryptVersion < kCrypt20) {
        rar_log("Old Crypt() not supported!");
        return got;
    }
    const std::uint32_t done = got - got % kCipherBlock;
    cipher.decrypt(std::span(buffer, done));
    if (done < got) {
        // Only a damaged entry ends inside a block: decrypt it padded, in room of its own.
        std::array<std::uint8_t, kCipherBlock> block{};
        std::memcpy(block.data(), buffer + done, got - done);
        cipher.decrypt(block);
        std::memcpy(buffer + done, block.data(), got - done);
    }
    return got;
}

} // namespace rarextract

using namespace rarextract;

std::int32_t rar_extract_to_memory(FileBlock& data, std::uint32_t& size, const char* entryName,
                                   const char* archivePath, const char* password) {
    std::call_once(logOpened, [] { rar_open_log(kDebugLogPath); });
    reader.output.reset();
    reader.outputCount = 0;
    const char* refused = copyRequest(entryName, archivePath, password);
    if (logOn())
        rar_log(formatText("Extracting >%s< from >%s< (%s)", reader.entryName.data(),
                           reader.archivePath.data(),
                           password && password[0] ? "pass phrase given" : "no pass phrase"));
    if (refused)
        rar_log(refused);

    const bool result = !refused && rar_run_extraction();
    endCall();
    logOutcome(result, reader.entryName.data());
    if (result) {
        data = std::move(reader.output);
        size = reader.outputCount;
        return 1;
    }
    reader.output.reset();
    reader.outputCount = 0;
    data.reset();
    size = 0;
    return 0;
}

RarWalkResult walkRarArchive(const char* archivePath, const char* password,
                             const RarEntryVisitor& visit, RarWalkMode mode) {
    std::call_once(logOpened, [] { rar_open_log(kDebugLogPath); });
    reader.output.reset();
    reader.outputCount = 0;
    reader.failure = copyRequest("", archivePath, password);
    if (logOn())
        rar_log(formatText("Extracting every entry from >%s< (%s)", reader.archivePath.data(),
                           password && password[0] ? "pass phrase given" : "no pass phrase"));
    RarWalkResult result{false, reader.failure};
    if (reader.failure)
        rar_log(reader.failure);
    else
        result = runWalk(visit, mode);
    endCall();
    reader.output.reset();
    reader.outputCount = 0;
    return result;
}
