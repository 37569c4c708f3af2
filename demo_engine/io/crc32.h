// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320): the file and header checksums of
// the archive format, and the byte table that its cipher mixes into the keys.
#pragma once

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFF;

const std::array<std::uint32_t, 256>& crc32Table();

// Running CRC without pre- or post-inversion.
std::uint32_t crc32Update(std::uint32_t running, std::span<const std::uint8_t> bytes);

// The finished checksum of bytes: started at kCrc32Start, complemented at the end.
inline std::uint32_t crc32Of(std::span<const std::uint8_t> bytes) {
    return ~crc32Update(kCrc32Start, bytes);
}
