// Bit output of the compressed stream: most significant bit first, as the decoder peeks it.
#pragma once

#include <cstdint>
#include <vector>

class BitWriter {
public:
    // Appends the low count bits of value (count 0 to 32).
    void put(std::uint32_t value, int count) {
        if (count == 0) {
            return;
        }
        accumulator_ = (accumulator_ << count) | (value & (0xFFFFFFFFu >> (32 - count)));
        pending_ += count;
        while (pending_ >= 8) {
            pending_ -= 8;
            bytes_.push_back(static_cast<std::uint8_t>(accumulator_ >> pending_));
        }
        accumulator_ &= (std::uint64_t{1} << pending_) - 1;
    }

    std::uint64_t bitCount() const { return bytes_.size() * 8 + pending_; }

    // Pads the last byte with zero bits and hands the bytes over.
    std::vector<std::uint8_t> finish() {
        if (pending_ > 0) {
            put(0, 8 - pending_);
        }
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t accumulator_ = 0;
    int pending_ = 0;
};
