// Benchmark of the archive writer and the extractor's RAR 2.0 decoder against zlib, libdeflate
// and xz, on two corpora: mixed data generated here (text, TGA pixels, 3DS geometry, sampled
// sound) and real files of other programs of the same kinds. After the runs it prints the
// ratios: decode speed against zlib's inflate, libdeflate (all entries, and those the writer
// codes as LZ or as audio apart) and liblzma's decoder, packed sizes against zlib level 6 and
// xz preset 6, and the writer's speed.
#include "demo_engine/io/rarextract.h"
#include "tests/rarwriter/ArchiveFile.h"
#include "tests/rarwriter/RealCorpus.h"
#include "tests/rarwriter/SampleData.h"
#include "tools/lib/rarwriter/RarWriter.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

enum Corpus : int { kGenerated = 0, kReal = 1 };

std::vector<CorpusEntry> generatedCorpus() {
    std::vector<CorpusEntry> e;
    e.push_back({"data\\readme.txt", "text", sampleText(2 << 20)});
    for (std::uint32_t i = 0; i < 4; ++i)
        e.push_back(
            {"data\\textures\\tex" + std::to_string(i) + ".tga", "tga", sampleTga(512, 512, i)});
    e.push_back({"data\\objects\\room.3ds", "3ds", sampleGeometry(120000)});
    e.push_back({"data\\sound\\loop.raw", "sound", sampleAudio(2, 1 << 20)});
    return e;
}

const std::vector<CorpusEntry>& corpus(int which) {
    static const std::vector<CorpusEntry> corpora[2] = {generatedCorpus(), realCorpus()};
    return corpora[which];
}

std::int64_t corpusBytes(int which) {
    std::int64_t total = 0;
    for (const CorpusEntry& e : corpus(which))
        total += static_cast<std::int64_t>(e.data.size());
    return total;
}

// The real corpus comes from packages of the test setup; without them its runs are skipped.
bool corpusMissing(benchmark::State& state, int which) {
    if (!corpus(which).empty())
        return false;
    state.SkipWithError("real corpus missing: install scripts/packages/test-rar.txt");
    return true;
}

struct PackedArchive {
    Bytes bytes;
    std::vector<RarEntryReport> reports;
};

PackedArchive writeArchive(int which, int audioChannels = kRarAudioAuto, bool solid = false) {
    RarWriter writer({RarMarker::Rar, solid, ""});
    PackedArchive archive;
    for (const CorpusEntry& e : corpus(which))
        archive.reports.push_back(
            writer.add(e.name, e.data, {RarMethod::Compressed, audioChannels}));
    archive.bytes = writer.bytes();
    return archive;
}

Bytes deflate6(const Bytes& data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    out.resize(size);
    return out;
}

// What the xz command writes by default: preset 6 with a CRC64 check.
Bytes xz6(const Bytes& data) {
    Bytes out(lzma_stream_buffer_bound(data.size()));
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), out.data(),
                                &size, out.size()) != LZMA_OK)
        throw std::runtime_error("xz compress failed");
    out.resize(size);
    return out;
}

using Packer = Bytes (*)(const Bytes&);

// Each entry packed by a peer, once per corpus.
const std::vector<Bytes>& peerCorpus(int which, Packer pack) {
    static std::map<std::pair<int, Packer>, std::vector<Bytes>> packed;
    auto [it, added] = packed.try_emplace({which, pack});
    if (added)
        for (const CorpusEntry& e : corpus(which))
            it->second.push_back(pack(e.data));
    return it->second;
}

struct ArchiveOnDisk {
    explicit ArchiveOnDisk(const std::string& label) : file(label) {}
    ScratchFile file;
    std::vector<RarEntryReport> reports;
};

