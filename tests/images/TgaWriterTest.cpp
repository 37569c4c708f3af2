// The TGA writer against our decoder and stb_image: runs and raw stretches longer than a
// packet, row ends, both image types, 24 and 32 bits.
#include "tools/lib/common/TgaWriter.h"
#include "tests/images/DecodedImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Each sample picture is generated from a formula, encoded in memory as a TGA both plain and
// run-length packed, and read back by two independent decoders that must return the generated
// bytes. Pixels are interleaved, top row first, and the decoders are held to that same order
// although the file stores its rows bottom up. The packed form is also walked packet by packet,
// since a decoder may accept packets that run over a row end. The last two tests pin the byte
// order in the file and the refusal of unusable input.
struct Pattern {
    const char* name;
    int width;
    int height;
    int channels;
    // Value of one byte of pixel (x, y), channel c.
    std::function<std::uint8_t(int x, int y, int c)> byte;
};

std::vector<std::uint8_t> makePixels(const Pattern& p) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < p.channels; ++c)
                pixels.push_back(p.byte(x, y, c));
    return pixels;
}

// Pixel count of each run-length packet, checked to end on a row end; false when a packet
// crosses one or the data runs out.
bool packetsKeepToRows(const std::vector<std::uint8_t>& file, int width, int height, int channels) {
    // The first packet follows the 18-byte TGA header directly.
    std::size_t at = 18;
    for (int y = 0; y < height; ++y) {
        int x = 0;
        while (x < width) {
            if (at >= file.size())
                return false;
            const std::uint8_t header = file[at++];
            const int count = (header & 0x7F) + 1;
            // A set top bit means one pixel repeated count times, so one pixel of data follows;
            // otherwise count pixels do. With 3 channels, 0x83 is a run of 4 taking 3 bytes and
            // 0x03 is 4 raw pixels taking 12. Data that ends too early leaves at beyond the size,
            // which the next header check or the final comparison catches.
            at += static_cast<std::size_t>((header & 0x80) ? channels : channels * count);
            x += count;
        }
        if (x != width)
            return false;
    }
    return at == file.size();
}

const std::vector<Pattern> patterns{
    {"one colour, runs longer than a packet", 300, 3, 3,
     [](int, int, int c) { return static_cast<std::uint8_t>(40 + c); }},
    {"every pixel different, raw stretches longer than a packet", 260, 2, 3,
     [](int x, int y, int c) { return static_cast<std::uint8_t>(x * 7 + y * 13 + c * 101); }},
    {"pairs and singles mixed", 37, 5, 3,
     [](int x, int y, int c) {
         // In row 0, channel 0 begins 9, 0, 9, 9, 18, 27, 27, 27, so singles, a pair and a run of
         // three follow one another closely.
         return static_cast<std::uint8_t>((x / 2 + (x % 5 == 0)) * 9 + y + c);
     }},
    {"a run that ends on the row end, rows that differ", 129, 4, 3,
     [](int x, int y, int c) { return static_cast<std::uint8_t>(x < 1 ? 200 : y * 50 + c); }},
    {"32 bits with alpha", 70, 6, 4,
     [](int x, int y, int c) {
         // Colour repeats in groups of four while alpha changes at each pixel, so neighbours that
         // match in colour alone must not be merged into a run.
         return static_cast<std::uint8_t>(c == 3 ? x * 3 : (x / 4) * 20 + y * 30 + c);
     }},
    {"one pixel", 1, 1, 3, [](int, int, int c) { return static_cast<std::uint8_t>(c * 90); }},
};

TEST(TgaWriter, BothTypesDecodeToTheSamePixelsInBothDecoders) {
    for (const Pattern& p : patterns)
        for (TgaCompression compression :
             {TgaCompression::Uncompressed, TgaCompression::RunLength}) {
            SCOPED_TRACE(p.name);
            const std::vector<std::uint8_t> pixels = makePixels(p);
            const std::vector<std::uint8_t> file =
                encodeTga(p.width, p.height, p.channels, pixels, compression);
            ASSERT_FALSE(file.empty());
            EXPECT_EQ(file[2], compression == TgaCompression::RunLength ? 10 : 2);
            EXPECT_EQ(file[17] & 0x20, 0) << "bottom-left origin";
            const Decoded ours = decodeOurs(file);
            const Decoded stb = decodeStb(file);
            ASSERT_EQ(ours.error, "");
            ASSERT_EQ(stb.error, "");
            EXPECT_EQ(ours.width, p.width);
            EXPECT_EQ(ours.height, p.height);
            EXPECT_EQ(ours.channels, p.channels);
            EXPECT_EQ(ours.pixels, pixels);
            EXPECT_EQ(stb.pixels, pixels);
            if (compression == TgaCompression::RunLength) {
                EXPECT_TRUE(packetsKeepToRows(file, p.width, p.height, p.channels));
            }
        }
}

TEST(TgaWriter, FirstFileRowIsTheBottomOfThePicture) {
    // Top row red, bottom row blue: the file holds the blue row first, as OpenGL's t = 0.
    const std::vector<std::uint8_t> pixels{255, 0, 0, 0, 0, 255};
    // Flipping the rows gives 0, 0, 255, 255, 0, 0, and swapping red and blue in each pixel then
    // gives the bytes expected below.
    const std::vector<std::uint8_t> file = encodeTga(1, 2, 3, pixels, TgaCompression::Uncompressed);
    ASSERT_EQ(file.size(), 18u + 6u);
    EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + 18, file.end())),
              (std::vector<std::uint8_t>{255, 0, 0, 0, 0, 255})); // BGR: blue, then red
}

TEST(TgaWriter, RefusesBadSizesAndShortPixelData) {
    const std::vector<std::uint8_t> pixels(12, 0);
    EXPECT_TRUE(encodeTga(0, 1, 3, pixels, TgaCompression::Uncompressed).empty());
    // Two channels need only 8 of the 12 bytes, so the refusal is about the channel count.
    EXPECT_TRUE(encodeTga(2, 2, 2, pixels, TgaCompression::Uncompressed).empty());
    // TGA stores the width in 16 bits, so 65535 is the largest it can hold.
    EXPECT_TRUE(encodeTga(70000, 1, 3, pixels, TgaCompression::RunLength).empty());
    EXPECT_TRUE(encodeTga(3, 2, 3, pixels, TgaCompression::RunLength).empty()); // needs 18 bytes
    // Here the picture itself is valid, 2 x 2 x 3 = 12 bytes, which leaves the path as the cause
    // of the failure.
    std::string error;
    EXPECT_FALSE(
        writeTga("/nonexistent-dir/x.tga", 2, 2, 3, pixels, TgaCompression::RunLength, &error));
    EXPECT_NE(error, "");
}

} // namespace
