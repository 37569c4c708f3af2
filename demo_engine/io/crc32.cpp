/*
 * Advances a CRC-32 register over a run of bytes; the register goes in and comes out as it is,
 * with no inversion at either end. crc32Update picks the widest folding that the processor and the
 * length allow. The folding functions move next and length forward and leave fewer than 16 bytes,
 * which the table loop finishes. Since the ways agree on the result, a long input may come in
 * pieces, each call taking the register the last one returned.
 */
#include "demo_engine/io/crc32.h"

#if defined(__x86_64__)
#include <immintrin.h>
// This says just that the intrinsics compile here; folding() asks at run time whether the
// processor has them.
#define BROLVANE_CRC32_FOLD 1
#endif

namespace {

// Bit-reflected: the lowest bit stands for the highest power, hence the right shifts below.
constexpr std::uint32_t kPolynomial = 0xEDB88320;

using Crc32Table = std::array<std::uint32_t, 256>;

// Table 0 is the byte table; table n advances it by n more zero bytes, so that eight bytes
// go in one step.
constexpr std::array<Crc32Table, 8> makeSlices() {
    std::array<Crc32Table, 8> slices{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // For i = 128, seven shifts bring the set bit down to 1 and the eighth step yields
        // kPolynomial itself.
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kPolynomial : value >> 1;
        slices[0][i] = value;
    }
    // Each table is derived from the one before it, so n has to run upwards.
    for (std::size_t n = 1; n < slices.size(); ++n)
        for (std::uint32_t i = 0; i < 256; ++i)
            slices[n][i] = (slices[n - 1][i] >> 8) ^ slices[0][slices[n - 1][i] & 0xFF];
    return slices;
}

constexpr std::array<Crc32Table, 8> kSlices = makeSlices();

// Put together byte by byte, so neither the machine's byte order nor the alignment matters.
std::uint32_t loadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint32_t crc32Slices(std::uint32_t crc, const std::uint8_t* next, std::size_t length) {
    const auto& t = kSlices;
    for (; length >= 8; length -= 8, next += 8) {
        // The register is 32 bits wide and so touches the first four bytes alone. The first byte
        // has seven more behind it in the step and takes table 7, the last takes table 0.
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
constexpr std::size_t kWideFoldBlock = 128;

// The constants of a fold over n bits: x^(n+32) and x^(n-32) mod P, bit-reflected, for the
// low and the high half of each 128 bits.
struct FoldConstants {
    long long low;
    long long high;
};
// The names count bytes, the powers bits: kBy16 folds over 128 bits, so it holds x^160 and x^96.
constexpr FoldConstants kBy16{0x01751997d0, 0x00ccaa009e};
constexpr FoldConstants kBy32{0x00f1da05aa, 0x015a546366};
constexpr FoldConstants kBy64{0x0154442bd4, 0x01c6e41596};
constexpr FoldConstants kBy128{0x01e88ef372, 0x014a7fe880};

// Folds a 128-bit remainder over the next 128 bits.
[[gnu::target("pclmul,sse2")]] __m128i fold(__m128i value, __m128i constants, __m128i next) {
    // In reflected order the low half is the earlier data, farther from the end, so it takes the
    // higher power. 0x00 multiplies the two low halves, 0x11 the two high ones.
    const __m128i low = _mm_clmulepi64_si128(value, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(value, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

[[gnu::target("pclmul,sse2")]] __m128i load16(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// The rest of the CRC from a remainder over the data up to `next`: whole 16-byte blocks
// folded in, then down to 32 bits by Barrett reduction. Leaves fewer than 16 bytes.
[[gnu::target("pclmul,sse2")]] std::uint32_t foldedCrc(__m128i value, const std::uint8_t*& next,
                                                       std::size_t& length) {
    const __m128i by16 = _mm_set_epi64x(kBy16.high, kBy16.low);
    const __m128i to64 = _mm_set_epi64x(0, 0x0163cd6124);
    // The low constant is the polynomial with its top power written out, 2 x 0xEDB88320 + 1 =
    // 0x1DB710641; the high one serves to estimate the quotient.
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    // A multiplication takes a whole 64-bit half, so the bits above the 32 wanted must be cleared
    // first.
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
    for (; length >= 16; length -= 16, next += 16)
        value = fold(value, by16, load16(next));

    // 128 bits shrink to 96 here and to 64 in the next step, which also makes room for the 32 zero
    // bits a CRC appends.
    value = _mm_xor_si128(_mm_srli_si128(value, 8), _mm_clmulepi64_si128(value, by16, 0x10));
    value = _mm_xor_si128(_mm_srli_si128(value, 4),
                          _mm_clmulepi64_si128(_mm_and_si128(value, low32), to64, 0x00));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(value, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(
        _mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(value, quotient), 4)));
}

// The CRC of at least four 16-byte blocks, by carry-less multiplication: four lanes fold 64
// bytes per step, then into one lane.
[[gnu::target("pclmul,sse2")]] std::uint32_t crc32Fold(std::uint32_t crc, const std::uint8_t*& next,
                                                       std::size_t& length) {
    const __m128i by64 = _mm_set_epi64x(kBy64.high, kBy64.low);
    const __m128i by16 = _mm_set_epi64x(kBy16.high, kBy16.low);
    // As in the table loop, the register is mixed into the first four bytes. These loads come
    // before any length test, so the caller must have at least 64 bytes.
    __m128i lanes[4] = {_mm_xor_si128(load16(next), _mm_cvtsi32_si128(static_cast<int>(crc))),
                        load16(next + 16), load16(next + 32), load16(next + 48)};
    next += kFoldBlock;
    length -= kFoldBlock;
    // Each lane next meets the data 64 bytes further on, hence by64 although a lane is 16 bytes
    // wide.
    for (; length >= kFoldBlock; length -= kFoldBlock, next += kFoldBlock)
        for (std::size_t i = 0; i < 4; ++i)
            lanes[i] = fold(lanes[i], by64, load16(next + 16 * i));
    __m128i value = lanes[0];
    // Lane 0 holds the earliest data and its neighbours follow 16 bytes apart, so they must be
    // merged in this order.
    for (std::size_t i = 1; i < 4; ++i)
        value = fold(value, by16, lanes[i]);
    return foldedCrc(value, next, length);
}

// Code with this attribute may run only after folding() has answered Wide; elsewhere its
// instructions could be illegal.
#define BROLVANE_WIDE_FOLD [[gnu::target("vpclmulqdq,avx2,pclmul")]]
// Only ever inlined into the wide fold, so no 256-bit value passes between functions.
#define BROLVANE_WIDE_FOLD_STEP [[gnu::target("vpclmulqdq,avx2,pclmul"), gnu::always_inline]] inline

// The same in 256-bit registers where the processor multiplies them: twice the bytes per
// multiplication, four lanes folding 128 bytes per step.
BROLVANE_WIDE_FOLD_STEP __m256i foldWide(__m256i value, __m256i constants, __m256i next) {
    const __m256i low = _mm256_clmulepi64_epi128(value, constants, 0x00);
    const __m256i high = _mm256_clmulepi64_epi128(value, constants, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(high, low), next);
}

BROLVANE_WIDE_FOLD_STEP __m256i load32(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

BROLVANE_WIDE_FOLD std::uint32_t crc32FoldWide(std::uint32_t crc, const std::uint8_t*& next,
                                               std::size_t& length) {
    // The constants appear twice because the multiplication works on each 128-bit half separately.
    const __m256i by128 = _mm256_set_epi64x(kBy128.high, kBy128.low, kBy128.high, kBy128.low);
    const __m256i by32 = _mm256_set_epi64x(kBy32.high, kBy32.low, kBy32.high, kBy32.low);
    // The zero extension matters: a plain cast would leave the upper 128 bits undefined, and they
    // are mixed into the data.
    __m256i lanes[4] = {_mm256_xor_si256(load32(next), _mm256_zextsi128_si256(_mm_cvtsi32_si128(
                                                           static_cast<int>(crc)))),
                        load32(next + 32), load32(next + 64), load32(next + 96)};
    next += kWideFoldBlock;
    length -= kWideFoldBlock;
    for (; length >= kWideFoldBlock; length -= kWideFoldBlock, next += kWideFoldBlock)
        for (std::size_t i = 0; i < 4; ++i)
            lanes[i] = foldWide(lanes[i], by128, load32(next + 32 * i));
    __m256i value = lanes[0];
    // Neighbouring lanes lie 32 bytes apart here, not 16.
    for (std::size_t i = 1; i < 4; ++i)
        value = foldWide(value, by32, lanes[i]);
    const __m128i by16 = _mm_set_epi64x(kBy16.high, kBy16.low);
    // The lower half precedes the upper by 16 bytes, so one narrow fold joins them for the shared
    // ending.
    return foldedCrc(fold(_mm256_castsi256_si128(value), by16, _mm256_extracti128_si256(value, 1)),
                     next, length);
}

enum class Folding { None, Narrow, Wide };

Folding folding() {
    // Asked once, on the first call, and kept for the rest of the run.
    static const Folding supported = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2"))
            return Folding::Wide;
        return __builtin_cpu_supports("pclmul") ? Folding::Narrow : Folding::None;
    }();
    return supported;
}
#undef BROLVANE_WIDE_FOLD
#undef BROLVANE_WIDE_FOLD_STEP

#endif

} // namespace

// The plain byte table, for code that steps a register one byte at a time; the reference stays
// valid for the whole program.
const std::array<std::uint32_t, 256>& crc32Table() {
    return kSlices[0];
}

std::uint32_t crc32Update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    std::size_t length = bytes.size();
#ifdef BROLVANE_CRC32_FOLD
    const Folding way = folding();
    // 200 bytes go wide: 128 fill the lanes, four 16-byte blocks follow, and 8 remain for the
    // tables. 100 bytes are too few for that and take the narrow way, which leaves 4.
    if (way == Folding::Wide && length >= kWideFoldBlock)
        crc = crc32FoldWide(crc, next, length);
    else if (way != Folding::None && length >= kFoldBlock)
        crc = crc32Fold(crc, next, length);
#endif
    // Handles the remainder, or the whole input when nothing was folded; with no bytes the
    // register comes back unchanged.
    return crc32Slices(crc, next, length);
}
