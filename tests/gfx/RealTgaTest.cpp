// Real TGA files that no one here wrote, decoded by us and by stb_image.
#include "tests/support/RealFiles.h"

#include "gfx/TgaDecoder.h"
#include "tests/support/ImageRows.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstring>
#include <memory>

namespace {

// What the format's header says of a file, read straight from its bytes.
const char* expectedHeaderError(const std::vector<std::uint8_t>& file) {
    static const std::uint8_t zeros[9] = {};
    if (file.size() < 12 || file[0] != 0 || file[1] != 0 || (file[2] != 2 && file[2] != 10) ||
        std::memcmp(file.data() + 3, zeros, 9) != 0)
        return "Invalid tga file";
    if (file.size() >= 18) {
        const int width = file[12] | file[13] << 8, height = file[14] | file[15] << 8;
        if (width == 0 || height == 0 || (file[16] != 8 && file[16] != 24 && file[16] != 32))
            return "Invalid tga";
    }
    return nullptr;
}

// gdk-pixbuf's suite marks the files that are broken on purpose.
bool brokenOnPurpose(const std::filesystem::path& path) {
    const std::string text = path.string();
    return text.find("/fail/") != std::string::npos ||
           text.find("/randomly-modified/") != std::string::npos ||
           text.find("too-many-pixels") != std::string::npos;
}

using StbImage = std::unique_ptr<stbi_uc, decltype(&stbi_image_free)>;

// stb_image hands out the top row first; the file's rows come bottom row
// first unless its descriptor says otherwise, and we keep the file's order.
std::vector<std::uint8_t> inFileRowOrder(const stbi_uc* pixels, int width, int height, int channels,
                                         bool topFirst) {
    if (topFirst)
        return {pixels, pixels + static_cast<std::size_t>(width) * channels * height};
    return rowsReversed(pixels, width, height, channels);
}

TEST(RealTga, SamePixelsAsStbImageOrTheRightFailure) {
    const auto files = realfiles::find(realfiles::kTgaFolders, ".tga");
    if (files.empty())
        GTEST_SKIP() << "no TGA files: install gdk-pixbuf-tests, gl-117-data or assimp-testmodels";
    int compared = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        const std::vector<std::uint8_t> file = realfiles::read(path);
        TgaDecoder decoder;
        int width = 0, height = 0, bits = 0;
        std::vector<std::uint8_t> pixels;
        const bool ok = decoder.decode(file.data(), file.size(), width, height, bits, pixels);
        if (const char* headerError = expectedHeaderError(file)) {
            EXPECT_FALSE(ok);
            EXPECT_STREQ(decoder.errorMessage(), headerError);
            continue;
        }
        if (brokenOnPurpose(path)) {
            // Accepted only if stb_image agrees below.
            if (!ok)
                continue;
        }
        ASSERT_TRUE(ok) << decoder.errorMessage();
        int stbWidth = 0, stbHeight = 0, stbChannels = 0;
        StbImage stb(stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &stbWidth,
                                           &stbHeight, &stbChannels, 0),
                     stbi_image_free);
        ASSERT_TRUE(stb) << stbi_failure_reason();
        ASSERT_EQ(width, stbWidth);
        ASSERT_EQ(height, stbHeight);
        ASSERT_EQ(bits / 8, stbChannels);
        const bool topFirst = file[17] & 0x20;
        EXPECT_TRUE(pixels == inFileRowOrder(stb.get(), width, height, stbChannels, topFirst))
            << "pixels differ";
        ++compared;
    }
    EXPECT_GT(compared, 0) << "no file of types 2 or 10 among " << files.size();
}

} // namespace
