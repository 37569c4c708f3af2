// libFuzzer target: arbitrary bytes packed by our writer under options taken from the first
// bytes, split into up to four entries, must come back unchanged through the extractor.
#include "demo_engine/io/rarextract.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Options from one byte: solid, password, marker and each entry's method and audio mode.
struct FuzzOptions {
    RarArchiveOptions archive;
    std::vector<RarEntryOptions> entries;
};

FuzzOptions optionsFrom(std::uint8_t archiveByte, std::uint8_t entryByte, std::size_t count) {
    static const char* const kPasswords[] = {"", "x", "sixteen-chars-pw", "seventeen-chars-p"};
    FuzzOptions o;
    o.archive.solid = archiveByte & 1;
    o.archive.marker = (archiveByte & 2) ? RarMarker::Qorvik : RarMarker::Rar;
    o.archive.password = kPasswords[(archiveByte >> 2) & 3];
    for (std::size_t i = 0; i < count; ++i) {
        const int mode = (entryByte >> (2 * i)) & 3;
        const int channels = 1 + ((archiveByte >> (4 + i)) & 3);
        if (mode == 0) {
            o.entries.push_back({RarMethod::Stored, 0});
        } else if (mode == 1) {
            o.entries.push_back({RarMethod::Compressed, 0});
        } else if (mode == 2) {
            o.entries.push_back({RarMethod::Compressed, channels});
        } else {
            o.entries.push_back({RarMethod::Compressed, kRarAudioAuto});
        }
    }
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("rarw-roundtrip", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (size < 3) {
        return 0;
    }
    // Byte 2 splits the rest into up to four entries.
    const std::size_t count = 1 + (data[2] & 3);
    const FuzzOptions options = optionsFrom(data[0], data[1], count);
    std::vector<std::vector<std::uint8_t>> entries(count);
    const std::size_t payload = size - 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = payload * i / count;
        const std::size_t end = payload * (i + 1) / count;
        entries[i].assign(data + 3 + begin, data + 3 + end);
    }
    RarWriter writer(options.archive);
    for (std::size_t i = 0; i < count; ++i) {
        writer.add("e" + std::to_string(i), entries[i], options.entries[i]);
    }
    const std::vector<std::uint8_t>& archive = writer.bytes();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, archive.data(), archive.size(), 0) != static_cast<ssize_t>(archive.size())) {
        std::abort();
    }
    for (std::size_t i = 0; i < count; ++i) {
        FileBlock block;
        std::uint32_t length = 0;
        const std::string name = "e" + std::to_string(i);
        if (rar_extract_to_memory(block, length, name.c_str(), path.c_str(),
                                  options.archive.password.c_str()) == 0 ||
            length != entries[i].size() ||
            !std::equal(entries[i].begin(), entries[i].end(), block.get())) {
            std::abort(); // the writer wrote something the extractor reads differently
        }
    }
    return 0;
}
