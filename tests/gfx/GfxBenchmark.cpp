// Decoding and reading speed, each beside an independent peer in the same
// run: our TGA decoder against stb_image on the same files, our 3DS reader
// against assimp (which also builds its scene, so it does more per file).
//
//   build/<dir>/bin/gfx_bench [--benchmark_filter=...]
#include "TgaFixture.h"
#include "tests/support/RealFiles.h"

#include "gfx/Model.h"
#include "gfx/TgaDecoder.h"
#include "system/MessageBox.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdlib>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The files of one benchmark and the bytes credited for one pass over them. For images that is the
// size of the decoded pixels, for models the size of the files.
struct FileSet {
    std::vector<Bytes> files;
    std::size_t decodedBytes = 0;
};

// A 1024 x 1024 picture with runs as a drawn image has them, in both forms.
FileSet generatedImages() {
    constexpr int kSide = 1024;
    TgaFixture raw = TgaFixture::header(2, kSide, kSide, 24);
    TgaFixture runs = TgaFixture::header(10, kSide, kSide, 24);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; x += 16) {
            const auto b = static_cast<std::uint8_t>(x ^ y), g = static_cast<std::uint8_t>(y);
            // Each block of 16 pixels is half run, half noise. 0x87 repeats the one pixel after it
            // 8 times, and 0x07 announces 8 pixels in full, so a block takes 4 + 1 + 24 = 29 bytes
            // here against 48 in the raw form.
            runs.add({0x87, b, g, 90});
            runs.add({0x07});
            for (int i = 0; i < 8; ++i) {
                const auto noise = static_cast<std::uint8_t>((x + i) * 31 + y * 17);
                runs.add({noise, g, 40});
                raw.add({b, g, 90});
            }
            for (int i = 0; i < 8; ++i)
                raw.add({static_cast<std::uint8_t>((x + i) * 31 + y * 17), g, 40});
        }
    // Both files hold the same pixels, so one pass decodes 2 * 1024 * 1024 * 3 = 6291456 bytes.
    return {{raw.bytes, runs.bytes}, 2u * kSide * kSide * 3};
}

// The real images of types 2 and 10 that both decoders take.
FileSet realImages() {
    FileSet set;
    for (const auto& path : realfiles::find(realfiles::kTgaFolders, ".tga")) {
        Bytes file = realfiles::read(path);
        TgaDecoder decoder;
        int width = 0, height = 0, bits = 0;
        Bytes pixels;
        // A file our decoder refuses is left out, so the timed loops do not count a quick failure
        // as a fast decode.
        if (!decoder.decode(file.data(), file.size(), width, height, bits, pixels))
            continue;
        set.decodedBytes += pixels.size();
        set.files.push_back(std::move(file));
    }
    return set;
}

FileSet realModels() {
    FileSet set;
    for (const auto& path : realfiles::find(realfiles::k3dsFolders, ".3ds")) {
        Bytes file = realfiles::read(path);
        if (file.empty())
            continue;
        // The size has to be added before the move, which takes the contents out of file.
        set.decodedBytes += file.size();
        set.files.push_back(std::move(file));
    }
    return set;
}

// The first call builds both sets, whichever one is asked for, and later calls reuse them. The
// benchmarks call this ahead of their loops, so reading the files is not timed.
const FileSet& images(bool real) {
    static const FileSet generated = generatedImages();
    static const FileSet fromPackages = realImages();
    return real ? fromPackages : generated;
}

void ourTga(benchmark::State& state) {
    const FileSet& set = images(state.range(0) != 0);
    if (set.files.empty())
        return state.SkipWithError("no TGA files installed");
    // The decoder is kept across files, but the pixel buffer is new for each one, so its
    // allocation is timed just as stb_image's is.
    TgaDecoder decoder;
    for (auto _ : state)
        for (const Bytes& file : set.files) {
            int width = 0, height = 0, bits = 0;
            Bytes pixels;
            decoder.decode(file.data(), file.size(), width, height, bits, pixels);
            benchmark::DoNotOptimize(pixels.data());
        }
    // Both decoders are credited with the same decodedBytes, so their bytes per second compare
    // directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.decodedBytes));
}

void stbTga(benchmark::State& state) {
    const FileSet& set = images(state.range(0) != 0);
    if (set.files.empty())
        return state.SkipWithError("no TGA files installed");
    for (auto _ : state)
        for (const Bytes& file : set.files) {
            int width = 0, height = 0, channels = 0;
            // The final 0 keeps the channel count of the file, so no conversion is added to the
            // time.
            stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()),
                                                    &width, &height, &channels, 0);
            benchmark::DoNotOptimize(pixels);
            // Freed inside the timed loop, as the vector in ourTga is, and needed to keep memory
            // from growing with each pass.
            stbi_image_free(pixels);
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.decodedBytes));
}

const FileSet& models() {
    static const FileSet set = realModels();
    return set;
}

// A model is built and destroyed for each file, so both costs are part of the time. Items are
// files, which gives files per second beside bytes per second.
void ourModel(benchmark::State& state) {
    const FileSet& set = models();
    if (set.files.empty())
        return state.SkipWithError("no 3DS files installed");
    for (auto _ : state)
        for (const Bytes& file : set.files) {
            Model model;
            model.load(file.data(), file.size());
            benchmark::DoNotOptimize(model.objects());
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.decodedBytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.files.size()));
}

void assimpModel(benchmark::State& state) {
    const FileSet& set = models();
    if (set.files.empty())
        return state.SkipWithError("no 3DS files installed");
    for (auto _ : state)
        for (const Bytes& file : set.files) {
            // The importer owns the scene it returns, so a new one per file also times the
            // freeing. Flags of 0 ask for no post-processing, and the hint names the format, since
            // a memory block has no file extension.
            Assimp::Importer importer;
            benchmark::DoNotOptimize(
                importer.ReadFileFromMemory(file.data(), file.size(), 0, "3ds"));
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.decodedBytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.files.size()));
}

// Argument: 0 the generated 1024 x 1024 pair, 1 the packages' real files.
BENCHMARK(ourTga)->Name("tga/ours")->ArgName("real")->Arg(0)->Arg(1);
// The same arguments as for our decoder, so each row has its counterpart on the same files.
BENCHMARK(stbTga)->Name("tga/stb_image")->ArgName("real")->Arg(0)->Arg(1);
BENCHMARK(ourModel)->Name("3ds/ours");
BENCHMARK(assimpModel)->Name("3ds/assimp");

} // namespace

int main(int argc, char** argv) {
    // Damaged real files would otherwise print a box per pass.
    setMessageBoxObserver([](std::string_view, std::string_view) {});
    // Both settings have to be in place before the benchmarks run, because the real files are
    // first decoded there, while the sets are being built.
    setenv("BROLVANE_NO_DIALOG", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
