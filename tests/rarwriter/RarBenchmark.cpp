// Benchmark of the archive writer and the extractor's RAR 2.0 decoder against zlib on one
// corpus of mixed demo data (text, TGA pixels, 3DS geometry, sampled sound). After the runs
// it prints the ratios: decode speed against zlib's inflate, packed size against zlib
// level 6, and the writer's speed.
#include "tests/rarwriter/ArchiveFile.h"
#include "tests/rarwriter/SampleData.h"
#include "tools/rarwriter/RarWriter.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct CorpusEntry {
    std::string name;
    Bytes data;
};

const std::vector<CorpusEntry>& corpus() {
    static const std::vector<CorpusEntry> entries = [] {
        std::vector<CorpusEntry> e;
        e.push_back({"data\\readme.txt", sampleText(2 << 20)});
        for (std::uint32_t i = 0; i < 4; ++i) {
            e.push_back(
                {"data\\textures\\tex" + std::to_string(i) + ".tga", sampleTga(512, 512, i)});
        }
        e.push_back({"data\\objects\\room.3ds", sampleGeometry(120000)});
        e.push_back({"data\\sound\\loop.raw", sampleAudio(2, 1 << 20)});
        return e;
    }();
    return entries;
}

std::int64_t corpusBytes() {
    std::int64_t total = 0;
    for (const CorpusEntry& e : corpus()) {
        total += static_cast<std::int64_t>(e.data.size());
    }
    return total;
}

Bytes writeArchive(int audioChannels = kRarAudioAuto) {
    RarWriter writer;
    for (const CorpusEntry& e : corpus()) {
        writer.add(e.name, e.data, {RarMethod::Compressed, audioChannels});
    }
    return writer.bytes();
}

Bytes deflate6(const Bytes& data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) {
        throw std::runtime_error("zlib compress failed");
    }
    out.resize(size);
    return out;
}

const std::vector<Bytes>& zlibCorpus() {
    static const std::vector<Bytes> packed = [] {
        std::vector<Bytes> p;
        for (const CorpusEntry& e : corpus()) {
            p.push_back(deflate6(e.data));
        }
        return p;
    }();
    return packed;
}

// The archive on disk (audio where it pays, or LZ only), checked once: a benchmark of wrong
// output would mean nothing.
const ScratchFile& archiveFile(bool lzOnly) {
    static const ScratchFile files[2] = {ScratchFile("benchmark"), ScratchFile("benchmark-lz")};
    static bool written[2] = {false, false};
    const ScratchFile& file = files[lzOnly];
    if (!written[lzOnly]) {
        file.write(writeArchive(lzOnly ? 0 : kRarAudioAuto));
        for (const CorpusEntry& e : corpus()) {
            if (extractEntry(file.path(), e.name) != e.data) {
                throw std::runtime_error("round trip failed for " + e.name);
            }
        }
        written[lzOnly] = true;
    }
    return file;
}

void BM_RarWrite(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(writeArchive());
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void BM_ZlibDeflate6(benchmark::State& state) {
    for (auto _ : state) {
        for (const CorpusEntry& e : corpus()) {
            benchmark::DoNotOptimize(deflate6(e.data));
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

// Argument 1: the archive codes everything as LZ, without audio blocks.
void BM_RarDecode(benchmark::State& state) {
    const ScratchFile& file = archiveFile(state.range(0) == 1);
    for (auto _ : state) {
        for (const CorpusEntry& e : corpus()) {
            benchmark::DoNotOptimize(extractEntry(file.path(), e.name));
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

void BM_ZlibInflate(benchmark::State& state) {
    const std::vector<Bytes>& packed = zlibCorpus();
    Bytes out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < packed.size(); ++i) {
            out.resize(corpus()[i].data.size());
            uLongf size = out.size();
            if (uncompress(out.data(), &size, packed[i].data(), packed[i].size()) != Z_OK) {
                state.SkipWithError("zlib uncompress failed");
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * corpusBytes());
}

BENCHMARK(BM_RarWrite)->Unit(benchmark::kMillisecond)->MinTime(8);
BENCHMARK(BM_ZlibDeflate6)->Unit(benchmark::kMillisecond)->MinTime(4);
BENCHMARK(BM_RarDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's bytes per second for the ratios.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
                const auto& name = run.run_name;
                rates[name.function_name + (name.args.empty() ? "" : "/" + name.args)] =
                    it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

void printSizes() {
    std::printf("\n%-32s %10s %10s %10s %8s\n", "entry", "size", "rar2.0", "zlib-6", "ratio");
    RarWriter writer;
    std::uint64_t ours = 0;
    std::uint64_t theirs = 0;
    for (std::size_t i = 0; i < corpus().size(); ++i) {
        const CorpusEntry& e = corpus()[i];
        const RarEntryReport r = writer.add(e.name, e.data);
        const std::size_t z = zlibCorpus()[i].size();
        std::printf("%-32s %10zu %10u %10zu %8.3f%s\n", e.name.c_str(), e.data.size(), r.packedSize,
                    z, double(r.packedSize) / z, r.audioChannels ? "  (audio)" : "");
        ours += r.packedSize;
        theirs += z;
    }
    std::printf("%-32s %10lld %10llu %10llu %8.3f   (goal: below 1)\n", "corpus",
                static_cast<long long>(corpusBytes()), static_cast<unsigned long long>(ours),
                static_cast<unsigned long long>(theirs), double(ours) / theirs);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSizes();
    // Ratios of the benchmarks that ran (a filter may leave some out).
    auto ratio = [&](const char* label, const char* ours, const char* peer, const char* goal) {
        if (reporter.rates.contains(ours) && reporter.rates.contains(peer)) {
            const double a = reporter.rates[ours] / (1 << 20);
            const double b = reporter.rates[peer] / (1 << 20);
            std::printf("%s: %.1f MiB/s against %.1f MiB/s, ratio %.3f%s\n", label, a, b, a / b,
                        goal);
        }
    };
    std::printf("\n");
    ratio("RAR 2.0 decode vs zlib inflate", "BM_RarDecode/0", "BM_ZlibInflate",
          " (goal: 0.5 or more)");
    ratio("RAR 2.0 decode, corpus coded as LZ only, vs zlib inflate", "BM_RarDecode/1",
          "BM_ZlibInflate", "");
    ratio("writer vs zlib deflate level 6", "BM_RarWrite", "BM_ZlibDeflate6", "");
    return 0;
}
