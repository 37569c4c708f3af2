#include "demo_engine/io/crc32.h"

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;

using Crc32Table = std::array<std::uint32_t, 256>;

// Table 0 is the byte table; table n advances it by n more zero bytes, so that eight bytes
// go in one step.
constexpr std::array<Crc32Table, 8> makeSlices() {
    std::array<Crc32Table, 8> slices{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
        slices[0][i] = value;
    }
    for (std::size_t n = 1; n < slices.size(); ++n)
        for (std::uint32_t i = 0; i < 256; ++i)
            slices[n][i] = (slices[n - 1][i] >> 8) ^ slices[0][slices[n - 1][i] & 0xFF];
    return slices;
}

constexpr std::array<Crc32Table, 8> kSlices = makeSlices();

std::uint32_t loadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

const std::array<std::uint32_t, 256>& crc32Table() {
    return kSlices[0];
}

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const auto& t = kSlices;
    const std::uint8_t* next = bytes.data();
    std::size_t length = bytes.size();
    for (; length >= 8; length -= 8, next += 8) {
        const std::uint32_t low = crc ^ loadLe32(next);
        const std::uint32_t high = loadLe32(next + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
              t[4][low >> 24] ^ t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^
              t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; length > 0; --length, ++next)
        crc = t[0][(crc ^ *next) & 0xFF] ^ (crc >> 8);
    return crc;
}
