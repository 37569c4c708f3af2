// Bit output of the compressed stream: most significant bit first, as the decoder peeks it.
#pragma once

#include <cstdint>
#include <vector>

namespace rarwriter {

class BitWriter {
public:
    // Appends the low count bits of value (count 0 to 32).
    void put(std::uint32_t value, int count) {
        if (count == 0) {
            return;
        }
        accumulator = (accumulator << count) | (value & (0xFFFFFFFFu >> (32 - count)));
        pending += count;
        while (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> pending));
        }
        accumulator &= (std::uint64_t{1} << pending) - 1;
    }

    std::uint64_t bitCount() const { return bytes.size() * 8 + pending; }

    // Pads the last byte with zero bits and hands the bytes over.
    std::vector<std::uint8_t> finish() {
        if (pending > 0) {
            put(0, 8 - pending);
        }
        return std::move(bytes);
    }

private:
    std::vector<std::uint8_t> bytes;
    std::uint64_t accumulator = 0;
    int pending = 0;
};

} // namespace rarwriter
