// Fixed values of the RAR 1.5 to 2.x archive format and of its RAR 2.0 packing method and
// cipher: the one copy that the extractor, the archive writer and rartool's reader all use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rarformat {

// ---- Block chain ------------------------------------------------------------------

inline constexpr std::size_t kMarkerSize = 7;
inline constexpr std::array<std::uint8_t, kMarkerSize> kRarMarker = {'R',  'a',  'r', '!',
                                                                     0x1A, 0x07, 0x00};
// Our extractor's alternative marker; the rest of such an archive is unchanged.
inline constexpr std::array<std::uint8_t, kMarkerSize> kQorvikMarker = {'Q', 'o', 'r', 'v',
                                                                        'i', 'k', '!'};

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

// ---- RAR 2.0 packing method ---------------------------------------------------------

inline constexpr std::uint32_t kWindowSize = 0x100000;

// Layout of a table read: the LZ tables side by side, or one table per audio channel.
inline constexpr std::uint32_t kLevelSymbols = 19;
inline constexpr std::uint32_t kMainSymbols = 298;
inline constexpr std::uint32_t kDistSymbols = 48;
inline constexpr std::uint32_t kLengthSymbols = 28;
inline constexpr std::uint32_t kDistOffset = kMainSymbols;
inline constexpr std::uint32_t kLengthOffset = kDistOffset + kDistSymbols;
inline constexpr std::uint32_t kLzTableSize = kLengthOffset + kLengthSymbols;
inline constexpr std::uint32_t kAudioSymbols = 257;
inline constexpr std::uint32_t kMaxChannels = 4;
inline constexpr std::uint32_t kMaxCodeLength = 15;

// Level symbols above the plain lengths 0 to 15.
inline constexpr std::uint32_t kLevelRepeat = 16;    // 3 to 6 copies of the previous length
inline constexpr std::uint32_t kLevelZeros = 17;     // 3 to 10 zero lengths
inline constexpr std::uint32_t kLevelLongZeros = 18; // 11 to 138 zero lengths

// Main symbols above the literals 0 to 255.
inline constexpr std::uint32_t kRepeatSymbol = 256;    // the last match again
inline constexpr std::uint32_t kRecentSymbol = 257;    // 257 to 260: a recent distance
inline constexpr std::uint32_t kShortSymbol = 261;     // 261 to 268: a short match
inline constexpr std::uint32_t kNewTablesSymbol = 269; // a table read follows
inline constexpr std::uint32_t kMatchSymbol = 270;     // 270 and up: a length class
inline constexpr std::uint32_t kAudioNewTablesSymbol = 256;

inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthBase = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::array<std::uint8_t, kLengthSymbols> kLengthExtra = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::array<std::uint32_t, kDistSymbols> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::array<std::uint8_t, kDistSymbols> kDistExtra = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::array<std::uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::array<std::uint8_t, 8> kShortExtra = {2, 2, 3, 4, 5, 6, 6, 6};

// Matches this far away are one byte (two, three) longer than coded.
inline constexpr std::uint32_t kRecentBonusDist = 0x101;
inline constexpr std::uint32_t kNearBonusDist = 0x2000;
inline constexpr std::uint32_t kFarBonusDist = 0x40000;

// How many bytes longer than coded a new match (a recent match) of this distance is.
constexpr std::uint32_t newMatchBonus(std::uint32_t distance) {
    return (distance >= kNearBonusDist) + (distance >= kFarBonusDist);
}
constexpr std::uint32_t recentMatchBonus(std::uint32_t distance) {
    return (distance >= kRecentBonusDist) + newMatchBonus(distance);
}

// ---- RAR 2.0 cipher ---------------------------------------------------------------

inline constexpr std::size_t kCipherBlock = 16;
inline constexpr std::uint32_t kCipherRounds = 32;
inline constexpr std::array<std::uint32_t, 4> kInitialKeys = {0xD3A3B879, 0x3F6D12F7, 0x7515A235,
                                                              0xA4E7F123};
inline constexpr std::array<std::uint8_t, 256> kInitialSubstitution = {
    215, 19,  149, 35,  73,  197, 192, 205, 249, 28,  16,  119, 48,  221, 2,   42,  232, 1,   177,
    233, 14,  88,  219, 25,  223, 195, 244, 90,  87,  239, 153, 137, 255, 199, 147, 70,  92,  66,
    246, 13,  216, 40,  62,  29,  217, 230, 86,  6,   71,  24,  171, 196, 101, 113, 218, 123, 93,
    91,  163, 178, 202, 67,  44,  235, 107, 250, 75,  234, 49,  167, 125, 211, 83,  114, 157, 144,
    32,  193, 143, 36,  158, 124, 247, 187, 89,  214, 141, 47,  121, 228, 61,  130, 213, 194, 174,
    251, 97,  110, 54,  229, 115, 57,  152, 94,  105, 243, 212, 55,  209, 245, 63,  11,  164, 200,
    31,  156, 81,  176, 227, 21,  76,  99,  139, 188, 127, 17,  248, 51,  207, 120, 189, 210, 8,
    226, 41,  72,  183, 203, 135, 165, 166, 60,  98,  7,   122, 38,  155, 170, 69,  172, 252, 238,
    39,  134, 59,  128, 236, 27,  240, 80,  131, 3,   85,  206, 145, 79,  154, 142, 159, 220, 201,
    133, 74,  64,  20,  129, 224, 185, 138, 103, 173, 182, 43,  34,  254, 82,  198, 151, 231, 180,
    58,  10,  118, 26,  102, 12,  50,  132, 22,  191, 136, 111, 162, 179, 45,  4,   148, 108, 161,
    56,  78,  126, 242, 222, 15,  175, 146, 23,  33,  241, 181, 190, 77,  225, 0,   46,  169, 186,
    68,  95,  237, 65,  53,  208, 253, 168, 9,   18,  100, 52,  116, 184, 160, 96,  109, 37,  30,
    106, 140, 104, 150, 5,   204, 117, 112, 84};

} // namespace rarformat
