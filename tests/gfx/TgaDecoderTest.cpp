/*
 * Feeds small TGA files built in memory to the decoder and checks the pixels, sizes and exact
 * error texts that come back. The decoder tests go through decode(), which makes a fresh decoder
 * for each file and gathers its outputs in one Decoded, so no state passes from case to case. They
 * move from plain pixels to run-length packets, then to bad headers and cut-off files. The last
 * tests cover telling the file type from a name, and the loader, which refuses unknown types
 * quietly but shows a decoder failure in a message box.
 */
#include "TgaFixture.h"

#include "gfx/ImageLoader.h"
#include "gfx/TgaDecoder.h"
#include "tests/support/MessageBoxTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sides and depth start at -1, which no good file can give, so a decoder that reported success
// without setting them would fail the tests that compare them.
struct Decoded {
    bool ok = false;
    int width = -1;
    int height = -1;
    int bits = -1;
    Bytes pixels;
    std::string error;
};

// The file is copied into a buffer of exactly its size, so that a read past
// its end is caught under AddressSanitizer.
Decoded decode(const Bytes& file) {
    const auto exact = std::make_unique<std::uint8_t[]>(file.size());
    std::copy(file.begin(), file.end(), exact.get());
    TgaDecoder decoder;
    Decoded out;
    out.ok = decoder.decode(exact.get(), file.size(), out.width, out.height, out.bits, out.pixels);
    // The decoder is gone once this function returns, so its message is kept here as a separate
    // string.
    out.error = decoder.errorMessage();
    return out;
}

using MessageBoxes = MessageBoxTest;

