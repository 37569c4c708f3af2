// Code lengths: never longer than the 15 bits a table read can hold, always a prefix code.
#include "tools/lib/rarwriter/Huffman.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint32_t> fibonacciCounts(int symbols) {
    std::vector<std::uint32_t> counts = {1, 1};
    while (static_cast<int>(counts.size()) < symbols) {
        counts.push_back(counts[counts.size() - 1] + counts[counts.size() - 2]);
    }
    return counts;
}

// Kraft sum in units of 2^-15: at most 2^15 for a prefix code.
std::uint32_t kraft(const std::vector<std::uint8_t>& lengths) {
    std::uint32_t sum = 0;
    for (std::uint8_t l : lengths) {
        sum += l ? 1u << (kMaxCodeLength - l) : 0;
    }
    return sum;
}

TEST(Huffman, SkewedCountsStayWithinFifteenBits) {
    for (int symbols : {16, 17, 25, 40}) {
        const std::vector<std::uint32_t> counts = fibonacciCounts(symbols);
        const std::vector<std::uint8_t> lengths = huffmanLengths(counts);
        for (std::size_t s = 0; s < counts.size(); ++s) {
            EXPECT_GE(lengths[s], 1) << symbols << " symbols, symbol " << s;
            EXPECT_LE(lengths[s], kMaxCodeLength) << symbols << " symbols, symbol " << s;
        }
        EXPECT_LE(kraft(lengths), 1u << kMaxCodeLength) << symbols << " symbols";
    }
}

TEST(Huffman, UnusedAndSingleSymbols) {
    EXPECT_EQ(huffmanLengths(std::vector<std::uint32_t>{0, 0, 0}),
              (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_EQ(huffmanLengths(std::vector<std::uint32_t>{0, 9, 0}),
              (std::vector<std::uint8_t>{0, 1, 0}));
    // Canonical codes run in order of length, then of symbol value.
    const std::vector<std::uint8_t> lengths = {2, 1, 3, 3};
    EXPECT_EQ(canonicalCodes(lengths), (std::vector<std::uint16_t>{0b10, 0b0, 0b110, 0b111}));
}

} // namespace
