// Fixed values of the RAR 1.5-2.x block format, shared by the writer and rartool's reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rarformat {

inline constexpr std::array<std::uint8_t, 7> kRarMarker = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
// Our extractor's alternative marker; the rest of the archive is unchanged.
inline constexpr std::array<std::uint8_t, 7> kQorvikMarker = {'Q', 'o', 'r', 'v', 'i', 'k', '!'};

inline constexpr std::size_t kBlockHeadSize = 7; // CRC, type, flags, header size
inline constexpr std::size_t kMainHeaderSize = 13;
inline constexpr std::size_t kFileHeaderSize = 32; // before the name

inline constexpr std::uint8_t kMainHeaderType = 0x73;
inline constexpr std::uint8_t kFileHeaderType = 0x74;

inline constexpr std::uint16_t kMainSolid = 0x0008;
inline constexpr std::uint16_t kFileEncrypted = 0x0004;
inline constexpr std::uint16_t kFileSolid = 0x0010;        // continues the previous entry's state
inline constexpr std::uint16_t kFileDictionary1M = 0x0080; // window size field: 1 MiB
inline constexpr std::uint16_t kHasData = 0x8000;          // a 4-byte data size follows the head

inline constexpr std::uint8_t kMethodStored = 0x30;

} // namespace rarformat