// The whole corpus in one archive on disk (audio where it pays, or LZ only; normal or solid),
// checked once: a benchmark of wrong output would mean nothing.
const ArchiveOnDisk& archiveFile(int which, bool lzOnly, bool solid = false) {
    static std::map<std::tuple<int, bool, bool>, ArchiveOnDisk> archives;
    const std::string label =
        "benchmark-" + std::to_string(which) + (lzOnly ? "-lz" : "") + (solid ? "-solid" : "");
    auto [it, added] = archives.try_emplace({which, lzOnly, solid}, label);
    if (added) {
        PackedArchive archive = writeArchive(which, lzOnly ? 0 : kRarAudioAuto, solid);
        it->second.file.write(archive.bytes);
        it->second.reports = std::move(archive.reports);
        for (const CorpusEntry& e : corpus(which))
            if (extractEntry(it->second.file.path(), e.name) != e.data)
                throw std::runtime_error("round trip failed for " + e.name);
    }
    return it->second;
}

struct SingleArchive {
    std::unique_ptr<ScratchFile> file;
    bool audio = false; // the writer coded the entry as audio
};

// Each file of the corpus in an archive of its own, as zlib packs each on its own: an
// extraction then reads one header, and its time is the decoder's.
const std::vector<SingleArchive>& singleArchives(int which, bool lzOnly) {
    static std::map<std::pair<int, bool>, std::vector<SingleArchive>> archives;
    auto [it, added] = archives.try_emplace({which, lzOnly});
    for (std::size_t i = 0; added && i < corpus(which).size(); ++i) {
        const CorpusEntry& e = corpus(which)[i];
        RarWriter writer;
        const RarEntryReport report =
            writer.add(e.name, e.data, {RarMethod::Compressed, lzOnly ? 0 : kRarAudioAuto});
        it->second.push_back(
            {std::make_unique<ScratchFile>("benchmark-" + std::to_string(which) +
                                           (lzOnly ? "-lz-" : "-") + std::to_string(i)),
             report.audioChannels != 0});
        it->second.back().file->write(writer.bytes());
        if (extractEntry(it->second.back().file->path(), e.name) != e.data)
            throw std::runtime_error("round trip failed for " + e.name);
    }
    return it->second;
}

// Which entries of a corpus a benchmark takes: all, or those that the writer codes as LZ
// (as audio) where it may choose audio blocks, so that the two kinds are timed apart.
enum Entries : int { kAllEntries = 0, kLzEntries = 1, kAudioEntries = 2 };

std::vector<std::size_t> entriesOf(int which, int entries) {
    std::vector<std::size_t> chosen;
    const std::vector<SingleArchive>& archives = singleArchives(which, false);
    for (std::size_t i = 0; i < archives.size(); ++i)
        if (entries == kAllEntries || archives[i].audio == (entries == kAudioEntries))
            chosen.push_back(i);
    return chosen;
}

std::int64_t bytesOf(int which, const std::vector<std::size_t>& entries) {
    std::int64_t total = 0;
    for (std::size_t i : entries)
        total += static_cast<std::int64_t>(corpus(which)[i].data.size());
    return total;
}

void BM_RarWrite(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(writeArchive(kGenerated));
    state.SetBytesProcessed(state.iterations() * corpusBytes(kGenerated));
}

void BM_ZlibDeflate6(benchmark::State& state) {
    for (auto _ : state)
        for (const CorpusEntry& e : corpus(kGenerated))
            benchmark::DoNotOptimize(deflate6(e.data));
    state.SetBytesProcessed(state.iterations() * corpusBytes(kGenerated));
}

// One entry through the extractor's own call, which hands out the block it made; the
// round trips of the corpus are checked once, apart from the timed runs.
void extractBlock(benchmark::State& state, const std::filesystem::path& archive,
                  const std::string& name) {
    FileBlock block;
    std::uint32_t size = 0;
    if (rar_extract_to_memory(block, size, name.c_str(), archive.string().c_str(), "") == 0)
        state.SkipWithError("extraction failed");
    benchmark::DoNotOptimize(block.get());
}

