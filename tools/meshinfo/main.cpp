// meshinfo: what a 3DS file holds, object by object, and TGA images as PNG.
//
//   meshinfo MODEL.3ds          each object with its counts and bounds
//   meshinfo IMAGE.tga OUT.png  the image decoded as the demo decodes it
#include "BrolvaneVersion.h"
#include "gfx/ImageLoader.h"
#include "gfx/Model.h"
#include "system/Environment.h"
#include "tools/lib/common/PngWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Serves two jobs from one command line: with a single path it loads a model and prints counts and
// bounds per object, with an image path and an output path it decodes the image and writes a PNG.
// Both jobs first pull the whole input into memory through readFile, since the loaders take a
// pointer and a size. For images, the pixels then pass through a grey-to-RGB step and topRowFirst
// before the PNG writer sees them. The result of either job is the exit status, which main returns
// unchanged.
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: meshinfo MODEL.3ds\n"
    "       meshinfo IMAGE.tga OUT.png\n"
    "       meshinfo --help | --version\n"
    "Lists the objects of a 3DS file with their counts and bounds, or writes a TGA\n"
    "image as PNG, upright, decoded as the demo decodes it.\n"
    "Exit status: 0 all well, 1 the file cannot be read or decoded, 2 a bad command line.\n";

// Prints its own message when the file cannot be opened, so callers just return failure without
// another one. An empty file is not a failure here: it yields an empty vector, which is left to
// the loader to judge.
std::optional<std::vector<std::uint8_t>> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "meshinfo: cannot open %s\n", path);
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void printObject(std::size_t index, const Mesh& mesh) {
    std::printf("object %zu: %u vertices, %u faces, %u texture coordinates", index,
                mesh.verticesFilled(), mesh.facesFilled(), mesh.texCoordsFilled());
    // A mesh without vertices has no position 0 to start the bounds from, so its line ends here.
    if (mesh.verticesFilled() == 0) {
        std::printf("\n");
        return;
    }
    // Both corners start at the first vertex rather than at zero, so a mesh far from the origin
    // does not have the origin drawn into its bounds. With vertices (1, 5, 2) and (3, 4, 2) the
    // result is (1, 4, 2) .. (3, 5, 2).
    Mesh::Vec3 low = mesh.positions()[0], high = low;
    for (std::uint32_t i = 1; i < mesh.verticesFilled(); ++i) {
        const Mesh::Vec3& p = mesh.positions()[i];
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    std::printf(", bounds (%g, %g, %g) .. (%g, %g, %g)\n", low.x, low.y, low.z, high.x, high.y,
                high.z);
}

int describeModel(const char* path) {
    const auto data = readFile(path);
    if (!data)
        return EXIT_FAILURE;
    Model model;
    if (!model.load(data->data(), data->size()))
        return EXIT_FAILURE;
    const auto meshes = model.objects();
    std::printf("%s: %zu objects, %zu materials\n", path, meshes.size(), model.materials().size());
    for (std::size_t i = 0; i < meshes.size(); ++i)
        printObject(i, *meshes[i]);
    for (const Material& material : model.materials())
        std::printf("material: %s\n", material.name().c_str());
    return EXIT_SUCCESS;
}

// PNG wants the top row first. The decoder keeps the file's row order, which
// is bottom row first unless bit 5 of the descriptor (byte 17) says top.
std::vector<std::uint8_t> topRowFirst(const std::vector<std::uint8_t>& file,
                                      std::vector<std::uint8_t> pixels, int width, int height,
                                      int channels) {
    // The size test comes first so that byte 17 is read only when the file has it.
    const bool fileTopFirst = file.size() > 17 && (file[17] & 0x20);
    if (fileTopFirst)
        return pixels;
    const std::size_t row = static_cast<std::size_t>(width) * channels;
    // Swaps rows pairwise from both ends towards the middle. With height 5, y = 0 swaps rows 0 and
    // 4, y = 1 swaps rows 1 and 3, and row 2 stays where it is.
    for (int y = 0; y < height / 2; ++y)
        std::swap_ranges(pixels.begin() + y * row, pixels.begin() + (y + 1) * row,
                         pixels.end() - (y + 1) * row);
    return pixels;
}

int convertImage(const char* path, const char* pngPath) {
    const auto data = readFile(path);
    if (!data)
        return EXIT_FAILURE;
    ImageLoader loader;
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint8_t> pixels;
    if (!loader.load(path, data->data(), data->size(), width, height, bits, pixels)) {
        std::fprintf(stderr, "meshinfo: %s: %s\n", path, loader.errorMessage());
        return EXIT_FAILURE;
    }
    // PNG has no plain one-channel form in our writer: grey goes out as RGB.
    if (bits == 8) {
        std::vector<std::uint8_t> rgb;
        // Each grey byte becomes three equal ones. bits keeps its value of 8, so the closing
        // message still gives the depth of the source image.
        rgb.reserve(pixels.size() * 3);
        for (std::uint8_t grey : pixels)
            rgb.insert(rgb.end(), {grey, grey, grey});
        pixels = std::move(rgb);
    }
    // Grey has been widened by now, so 8 bits also means three channels. This must agree with the
    // bytes in pixels, because the row length in topRowFirst is computed from it.
    const int channels = bits == 32 ? 4 : 3;
    std::string error;
    if (!writePng(pngPath, width, height, channels,
                  topRowFirst(*data, std::move(pixels), width, height, channels), &error)) {
        std::fprintf(stderr, "meshinfo: %s\n", error.c_str());
        return EXIT_FAILURE;
    }
    std::printf("%s: %d x %d, %d bits -> %s\n", path, width, height, bits, pngPath);
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char** argv) {
    // A command reports on standard error, never in a dialog.
    setEnvironment("BROLVANE_NO_DIALOG", "1");
    const std::string_view first = argc > 1 ? argv[1] : "";
    // Counts only as the sole argument; with anything beside it, the loop below rejects it as an
    // unknown option.
    if (argc == 2 && first == "--help") {
        std::fputs(kUsageText, stdout);
        return EXIT_SUCCESS;
    }
    if (argc == 2 && first == "--version") {
        printVersion("meshinfo");
        return EXIT_SUCCESS;
    }
    // Runs before the argument count is looked at, so a mistyped option is named in the message
    // instead of being opened as a file. A path that begins with "-" has to be given as "./-name".
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]).starts_with("-")) {
            std::fprintf(stderr, "meshinfo: unknown option \"%s\"\n", argv[i]);
            std::fputs(kUsageText, stderr);
            return kUsage;
        }
    }
    if (argc == 2)
        return describeModel(argv[1]);
    if (argc == 3 && fileTypeOf(argv[1]) == 1)
        return convertImage(argv[1], argv[2]);
    std::fputs(kUsageText, stderr);
    return kUsage;
}
