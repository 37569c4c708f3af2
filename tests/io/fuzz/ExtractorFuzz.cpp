// libFuzzer target: a whole archive handed to the extractor, which is asked for every entry
// the archive's headers name (the first few), so that real archives among the seeds are
// decoded too, not only walked, and then walks it whole; all of it once with each of the
// extractor's two decoders, which must give the same outcome. The input lives in an anonymous
// memory file, since the extractor reads archives by path.
#include "demo_engine/io/rar20decodeloop.h"
#include "demo_engine/io/rarextract.h"
#include "tests/rarwriter/FuzzSeeds.h"
#include "tools/rartool/RarDirectory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

// Enough for every seed; more would only slow each run down.
constexpr std::size_t kMostEntries = 8;

std::vector<std::string> entryNames(const std::string& path) {
    std::vector<std::string> names;
    try {
        for (const RarDirectoryEntry& entry : readRarDirectory(path).entries)
            if (names.size() < kMostEntries &&
                std::find(names.begin(), names.end(), entry.name) == names.end())
                names.push_back(entry.name);
    } catch (const RarDirectoryError&) {
        // Not an archive by its headers: the extractor is still asked below.
    }
    if (names.empty())
        names.push_back("a");
    return names;
}

using Outcome = std::optional<std::vector<std::uint8_t>>;

// What one decoder makes of the archive: each named entry, then every entry of the walk. The
// two decoders go through the same calls in the same order, so that what a first entry that
// claims to continue a solid state inherits is the same for both.
std::vector<Outcome> outcomes(const std::string& path, const std::vector<std::string>& names) {
    std::vector<Outcome> found;
    for (const std::string& name : names) {
        FileBlock block;
        std::uint32_t length = 0;
        if (rar_extract_to_memory(block, length, name.c_str(), path.c_str(), kFuzzPassword) != 0)
            found.emplace_back(std::vector<std::uint8_t>(block.get(), block.get() + length));
        else
            found.emplace_back(std::nullopt);
    }
    // The walk over the whole archive too, and over its headers alone: an entry comes either
    // with all its bytes or, when it was tried, with the reason it failed.
    for (const RarWalkMode mode : {RarWalkMode::Extract, RarWalkMode::HeadersOnly}) {
        const bool tried = mode == RarWalkMode::Extract;
        walkRarArchive(
            path.c_str(), kFuzzPassword,
            [&](const RarWalkEntry& entry) {
                const bool whole = entry.extracted && entry.data.size() == entry.unpackedSize &&
                                   entry.failure == nullptr;
                const bool refused =
                    !entry.extracted && entry.data.empty() && (entry.failure != nullptr) == tried;
                if (!whole && !refused)
                    std::abort();
                if (tried)
                    found.emplace_back(entry.extracted ? Outcome(std::vector<std::uint8_t>(
                                                             entry.data.begin(), entry.data.end()))
                                                       : std::nullopt);
            },
            mode);
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("rarw-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    const std::vector<std::string> names = entryNames(path);
    rarextract::setDecodeLoop(rarextract::DecodeLoop::Reference);
    const std::vector<Outcome> reference = outcomes(path, names);
    rarextract::setDecodeLoop(rarextract::DecodeLoop::Runs);
    if (outcomes(path, names) != reference)
        std::abort();
    return 0;
}