// Every file out of its own archive. Arguments: the corpus, and 1 when the archives code
// everything as LZ, without audio blocks.
void BM_RarDecode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (corpusMissing(state, which))
        return;
    const auto& archives = singleArchives(which, state.range(1) == 1);
    for (auto _ : state)
        for (std::size_t i = 0; i < archives.size(); ++i)
            extractBlock(state, archives[i].file->path(), corpus(which)[i].name);
    state.SetBytesProcessed(state.iterations() * corpusBytes(which));
}

// The files that the writer codes as LZ, or those it codes as audio, each out of its own
// archive. Arguments: the corpus, and the entries (kLzEntries or kAudioEntries).
void BM_RarDecodeEntries(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (corpusMissing(state, which))
        return;
    const auto& archives = singleArchives(which, false);
    const std::vector<std::size_t> entries = entriesOf(which, static_cast<int>(state.range(1)));
    for (auto _ : state)
        for (std::size_t i : entries)
            extractBlock(state, archives[i].file->path(), corpus(which)[i].name);
    state.SetBytesProcessed(state.iterations() * bytesOf(which, entries));
}

// Every file by name out of one archive of the whole corpus, as the demo loads its data: each
// extraction walks the headers from the first entry on. Argument: the corpus.
void BM_RarExtractByName(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (corpusMissing(state, which))
        return;
    const ArchiveOnDisk& archive = archiveFile(which, false);
    for (auto _ : state)
        for (const CorpusEntry& e : corpus(which))
            extractBlock(state, archive.file.path(), e.name);
    state.SetBytesProcessed(state.iterations() * corpusBytes(which));
}

// Every file out of one archive of the whole corpus in one walk, as rartool tests and extracts
// it. Arguments: the corpus, and 1 for a solid archive.
void BM_RarExtractAll(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    if (corpusMissing(state, which))
        return;
    const ArchiveOnDisk& archive = archiveFile(which, false, state.range(1) == 1);
    const std::string path = archive.file.path().string();
    for (auto _ : state) {
        std::size_t extracted = 0;
        walkRarArchive(path.c_str(), "", [&](const RarWalkEntry& entry) {
            extracted += entry.extracted ? 1 : 0;
            benchmark::DoNotOptimize(entry.data.data());
        });
        if (extracted != corpus(which).size())
            state.SkipWithError("extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes(which));
}

bool zlibInflate(const Bytes& packed, Bytes& out) {
    uLongf size = out.size();
    return uncompress(out.data(), &size, packed.data(), packed.size()) == Z_OK;
}

bool xzDecode(const Bytes& packed, Bytes& out) {
    std::uint64_t memoryLimit = UINT64_MAX;
    std::size_t inPos = 0;
    std::size_t outPos = 0;
    return lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, packed.data(), &inPos, packed.size(),
                                     out.data(), &outPos, out.size()) == LZMA_OK;
}

// libdeflate inflates zlib's streams: the same packed bytes as zlib's own inflate.
bool libdeflateInflate(const Bytes& packed, Bytes& out) {
    using Decompressor =
        std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)>;
    static const Decompressor decompressor(libdeflate_alloc_decompressor(),
                                           libdeflate_free_decompressor);
    return libdeflate_zlib_decompress(decompressor.get(), packed.data(), packed.size(), out.data(),
                                      out.size(), nullptr) == LIBDEFLATE_SUCCESS;
}

