/*
 * Builds the reflected CRC-32 table on first use and folds bytes into a running value through it.
 * Neither step inverts anything: the standard CRC-32 needs a start of 0xFFFFFFFF and a final
 * complement around crc32Update.
 */
#include "tools/rarwriter/Crc32.h"

const std::array<std::uint32_t, 256>& crc32Table() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int bit = 0; bit < 8; ++bit) {
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    return table;
}

std::uint32_t crc32Update(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    const auto& table = crc32Table();
    for (std::uint8_t b : bytes) {
        // The low byte of the running value, mixed with the input, picks the table entry.
        running = table[(running ^ b) & 0xFF] ^ (running >> 8);
    }
    return running;
}
