// libFuzzer target: arbitrary bytes packed by our writer as up to twelve entries, under
// options and entry sizes taken from the first bytes, must come back unchanged through the
// extractor, asked for by name and walked in one pass. Sizes of 0 to 3 bytes are asked for
// directly, so that empty and tiny entries fall between longer ones under every option.
#include "demo_engine/io/rarextract.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kMostEntries = 12;
constexpr std::uint8_t kLargestFixedSize = 3;

struct FuzzEntry {
    RarEntryOptions options;
    std::uint8_t size = 0; // 0 to 3: that many bytes; more: a share of the rest by weight
};

// The archive from one byte: solid, marker and password.
RarArchiveOptions archiveFrom(std::uint8_t byte) {
    static const char* const kPasswords[] = {"", "x", "sixteen-chars-pw", "seventeen-chars-p"};
    RarArchiveOptions o;
    o.solid = byte & 1;
    o.marker = (byte & 2) ? RarMarker::Qorvik : RarMarker::Rar;
    o.password = kPasswords[(byte >> 2) & 3];
    return o;
}

// An entry's method and audio mode from one byte: stored, LZ, audio with 1 to 4 channels or
// audio where it codes smaller, each compressed or the smaller of that and storing.
RarEntryOptions entryFrom(std::uint8_t byte) {
    const int coding = byte & 3;
    const int channels = 1 + ((byte >> 2) & 3);
    const RarMethod method = (byte & 0x10) ? RarMethod::Smallest : RarMethod::Compressed;
    switch (coding) {
    case 0:
        return {RarMethod::Stored, 0};
    case 1:
        return {method, 0};
    case 2:
        return {method, channels};
    default:
        return {method, kRarAudioAuto};
    }
}

// Cuts the payload into the entries' sizes: fixed sizes first, then the rest by weight.
std::vector<std::vector<std::uint8_t>> cut(const std::vector<FuzzEntry>& entries,
                                           const std::uint8_t* payload, std::size_t size) {
    std::size_t fixed = 0;
    std::size_t weights = 0;
    for (const FuzzEntry& e : entries) {
        (e.size <= kLargestFixedSize ? fixed : weights) += e.size;
    }
    const std::size_t shared = size > fixed ? size - fixed : 0;
    std::vector<std::vector<std::uint8_t>> parts;
    std::size_t offset = 0;
    std::size_t weightSoFar = 0;
    for (const FuzzEntry& e : entries) {
        std::size_t length = e.size;
        if (e.size > kLargestFixedSize) {
            const std::size_t before = shared * weightSoFar / weights;
            weightSoFar += e.size;
            length = shared * weightSoFar / weights - before;
        }
        length = std::min(length, size - offset);
        parts.emplace_back(payload + offset, payload + offset + length);
        offset += length;
    }
    return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("rarw-roundtrip", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (size < 2) {
        return 0;
    }
    // Byte 1 gives the number of entries, then two bytes each: options and size.
    const std::size_t count = 1 + data[1] % kMostEntries;
    const std::size_t layoutEnd = 2 + 2 * count;
    if (size < layoutEnd) {
        return 0;
    }
    const RarArchiveOptions archive = archiveFrom(data[0]);
    std::vector<FuzzEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back({entryFrom(data[2 + 2 * i]), data[3 + 2 * i]});
    }
    const auto parts = cut(entries, data + layoutEnd, size - layoutEnd);
    RarWriter writer(archive);
    for (std::size_t i = 0; i < count; ++i) {
        writer.add(std::string(1, 'e').append(std::to_string(i)), parts[i], entries[i].options);
    }
    const std::vector<std::uint8_t>& bytes = writer.bytes();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    for (std::size_t i = 0; i < count; ++i) {
        FileBlock block;
        std::uint32_t length = 0;
        const std::string name = std::string(1, 'e').append(std::to_string(i));
        if (rar_extract_to_memory(block, length, name.c_str(), path.c_str(),
                                  archive.password.c_str()) == 0 ||
            length != parts[i].size() ||
            !std::equal(parts[i].begin(), parts[i].end(), block.get())) {
            std::abort(); // the writer wrote something the extractor reads differently
        }
    }
    // The walk over the whole archive gives the same entries, in order.
    std::size_t walked = 0;
    const RarWalkResult walk =
        walkRarArchive(path.c_str(), archive.password.c_str(), [&](const RarWalkEntry& entry) {
            if (walked >= count || !entry.extracted ||
                !std::equal(parts[walked].begin(), parts[walked].end(), entry.data.begin(),
                            entry.data.end())) {
                std::abort();
            }
            ++walked;
        });
    if (!walk.walked || walked != count) {
        std::abort();
    }
    return 0;
}
