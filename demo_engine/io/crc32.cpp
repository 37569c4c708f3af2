/*
 * Advances a running CRC-32 over a span of bytes, with up to two methods in turn. Where the
 * processor supports carry-less multiplication, inputs of at least 64 bytes have their whole
 * 16-byte blocks folded; whatever is left goes through lookup tables, eight bytes at a time and
 * then singly. Both methods take and return the same uninverted 32-bit remainder, so one continues
 * where the other stops, and callers can split their data at any point. The tables are computed at
 * compile time.
 */
#include "demo_engine/io/crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define BROLVANE_CRC32_FOLD 1
#endif

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;

using Crc32Table = std::array<std::uint32_t, 256>;

// Table 0 is the byte table; table n advances it by n more zero bytes, so that eight bytes
// go in one step.
constexpr std::array<Crc32Table, 8> makeSlices() {
    std::array<Crc32Table, 8> slices{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        // One step per bit, lowest first: 128 shifts down to 1 in seven steps, and the eighth
        // turns it into kPolynomial itself.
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

// Built from single bytes, so neither alignment nor the machine's byte order matters.
std::uint32_t loadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t crc32Slices(std::uint32_t crc, const std::uint8_t* next, std::size_t length) {
    const auto& t = kSlices;
    for (; length >= 8; length -= 8, next += 8) {
        // The running CRC overlaps only the first four bytes. The first byte has seven more after
        // it in the step and so uses table 7; the last uses table 0.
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

#ifdef BROLVANE_CRC32_FOLD

constexpr std::size_t kFoldBlock = 64;

// Folds a 128-bit remainder over the next 128 bits: the constants are x^(n+32) and x^n mod P
// for the fold distance, bit-reflected.
[[gnu::target("pclmul,sse2")]] __m128i fold(__m128i value, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The CRC of whole 16-byte blocks, at least four of them, by carry-less multiplication: four
// lanes fold 64 bytes per step, then into one lane, then down to 32 bits by Barrett reduction.
[[gnu::target("pclmul,sse2")]] std::uint32_t crc32Fold(std::uint32_t crc, const std::uint8_t* next,
                                                       std::size_t length) {
    auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m128i by64 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i by16 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i to64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i lanes[4] = {_mm_xor_si128(load(next), _mm_cvtsi32_si128(static_cast<int>(crc))),
                        load(next + 16), load(next + 32), load(next + 48)};
    next += kFoldBlock;
    // Needs at least 64 bytes: the unsigned length would wrap around on less.
    length -= kFoldBlock;
    for (; length >= kFoldBlock; length -= kFoldBlock, next += kFoldBlock)
        for (std::size_t i = 0; i < 4; ++i)
            lanes[i] = fold(lanes[i], by64, load(next + 16 * i));
    __m128i value = lanes[0];
    for (std::size_t i = 1; i < 4; ++i)
        value = fold(value, by16, lanes[i]);
    // At most three blocks remain here: of 112 bytes, 64 fill the lanes and 48 are folded singly.
    for (; length >= 16; length -= 16, next += 16)
        value = fold(value, by16, load(next));

    // Shrinks the remainder from 128 to 96 bits, then to 64, which also appends the 32 zero bits a
    // CRC needs.
    value = _mm_xor_si128(_mm_srli_si128(value, 8), _mm_clmulepi64_si128(value, by16, 0x10));
    value = _mm_xor_si128(_mm_srli_si128(value, 4),
                          _mm_clmulepi64_si128(_mm_and_si128(value, low32), to64, 0x00));
    // The first product estimates the quotient, the second multiplies it by the polynomial. The
    // XOR then leaves the remainder in bits 32 to 63, hence the shift by four bytes.
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(value, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(value, quotient), 4)));
}

bool canFold() {
    // Asked once, on the first call, then remembered.
    static const bool supported = __builtin_cpu_supports("pclmul");
    return supported;
}

#endif

} // namespace

const std::array<std::uint32_t, 256>& crc32Table() {
    return kSlices[0];
}

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    std::size_t length = bytes.size();
#ifdef BROLVANE_CRC32_FOLD
    if (length >= kFoldBlock && canFold()) {
        // Rounded down to a multiple of 16: of 100 bytes, 96 are folded and 4 go to the tables.
        const std::size_t folded = length & ~std::size_t{15};
        crc = crc32Fold(crc, next, folded);
        next += folded;
        length -= folded;
    }
#endif
    // Takes the tail or, without folding, the whole input; an empty span returns crc unchanged.
    return crc32Slices(crc, next, length);
}
