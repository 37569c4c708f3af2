// Huffman code lengths from symbol counts, and the canonical codes the decoder rebuilds from
// the lengths alone (ordered by length, then by symbol value).
#pragma once

#include "demo_engine/io/rar20format.h"

#include <cstdint>
#include <span>
#include <vector>

using rarformat::kMaxCodeLength;

// Length 0 marks an unused symbol. A single used symbol gets length 1.
std::vector<std::uint8_t> huffmanLengths(std::span<const std::uint32_t> counts,
                                         int maxLength = kMaxCodeLength);

std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths);

// Bits that counts cost with these lengths.
std::uint64_t codedBits(std::span<const std::uint32_t> counts,
                        std::span<const std::uint8_t> lengths);
