// The RAR 2.0 decoder's block close in sixteen lanes, for processors with AVX2: the only file
// built with the vector flags, chosen at run time by rar20predictor.cpp.
#include "demo_engine/io/rar20predictor.h"

#include <bit>

#include <immintrin.h>

namespace rarextract {
namespace {

// Sum k as a vector, and zeros past the 11.
[[gnu::always_inline]] inline __m256i sumRow(const ErrorSums<WideLanes>& sums, std::uint32_t k) {
    return k < kErrorSums ? __builtin_bit_cast(__m256i, sums[k]) : _mm256_setzero_si256();
}

// Sums k to k + 3 added in pairs of lanes, twice.
[[gnu::always_inline]] inline __m256i pairsOfFour(const ErrorSums<WideLanes>& sums,
                                                  std::uint32_t k) {
    return _mm256_hadd_epi16(_mm256_hadd_epi16(sumRow(sums, k), sumRow(sums, k + 1)),
                             _mm256_hadd_epi16(sumRow(sums, k + 2), sumRow(sums, k + 3)));
}

[[gnu::always_inline]] inline __m128i halvesAdded(__m256i lanes) {
    return _mm_add_epi16(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
}

// The smallest of eight totals above its index, turned round so that the
// smaller result has the smaller total or, among equal ones, the lower index.
[[gnu::always_inline]] inline std::uint32_t smallestOfEight(__m128i totals) {
    return std::rotl(static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_minpos_epu16(totals))), 16);
}

// The same in sixteen lanes: horizontal adds leave each sum's total in a lane
// of its own, and the minimum-position instruction finds the smallest of each
// eight (the first among equals).
[[gnu::always_inline]] inline std::uint32_t smallestErrorSumWide(const SampleBlock& block) {
    const ErrorSums<WideLanes> sums = laneSums<WideLanes>(block);
    const __m256i firstEight = _mm256_hadd_epi16(pairsOfFour(sums, 0), pairsOfFour(sums, 4));
    const __m256i rest = _mm256_hadd_epi16(pairsOfFour(sums, 8), _mm256_setzero_si256());
    // Lanes past the 11 sums total more than any sum can.
    const __m128i pad = _mm_setr_epi16(0, 0, 0, -1, -1, -1, -1, -1);
    return std::min(smallestOfEight(halvesAdded(firstEight)),
                    smallestOfEight(_mm_or_si128(halvesAdded(rest), pad)) + 8) &
           0xF;
}

} // namespace

RunWeights closeRunBlockWide(RunWeights weights, SampleBlock& block) {
    return closedRun(weights, block, smallestErrorSumWide(block));
}

} // namespace rarextract
