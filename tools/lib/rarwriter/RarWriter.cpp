/*
 * Builds a RAR 2.0 archive wholly in memory: the constructor lays down the marker and main header,
 * every successful add appends a file header and its data, and writeFile puts the bytes on disk.
 * An entry goes through checksum, compression or storing, then encryption, before its header is
 * written, because the header records the final packed size. The encoder and solidStarted outlive
 * a single add, so in a solid archive the order of the add calls matters to decoding.
 */
#include "tools/lib/rarwriter/RarWriter.h"

#include "demo_engine/io/crc32.h"
#include "demo_engine/io/rar20cipher.h"
#include "demo_engine/io/rar20format.h"
#include "demo_engine/io/rarextract.h"
#include "tools/lib/rarwriter/Rar20Encoder.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace {

using namespace rarformat;

// Fields the writer fills the same way for every entry; the time is fixed so that archives
// are reproducible (2003-10-18 22:29:56).
constexpr std::uint8_t kHostWin32 = 2;
constexpr std::uint8_t kVersion20 = 20;
constexpr std::uint8_t kMethodNormal = 0x33;
constexpr std::uint32_t kAttributeArchive = 0x20;
constexpr std::uint32_t kDosTime = 0x2F52B3BC;

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Header CRC: the low 16 bits of the CRC32 of everything after the CRC field.
void sealHeader(std::vector<std::uint8_t>& out, std::size_t headerStart) {
    // The span runs to the end of the buffer, so the header must be the last thing in it when it
    // is sealed.
    const std::uint32_t crc = crc32Of(std::span(out).subspan(headerStart + 2));
    out[headerStart] = static_cast<std::uint8_t>(crc);
    out[headerStart + 1] = static_cast<std::uint8_t>(crc >> 8);
}

bool holdsZero(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

} // namespace

RarWriter::RarWriter(RarArchiveOptions options)
    : archiveOptions(std::move(options)), encoder(std::make_unique<Rar20Encoder>()) {
    if (archiveOptions.password.size() > kRarMaxPassword || holdsZero(archiveOptions.password)) {
        throw RarWriteError("password must be at most 254 bytes without zero bytes");
    }
    const auto& marker = archiveOptions.marker == RarMarker::Qorvik ? kQorvikMarker : kRarMarker;
    archive.assign(marker.begin(), marker.end());
    const std::size_t start = archive.size();
    // Placeholder for the CRC, which sealHeader fills in once the other fields are there.
    put16(archive, 0);
    archive.push_back(kMainHeaderType);
    put16(archive, archiveOptions.solid ? kMainSolid : 0);
    put16(archive, static_cast<std::uint16_t>(kMainHeaderSize));
    put16(archive, 0);
    put32(archive, 0);
    sealHeader(archive, start);
}

// Defined here because deleting the encoder through unique_ptr needs the complete Rar20Encoder
// type.
RarWriter::~RarWriter() = default;

RarEntryReport RarWriter::add(std::string_view name, std::span<const std::uint8_t> data,
                              const RarEntryOptions& options) {
    if (name.empty() || name.size() > kRarMaxEntryName || holdsZero(name)) {
        throw RarWriteError("entry name must be 1 to 259 bytes without zero bytes: \"" +
                            std::string(name.substr(0, 64)) + "\"");
    }
    if (data.size() > 0xFFFFFFFFu) {
        throw RarWriteError("entry too large: " + std::string(name));
    }
    if (options.audioChannels < kRarAudioAuto || options.audioChannels > 4) {
        throw RarWriteError("audio channels must be 1 to 4, 0 or automatic");
    }
    const bool encrypted = !archiveOptions.password.empty();
    bool compressed = options.method != RarMethod::Stored;
    // False for the first compressed entry, which has no earlier state to build on. Stored entries
    // bypass the encoder and leave solidStarted alone, so a later compressed entry still continues
    // from the last compressed one.
    const bool continues = archiveOptions.solid && compressed && solidStarted;

    RarEntryReport report;
    report.name = std::string(name);
    report.unpackedSize = static_cast<std::uint32_t>(data.size());
    report.crc = crc32Of(data);

    std::vector<std::uint8_t> packed;
    if (compressed) {
        Rar20EncodedEntry encoded =
            encoder->encode(data, options.audioChannels, continues, encrypted);
        packed = std::move(encoded.packed);
        report.tableCount = encoded.tableCount;
        report.audioChannels = encoded.audioChannels;
        solidStarted = archiveOptions.solid;
        // Storing wins ties, so empty data is stored too. A solid archive keeps the compressed
        // form even when it is larger, since the encoder's state has already moved on and the
        // decoder must follow it.
        if (options.method == RarMethod::Smallest && !archiveOptions.solid &&
            packed.size() >= data.size()) {
            compressed = false;
            report = RarEntryReport{report.name, report.unpackedSize, 0, report.crc, 0, 0};
        }
    }
    if (!compressed) {
        packed.assign(data.begin(), data.end());
    }
    if (encrypted) {
        // Rounds up to whole cipher blocks: with 16-byte blocks 17 bytes become 32, while 0 and 16
        // stay as they are. unpackedSize keeps the true length.
        packed.resize((packed.size() + kCipherBlock - 1) / kCipherBlock * kCipherBlock, 0);
        Rar20Cipher(archiveOptions.password).encrypt(packed);
    }
    // Checked again because packing or padding can grow the data: 0xFFFFFFFF stored bytes pad to
    // 0x100000000, which no longer fits the 32-bit field.
    if (packed.size() > 0xFFFFFFFFu) {
        throw RarWriteError("packed entry too large: " + std::string(name));
    }
    report.packedSize = static_cast<std::uint32_t>(packed.size());

    std::uint16_t flags = kHasData | kFileDictionary1M;
    if (encrypted) {
        flags |= kFileEncrypted;
    }
    if (continues) {
        flags |= kFileSolid;
    }
    const std::size_t start = archive.size();
    put16(archive, 0);
    archive.push_back(kFileHeaderType);
    put16(archive, flags);
    // The header size counts the name, which follows the fixed fields.
    put16(archive, static_cast<std::uint16_t>(kFileHeaderSize + name.size()));
    put32(archive, report.packedSize);
    put32(archive, report.unpackedSize);
    archive.push_back(kHostWin32);
    put32(archive, report.crc);
    put32(archive, kDosTime);
    archive.push_back(kVersion20);
    archive.push_back(compressed ? kMethodNormal : kMethodStored);
    put16(archive, static_cast<std::uint16_t>(name.size()));
    put32(archive, kAttributeArchive);
    archive.insert(archive.end(), name.begin(), name.end());
    // Must come before the packed data is appended, or the header CRC would cover that data as
    // well.
    sealHeader(archive, start);
    archive.insert(archive.end(), packed.begin(), packed.end());
    return report;
}

void RarWriter::writeFile(const std::filesystem::path& path) const {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(archive.data()),
               static_cast<std::streamsize>(archive.size()));
    // Closing flushes buffered bytes, so the one check below catches a failed open, write or
    // flush.
    file.close();
    if (!file) {
        throw RarWriteError("cannot write \"" + path.string() + "\"");
    }
}