// A peer's decoder over the chosen entries of the corpus that the peer packed; the first
// argument is the corpus.
void peerDecode(benchmark::State& state, Packer pack, bool (*decode)(const Bytes&, Bytes&),
                int chosen = kAllEntries) {
    const int which = static_cast<int>(state.range(0));
    if (corpusMissing(state, which))
        return;
    const std::vector<Bytes>& packed = peerCorpus(which, pack);
    const std::vector<std::size_t> entries = entriesOf(which, chosen);
    Bytes out;
    for (auto _ : state) {
        for (std::size_t i : entries) {
            out.resize(corpus(which)[i].data.size());
            if (!decode(packed[i], out))
                state.SkipWithError("peer decode failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * bytesOf(which, entries));
}

void BM_ZlibInflate(benchmark::State& state) {
    peerDecode(state, deflate6, zlibInflate);
}

void BM_XzDecode(benchmark::State& state) {
    peerDecode(state, xz6, xzDecode);
}

// Arguments: the corpus, and its entries.
void BM_LibdeflateInflate(benchmark::State& state) {
    peerDecode(state, deflate6, libdeflateInflate, static_cast<int>(state.range(1)));
}

BENCHMARK(BM_RarWrite)->Unit(benchmark::kMillisecond)->MinTime(8);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_RarDecode)
    ->ArgsProduct({{kGenerated, kReal}, {0, 1}})
    ->ArgNames({"real", "lz"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RarExtractByName)
    ->Arg(kGenerated)
    ->Arg(kReal)
    ->ArgName("real")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RarExtractAll)
    ->ArgsProduct({{kGenerated, kReal}, {0, 1}})
    ->ArgNames({"real", "solid"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)
    ->Arg(kGenerated)
    ->Arg(kReal)
    ->ArgName("real")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RarDecodeEntries)
    ->ArgsProduct({{kGenerated, kReal}, {kLzEntries, kAudioEntries}})
    ->ArgNames({"real", "entries"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateInflate)
    ->ArgsProduct({{kGenerated, kReal}, {kAllEntries, kLzEntries, kAudioEntries}})
    ->ArgNames({"real", "entries"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XzDecode)->Arg(kGenerated)->Arg(kReal)->ArgName("real")->Unit(benchmark::kMillisecond);

// Keeps each benchmark's bytes per second for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration &&
                !run.error_occurred) {
                const auto& name = run.run_name;
                rates[name.function_name + (name.args.empty() ? "" : "/" + name.args)] =
                    it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

struct KindSizes {
    std::uint64_t files = 0;
    std::uint64_t size = 0;
    std::uint64_t rar = 0;
    std::uint64_t zlib = 0;
    std::uint64_t xz = 0;
    std::uint64_t audioFiles = 0;
};

void printSizeRow(const std::string& label, const KindSizes& s) {
    std::printf("%-14s %6llu %10llu %10llu %10llu %10llu %8.3f %8.3f %6llu\n", label.c_str(),
                static_cast<unsigned long long>(s.files), static_cast<unsigned long long>(s.size),
                static_cast<unsigned long long>(s.rar), static_cast<unsigned long long>(s.zlib),
                static_cast<unsigned long long>(s.xz), double(s.rar) / double(s.zlib),
                double(s.rar) / double(s.xz), static_cast<unsigned long long>(s.audioFiles));
}

// Packed sizes by kind of file, of the archive that codes audio where it pays.
void printSizes(int which, const char* title) {
    if (corpus(which).empty())
        return;
    std::printf("\n%s\n%-14s %6s %10s %10s %10s %10s %8s %8s %6s\n", title, "kind", "files", "size",
                "rar2.0", "zlib-6", "xz-6", "vs zlib", "vs xz", "audio");
    const std::vector<RarEntryReport>& reports = archiveFile(which, false).reports;
    std::map<std::string, KindSizes> kinds;
    KindSizes total;
    for (std::size_t i = 0; i < corpus(which).size(); ++i) {
        const CorpusEntry& e = corpus(which)[i];
        for (KindSizes* s : {&kinds[e.kind], &total}) {
            s->files += 1;
            s->size += e.data.size();
            s->rar += reports[i].packedSize;
            s->zlib += peerCorpus(which, deflate6)[i].size();
            s->xz += peerCorpus(which, xz6)[i].size();
            s->audioFiles += reports[i].audioChannels != 0;
        }
    }
    for (const auto& [kind, sizes] : kinds)
        printSizeRow(kind, sizes);
    printSizeRow("corpus", total);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSizes(kGenerated, "Generated corpus (goal: rar2.0 below zlib-6)");
    printSizes(kReal, "Real corpus");
    // Ratios of the benchmarks that ran (a filter may leave some out).
    auto ratio = [&](const char* label, const char* ours, const char* peer, const char* goal) {
        if (reporter.rates.contains(ours) && reporter.rates.contains(peer)) {
            const double a = reporter.rates[ours] / (1 << 20);
            const double b = reporter.rates[peer] / (1 << 20);
            std::printf("%-58s %7.1f MiB/s against %7.1f MiB/s, ratio %.3f%s\n", label, a, b, a / b,
                        goal);
        }
    };
    std::printf("\n");
    ratio("RAR 2.0 decode vs zlib inflate, generated corpus", "BM_RarDecode/real:0/lz:0",
          "BM_ZlibInflate/real:0", " (goal: 1.0 or more)");
    ratio("  coded as LZ only", "BM_RarDecode/real:0/lz:1", "BM_ZlibInflate/real:0",
          " (goal: 1.0 or more)");
    ratio("RAR 2.0 decode vs zlib inflate, real corpus", "BM_RarDecode/real:1/lz:0",
          "BM_ZlibInflate/real:1", " (goal: 1.0 or more)");
    ratio("  coded as LZ only", "BM_RarDecode/real:1/lz:1", "BM_ZlibInflate/real:1",
          " (goal: 1.0 or more)");
    // libdeflate, the fastest deflate decoder, on the same streams as zlib's inflate.
    ratio("RAR 2.0 decode vs libdeflate, generated corpus", "BM_RarDecode/real:0/lz:0",
          "BM_LibdeflateInflate/real:0/entries:0", " (goal: 1.0 or more)");
    ratio("  its LZ entries", "BM_RarDecodeEntries/real:0/entries:1",
          "BM_LibdeflateInflate/real:0/entries:1", " (goal: 1.0 or more)");
    ratio("  its audio entries", "BM_RarDecodeEntries/real:0/entries:2",
          "BM_LibdeflateInflate/real:0/entries:2", " (goal: 1.0 or more)");
    ratio("RAR 2.0 decode vs libdeflate, real corpus", "BM_RarDecode/real:1/lz:0",
          "BM_LibdeflateInflate/real:1/entries:0", " (goal: 1.0 or more)");
    ratio("  its LZ entries", "BM_RarDecodeEntries/real:1/entries:1",
          "BM_LibdeflateInflate/real:1/entries:1", " (goal: 1.0 or more)");
    ratio("  its audio entries", "BM_RarDecodeEntries/real:1/entries:2",
          "BM_LibdeflateInflate/real:1/entries:2", " (goal: 1.0 or more)");
    ratio("RAR 2.0 decode vs xz decode, real corpus", "BM_RarDecode/real:1/lz:0",
          "BM_XzDecode/real:1", " (goal: 3.0 or more)");
    // The by-name call walks the headers from the first entry again for every entry.
    ratio("Extraction by name from one archive vs zlib, generated", "BM_RarExtractByName/real:0",
          "BM_ZlibInflate/real:0", " (goal: 0.9 or more)");
    ratio("Extraction by name from one archive vs zlib, real corpus", "BM_RarExtractByName/real:1",
          "BM_ZlibInflate/real:1", " (goal: 0.75 or more)");
    ratio("One walk over one archive vs zlib, generated", "BM_RarExtractAll/real:0/solid:0",
          "BM_ZlibInflate/real:0", " (goal: 1.0 or more)");
    ratio("One walk over one archive vs zlib, real corpus", "BM_RarExtractAll/real:1/solid:0",
          "BM_ZlibInflate/real:1", " (goal: 1.0 or more)");
    // A solid archive within 1.2 x the time of the same files in a normal one.
    ratio("One walk, solid vs normal archive, generated", "BM_RarExtractAll/real:0/solid:1",
          "BM_RarExtractAll/real:0/solid:0", " (goal: 0.83 or more)");
    ratio("One walk, solid vs normal archive, real corpus", "BM_RarExtractAll/real:1/solid:1",
          "BM_RarExtractAll/real:1/solid:0", " (goal: 0.83 or more)");
    ratio("writer vs zlib deflate level 6", "BM_RarWrite", "BM_ZlibDeflate6",
          " (goal: 0.1 or more)");
    return 0;
}