TEST(TgaDecode, UncompressedPixelsComeOutInRgbOrderAndFileOrder) {
    struct Case {
        const char* what;
        std::uint8_t depth;
        std::uint8_t descriptor;
        Bytes filePixels;
        Bytes expected;
    };
    const Case cases[] = {
        {"8 bits copied", 8, 0, {7, 200}, {7, 200}},
        {"24 bits BGR to RGB", 24, 0, {10, 20, 30, 1, 2, 3}, {30, 20, 10, 3, 2, 1}},
        {"32 bits BGRA to RGBA", 32, 0, {10, 20, 30, 40, 1, 2, 3, 4}, {30, 20, 10, 40, 3, 2, 1, 4}},
        {"top-left origin is not flipped", 24, 0x20, {10, 20, 30, 1, 2, 3}, {30, 20, 10, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        // One pixel wide and two high: each pixel is a row of its own, so turning the rows over
        // would swap the two pixels and show up in the comparison. Descriptor 0x20 must give the
        // same result as 0.
        TgaFixture file = TgaFixture::header(2, 1, 2, c.depth, c.descriptor);
        file.bytes.insert(file.bytes.end(), c.filePixels.begin(), c.filePixels.end());
        const Decoded image = decode(file.bytes);
        ASSERT_TRUE(image.ok) << c.what << ": " << image.error;
        EXPECT_EQ(image.width, 1) << c.what;
        EXPECT_EQ(image.height, 2) << c.what;
        EXPECT_EQ(image.bits, c.depth) << c.what;
        EXPECT_EQ(image.pixels, c.expected) << c.what;
    }
}

// 128 is stored as the bytes 0x80 0x00. Read through a signed char, the low byte would turn into
// -128.
TEST(TgaDecode, SidesAreUnsigned) {
    TgaFixture file = TgaFixture::header(2, 128, 128, 8);
    // resize() fills only the added bytes with 9; the 18 header bytes stay as they were.
    file.bytes.resize(18 + 128 * 128, 9);
    const Decoded image = decode(file.bytes);
    ASSERT_TRUE(image.ok) << image.error;
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 128);
    EXPECT_EQ(image.pixels.size(), 128u * 128u);
}

// 4096 is the longest side accepted; HeaderFailures checks that 4097 is refused in either
// direction.
TEST(TgaDecode, SidesOf4096Decode) {
    for (const auto& [width, height] : {std::pair{4096, 1}, std::pair{1, 4096}}) {
        TgaFixture file = TgaFixture::header(2, static_cast<std::uint16_t>(width),
                                             static_cast<std::uint16_t>(height), 8);
        file.bytes.resize(18 + 4096, 9);
        const Decoded image = decode(file.bytes);
        ASSERT_TRUE(image.ok) << width << " x " << height << ": " << image.error;
        EXPECT_EQ(image.pixels.size(), 4096u);
    }
}

// The top bit of a packet byte marks a run, and the low seven bits hold the pixel count less one:
// 0x81 is a run of 2, 0x01 two raw pixels. The cases take the smallest and largest count of both
// kinds.
TEST(TgaDecode, RunLengthPackets) {
    struct Case {
        const char* what;
        std::uint16_t width;
        Bytes packets;
        Bytes expected;
    };
    // Only element 0 keeps 0x7F, the packet byte for 128 raw pixels; the loop overwrites the other
    // 128 with 0 to 127, so a lost or shifted pixel is noticed.
    Bytes raw128Packet(129, 0x7F);
    for (int i = 0; i < 128; ++i)
        raw128Packet[i + 1] = static_cast<std::uint8_t>(i);
    const Bytes raw128(raw128Packet.begin() + 1, raw128Packet.end());
    const Case cases[] = {
        {"run 0x80 repeats once", 1, {0x80, 5}, {5}},
        {"run 0xFF repeats 128 times", 128, {0xFF, 6}, Bytes(128, 6)},
        {"raw 0x00 carries one pixel", 1, {0x00, 7}, {7}},
        {"raw 0x7F carries 128 pixels", 128, raw128Packet, raw128},
        {"packets run across rows", 3, {0x81, 1, 0x00, 2}, {1, 1, 2}},
        {"bytes after the last pixel are ignored", 2, {0x81, 3, 0xFF, 0xFF}, {3, 3}},
    };
    for (const Case& c : cases) {
        TgaFixture file = TgaFixture::header(10, c.width, 1, 8);
        file.bytes.insert(file.bytes.end(), c.packets.begin(), c.packets.end());
        const Decoded image = decode(file.bytes);
        ASSERT_TRUE(image.ok) << c.what << ": " << image.error;
        EXPECT_EQ(image.pixels, c.expected) << c.what;
    }
}

TEST(TgaDecode, RunLengthConvertsEveryDepth) {
    // 2 x 2: a run of two, then a raw packet of two.
    TgaFixture rgb = TgaFixture::header(10, 2, 2, 24);
    // The run gives 30, 20, 10 twice and fills the first row; the raw packet's 1, 2, 3 and 4, 5, 6
    // become 3, 2, 1 and 6, 5, 4. Each pixel of a raw packet must be converted, not just its
    // first.
    rgb.add({0x81, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(decode(rgb.bytes).pixels, (Bytes{30, 20, 10, 30, 20, 10, 3, 2, 1, 6, 5, 4}));

    TgaFixture rgba = TgaFixture::header(10, 2, 1, 32);
    // One raw pixel, then a run of one: red and blue change places while alpha stays fourth, in
    // both kinds of packet.
    rgba.add({0x00, 10, 20, 30, 40, 0x80, 1, 2, 3, 4});
    EXPECT_EQ(decode(rgba.bytes).pixels, (Bytes{30, 20, 10, 40, 3, 2, 1, 4}));
}

TEST(TgaDecode, LastPacketEndingOnTheLastPixelSucceedsOneMoreFails) {
    TgaFixture exact = TgaFixture::header(10, 4, 1, 8);
    exact.add({0x81, 1, 0x01, 2, 3});
    EXPECT_TRUE(decode(exact.bytes).ok);

    TgaFixture runTooLong = TgaFixture::header(10, 4, 1, 8);
    // 0x81 yields 2 pixels and 0x82 another 3, which makes 5 where the image has room for 4.
    runTooLong.add({0x81, 1, 0x82, 2});
    EXPECT_EQ(decode(runTooLong.bytes).error, "Too many pixels read");

    TgaFixture rawTooLong = TgaFixture::header(10, 4, 1, 8);
    // All three raw pixels are in the file, so the failure comes from the count and not from
    // missing bytes. The two pixels already decoded must not be handed out either.
    rawTooLong.add({0x81, 1, 0x02, 2, 3, 4});
    const Decoded failed = decode(rawTooLong.bytes);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "Too many pixels read");
    EXPECT_TRUE(failed.pixels.empty());
}

// Two messages are told apart: "Invalid tga file" when the first 12 bytes are not as expected or
// not all there, and "Invalid tga" when those pass but a side or the depth is not supported.
TEST(TgaDecode, HeaderFailures) {
    struct Case {
        const char* what;
        TgaFixture file;
        const char* error;
    };
    const Bytes onePixel{1, 2, 3};
    // Takes the fixture by value and always adds three bytes, whatever the depth. For the
    // oversized images that is far too little data, so these cases also require the size check to
    // come before the one for a truncated file.
    auto withPixel = [&](TgaFixture file) {
        file.bytes.insert(file.bytes.end(), onePixel.begin(), onePixel.end());
        return file;
    };
    // A good 1 x 1 file. The cases below change one byte in a copy of it, so that byte alone
    // causes the failure.
    const TgaFixture valid = withPixel(TgaFixture::header(2, 1, 1, 24));
    const Case cases[] = {
        {"image ID present", TgaFixture(valid).set(0, 3), "Invalid tga file"},
        {"colour map type", TgaFixture(valid).set(1, 1), "Invalid tga file"},
        {"image type 1", TgaFixture(valid).set(2, 1), "Invalid tga file"},
        {"image type 3", TgaFixture(valid).set(2, 3), "Invalid tga file"},
        {"image type 9", TgaFixture(valid).set(2, 9), "Invalid tga file"},
        {"image type 11", TgaFixture(valid).set(2, 11), "Invalid tga file"},
        {"colour map fields", TgaFixture(valid).set(5, 1), "Invalid tga file"},
        {"x origin", TgaFixture(valid).set(8, 1), "Invalid tga file"},
        {"y origin", TgaFixture(valid).set(11, 1), "Invalid tga file"},
        {"shorter than the prefix", TgaFixture{{0, 0, 2, 0}}, "Invalid tga file"},
        {"empty", TgaFixture{}, "Invalid tga file"},
        {"width 0", withPixel(TgaFixture::header(2, 0, 1, 24)), "Invalid tga"},
        {"height 0", withPixel(TgaFixture::header(10, 1, 0, 24)), "Invalid tga"},
        {"16 bits", withPixel(TgaFixture::header(2, 1, 1, 16)), "Invalid tga"},
        {"15 bits", withPixel(TgaFixture::header(10, 1, 1, 15)), "Invalid tga"},
        // No texture of the demo is that large, whatever the file could hold.
        {"wider than 4096", withPixel(TgaFixture::header(2, 4097, 1, 8)), "Invalid tga"},
        {"taller than 4096", withPixel(TgaFixture::header(10, 1, 4097, 8)), "Invalid tga"},
        {"8192 x 8192 x 32", withPixel(TgaFixture::header(10, 8192, 8192, 32)), "Invalid tga"},
    };
    for (const Case& c : cases) {
        const Decoded image = decode(c.file.bytes);
        EXPECT_FALSE(image.ok) << c.what;
        EXPECT_EQ(image.error, c.error) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
}

TEST(TgaDecode, TruncatedFilesFailWithoutReadingPastTheEnd) {
    const char* truncated = "Tga file ends before its last pixel";
    struct Case {
        const char* what;
        Bytes file;
    };
    TgaFixture uncompressed = TgaFixture::header(2, 2, 2, 32);
    uncompressed.addRepeated(4, {1, 2, 3, 4});
    // The runs give 128 + 128 + 2 = 258 pixels, and the raw packet announces 128 more. That makes
    // 386, which fits in 400, so the failure is the missing data (40 pixels of 128) and not "Too
    // many pixels read".
    TgaFixture runLength = TgaFixture::header(10, 400, 1, 24);
    runLength.add({0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0x81, 7, 8, 9, 0x7F});
    runLength.addRepeated(40, {1, 1, 1});
    // The cuts are counted from the start of the file: 17 bytes is one short of the header, 18
    // ends right after it, and 21 leaves a packet byte with two of its pixel's three bytes.
    const Case cases[] = {
        {"header only", Bytes(uncompressed.bytes.begin(), uncompressed.bytes.begin() + 17)},
        {"uncompressed, last byte missing",
         Bytes(uncompressed.bytes.begin(), uncompressed.bytes.end() - 1)},
        {"uncompressed, no pixels",
         Bytes(uncompressed.bytes.begin(), uncompressed.bytes.begin() + 18)},
        {"run-length, no packets", Bytes(runLength.bytes.begin(), runLength.bytes.begin() + 18)},
        {"run-length, inside a run pixel",
         Bytes(runLength.bytes.begin(), runLength.bytes.begin() + 21)},
        {"run-length, inside a raw packet", runLength.bytes},
        // The largest image claimed by a few bytes is refused before any
        // buffer is made for it.
        {"largest image, tiny file",
         TgaFixture::header(10, 4096, 4096, 32).add({0xFF, 1, 2, 3, 4}).bytes},
    };
    for (const Case& c : cases) {
        const Decoded image = decode(c.file);
        EXPECT_FALSE(image.ok) << c.what;
        EXPECT_EQ(image.error, std::string(truncated)) << c.what;
    }
}

// Type 1 is TGA and 0 is unknown. Empty pieces at the end are skipped, so "noise.tga.." still
// counts, and a name without a dot is itself the last piece.
TEST(FileType, ByLastDotPieceInAnyCase) {
    struct Case {
        const char* name;
        int type;
    };
    const Case cases[] = {
        {"data\\textures\\noise.tga", 1},
        {"NOISE.TGA", 1},
        {"noise.Tga", 1},
        {"noise.tga.", 1},
        {"noise.tga..", 1},
        {"noise.tga.bak", 0},
        {"tga", 1},
        {"TGA", 1},
        {"noise", 0},
        {"noise.png", 0},
        {".tga", 1},
        {"", 0},
        {"...", 0},
        {"noise.tg", 0},
        {"noise.tgaa", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileTypeOf(c.name), c.type) << '"' << c.name << '"';
    // A name cut to a fixed length, say 256 characters, would lose its ending and give 0.
    EXPECT_EQ(fileTypeOf(std::string(300, 'x') + ".tga"), 1) << "a name of any length";
}

TEST_F(MessageBoxes, LoaderRefusesUnknownNamesWithoutABox) {
    ImageLoader loader;
    // The bytes are a good 1 x 1 image, so the name alone is the reason for the refusal.
    const Bytes file = TgaFixture::header(2, 1, 1, 8).add({1}).bytes;
    int width = 0, height = 0, bits = 0;
    Bytes pixels;
    EXPECT_FALSE(loader.load("noise.png", file.data(), file.size(), width, height, bits, pixels));
    EXPECT_STREQ(loader.errorMessage(), "Unknown texture file type");
    EXPECT_TRUE(shown.empty());
}

TEST_F(MessageBoxes, LoaderShowsTheDecoderFailureAndKeepsIt) {
    ImageLoader loader;
    // 16 bits per pixel passes the name check and fails inside the decoder.
    const Bytes file = TgaFixture::header(2, 1, 1, 16).add({1, 2}).bytes;
    int width = 0, height = 0, bits = 0;
    Bytes pixels;
    EXPECT_FALSE(loader.load("a.tga", file.data(), file.size(), width, height, bits, pixels));
    EXPECT_STREQ(loader.errorMessage(), "Invalid tga");
    // Comparing the whole list also proves that just one box was shown. The box adds a prefix,
    // while errorMessage() keeps the decoder's bare text.
    EXPECT_EQ(shown, std::vector<std::string>{"TEST|ErrorMsg: Invalid tga"});
    EXPECT_TRUE(pixels.empty());
}

TEST_F(MessageBoxes, LoaderDecodesATgaByName) {
    ImageLoader loader;
    // 0x82 repeats the pixel 1, 2, 3 three times, filling the row.
    const Bytes file = TgaFixture::header(10, 3, 1, 24).add({0x82, 1, 2, 3}).bytes;
    int width = 0, height = 0, bits = 0;
    Bytes pixels;
    ASSERT_TRUE(loader.load("A.TGA", file.data(), file.size(), width, height, bits, pixels));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(pixels, (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1}));
    EXPECT_TRUE(shown.empty());
}

} // namespace
