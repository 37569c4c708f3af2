/*
 * Builds a fixed list of small archives in memory with the project's archive writer. Each pairs
 * archive options, such as solid mode or a password, with a few sample entries, and one helper
 * turns that pair into bytes. The result is file names with contents; nothing is written to disk
 * here.
 */
#include "tests/rarwriter/FuzzSeeds.h"

#include "tools/lib/rarwriter/RarWriter.h"

namespace {

struct SeedEntry {
    Bytes data;
    RarEntryOptions options;
};

Bytes seed(RarArchiveOptions archive, const std::vector<SeedEntry>& entries) {
    RarWriter writer(std::move(archive));
    const char* names[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The names start again after three entries: the fourth entry of solid-audio.rar is called
        // "a" like its first.
        writer.add(names[i % 3], entries[i].data, entries[i].options);
    }
    return writer.bytes();
}

Bytes joined(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

} // namespace

std::vector<std::pair<std::string, Bytes>> fuzzSeedArchives() {
    const RarEntryOptions stored{RarMethod::Stored, 0};
    const RarEntryOptions lz{RarMethod::Compressed, 0};
    // The channel count is set by hand for each entry, so it can differ from the data: the third
    // entry of solid-audio.rar codes sampleAudio(1, 501) with 2 channels.
    auto audio = [](int channels) { return RarEntryOptions{RarMethod::Compressed, channels}; };
    const RarArchiveOptions plain{};
    const RarArchiveOptions solid{RarMarker::Rar, true, ""};
    // The fuzz target passes this same password for every extraction; with another one here the
    // locked seeds would not decrypt to their data.
    const RarArchiveOptions locked{RarMarker::Rar, false, kFuzzPassword};
    const RarArchiveOptions solidLocked{RarMarker::Rar, true, kFuzzPassword};
    const RarArchiveOptions qorvik{RarMarker::Qorvik, false, ""};
    // Several seeds aim at one edge each. stored.rar has an empty entry and one of a single byte,
    // solid.rar repeats its first text as its third entry, and table-change.rar runs text into
    // random bytes within one entry, so the symbol statistics shift midway.
    return {
        {"stored.rar", seed(plain, {{sampleText(300), stored}, {{}, stored}, {{7}, stored}})},
        {"lz.rar",
         seed(plain, {{sampleText(2000), lz}, {sampleTga(16, 12), lz}, {sampleRandom(300), lz}})},
        {"solid.rar",
         seed(solid,
              {{sampleText(1500, 1), lz}, {sampleGeometry(60), lz}, {sampleText(1500, 1), lz}})},
        {"audio.rar", seed(plain, {{sampleAudio(1, 1500), audio(1)},
                                   {sampleAudio(2, 800), audio(2)},
                                   {sampleAudio(4, 401), audio(4)}})},
        {"solid-audio.rar", seed(solid, {{sampleAudio(4, 301), audio(4)},
                                         {sampleText(600), lz},
                                         {sampleAudio(1, 501), audio(2)},
                                         {sampleAudio(4, 300), audio(4)}})},
        {"table-change.rar",
         seed(plain, {{joined(sampleText(6000, 4), sampleRandom(9000, 5)), lz}})},
        {"encrypted.rar", seed(locked, {{sampleText(900), lz},
                                        {sampleRandom(37), stored},
                                        {sampleAudio(2, 300), audio(2)}})},
        {"solid-encrypted.rar",
         seed(solidLocked,
              {{sampleText(800, 1), lz}, {sampleText(800, 2), lz}, {sampleText(800, 1), lz}})},
        {"qorvik.rar", seed(qorvik, {{sampleText(500), lz}, {sampleText(50), stored}})},
    };
}
