// libFuzzer target: a whole archive handed to the extractor, which is asked for every entry
// the archive's headers name (the first few), so that real archives among the seeds are
// decoded too, not only walked, and then walks it whole. The input lives in an anonymous memory
// file, since the extractor reads archives by path.
#include "demo_engine/io/rarextract.h"
#include "tests/rarwriter/FuzzSeeds.h"
#include "tools/rartool/RarDirectory.h"

#include <algorithm>
#include <cstdlib>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("rarw-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    for (const std::string& name : entryNames(path)) {
        FileBlock block;
        std::uint32_t length = 0;
        rar_extract_to_memory(block, length, name.c_str(), path.c_str(), kFuzzPassword);
    }
    // The walk over the whole archive too, and over its headers alone: an entry comes either
    // with all its bytes or, when it was tried, with the reason it failed.
    for (const RarWalkMode mode : {RarWalkMode::Extract, RarWalkMode::HeadersOnly}) {
        const bool tried = mode == RarWalkMode::Extract;
        rar_extract_all(
            path.c_str(), kFuzzPassword,
            [&](const RarWalkEntry& entry) {
                const bool whole = entry.extracted && entry.data.size() == entry.unpackedSize &&
                                   entry.failure == nullptr;
                const bool refused =
                    !entry.extracted && entry.data.empty() && (entry.failure != nullptr) == tried;
                if (!whole && !refused)
                    std::abort();
            },
            mode);
    }
    return 0;
}
