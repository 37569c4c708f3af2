// Writer of RAR archives in the 1.5 to 2.x block format: entries stored or compressed with the
// RAR 2.0 method (LZ77 over a 1 MiB window, Huffman tables, audio blocks), optionally solid,
// optionally encrypted with the RAR 2.0 cipher. The same entries and options always give the
// same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class Rar20Encoder;

enum class RarMarker {
    Rar,    // "Rar!" 0x1A 0x07 0x00
    Qorvik, // "Qorvik!", accepted by our extractor in its place
};

enum class RarMethod {
    Stored,
    Compressed,
    // Compressed, but stored when that is smaller; in a solid archive always compressed,
    // since the decoder's state runs on through compressed entries only.
    Smallest,
};

inline constexpr int kRarAudioAuto = -1;

struct RarArchiveOptions {
    RarMarker marker = RarMarker::Rar;
    bool solid = false;
    std::string password; // empty: nothing is encrypted
};

struct RarEntryOptions {
    RarMethod method = RarMethod::Compressed;
    // 0 = LZ only; 1 to 4 = audio blocks with that many interleaved channels;
    // kRarAudioAuto = audio where it codes smaller than LZ.
    int audioChannels = kRarAudioAuto;
};

// What was written for one entry.
struct RarEntryReport {
    std::string name;
    std::uint32_t unpackedSize = 0;
    std::uint32_t packedSize = 0;
    std::uint32_t crc = 0;
    int tableCount = 0;    // code tables in the compressed stream
    int audioChannels = 0; // 0 when coded as LZ or stored
};

class RarWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RarWriter {
public:
    // Throws RarWriteError for a password our extractor cannot take (over 254 bytes, or
    // holding a zero byte).
    explicit RarWriter(RarArchiveOptions options = {});
    ~RarWriter();
    RarWriter(const RarWriter&) = delete;
    RarWriter& operator=(const RarWriter&) = delete;

    // Appends one entry. Names use backslashes between folders ("data\textures\noise.tga");
    // throws RarWriteError for an empty name, one over 259 bytes or with a zero byte, and
    // for data of 4 GiB or more.
    RarEntryReport add(std::string_view name, std::span<const std::uint8_t> data,
                       const RarEntryOptions& options = {});

    // The archive so far; it is complete after every add.
    const std::vector<std::uint8_t>& bytes() const { return archive; }

    // Throws RarWriteError when the file cannot be written.
    void writeFile(const std::filesystem::path& path) const;

private:
    RarArchiveOptions archiveOptions;
    std::vector<std::uint8_t> archive;
    std::unique_ptr<Rar20Encoder> encoder;
    bool solidStarted = false; // a compressed entry has set up the solid state
};
