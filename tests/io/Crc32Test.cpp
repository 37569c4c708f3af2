// The CRC32 against a bit-by-bit reference, over lengths and alignments that reach every path
// of the fast code (single bytes, 8-byte slices, 16- and 64-byte folds) and their seams.
#include "demo_engine/io/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A plain shift-register CRC serves as the yardstick for the library's faster one, fed with
// repeatable pseudo-random bytes. It works on the raw register, with no inversion at the start or
// end, so its result compares directly with crc32Update and can be carried from one piece to the
// next.
std::uint32_t bitwiseCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return crc;
}

std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245 + 12345;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 23 to 30.
        b = static_cast<std::uint8_t>(state >> 23);
    }
    return bytes;
}

TEST(Crc32, KnownAnswer) {
    const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32Of(digits), 0xCBF43926u);
}

TEST(Crc32, MatchesBitwiseAtEveryLengthAndOffset) {
    const std::vector<std::uint8_t> data = noise(5000);
    for (std::size_t offset = 0; offset < 4; ++offset) {
        // Length 0 must hand the starting register back unchanged.
        for (std::size_t length : {0,  1,   7,   8,   15,  16,  17,  63,  64,   65,  79,
                                   80, 127, 128, 129, 191, 192, 255, 256, 1000, 4099}) {
            const std::span bytes(data.data() + offset, length);
            EXPECT_EQ(crc32Update(0x9E3779B9, bytes), bitwiseCrc(0x9E3779B9, bytes.data(), length))
                << "offset " << offset << " length " << length;
        }
    }
}

TEST(Crc32, RunningCrcAcrossPieces) {
    const std::vector<std::uint8_t> data = noise(3000);
    // Cut 0 makes the first piece empty, and 2999 leaves a single byte for the second.
    for (std::size_t cut : {0, 5, 64, 100, 1500, 2999}) {
        const std::uint32_t head = crc32Update(kCrc32Start, std::span(data).first(cut));
        EXPECT_EQ(crc32Update(head, std::span(data).subspan(cut)),
                  bitwiseCrc(kCrc32Start, data.data(), data.size()))
            << "cut " << cut;
    }
}

} // namespace
