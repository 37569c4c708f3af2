// The close of an audio block in eight lanes, which every processor has, and the choice of the
// close that the audio runs call; the sixteen-lane close is rar20predictor_x86.cpp.
#include "demo_engine/io/rar20predictor.h"

namespace rarextract {
namespace {

using SumLanes = std::uint16_t __attribute__((vector_size(16)));
using KeyLanes = std::int32_t __attribute__((vector_size(16)));

// Three steps of adding lanes of two rows while interleaving the rows (as the
// unpack instructions of SSE2 do): after them lane i of the result holds the
// total of row i. Every partial sum of an error sum stays below 65536.
[[gnu::always_inline]] inline SumLanes addInterleaved(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 8, 1, 9, 2, 10, 3, 11) +
           __builtin_shufflevector(a, b, 4, 12, 5, 13, 6, 14, 7, 15);
}
[[gnu::always_inline]] inline SumLanes addInterleavedPairs(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 1, 8, 9, 2, 3, 10, 11) +
           __builtin_shufflevector(a, b, 4, 5, 12, 13, 6, 7, 14, 15);
}
[[gnu::always_inline]] inline SumLanes addInterleavedQuads(SumLanes a, SumLanes b) {
    return __builtin_shufflevector(a, b, 0, 1, 2, 3, 8, 9, 10, 11) +
           __builtin_shufflevector(a, b, 4, 5, 6, 7, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline SumLanes rowTotals(Lanes r0, Lanes r1, Lanes r2, Lanes r3, Lanes r4,
                                                 Lanes r5, Lanes r6, Lanes r7) {
    auto u = [](Lanes row) { return __builtin_bit_cast(SumLanes, row); };
    return addInterleavedQuads(
        addInterleavedPairs(addInterleaved(u(r0), u(r1)), addInterleaved(u(r2), u(r3))),
        addInterleavedPairs(addInterleaved(u(r4), u(r5)), addInterleaved(u(r6), u(r7))));
}

// Keys of four totals from lane `first` on: each total above its index, so the
// smallest key holds the smallest total and, among equal totals, the lowest index.
constexpr std::uint32_t kIndexBits = 4;
static_assert(kErrorSums <= 1u << kIndexBits);
template <std::uint32_t first>
[[gnu::always_inline]] inline KeyLanes keysOf(SumLanes totals, std::int32_t index) {
    const KeyLanes wide = __builtin_convertvector(
        __builtin_shufflevector(totals, totals, first, first + 1, first + 2, first + 3), KeyLanes);
    return wide << kIndexBits | (KeyLanes{0, 1, 2, 3} + index);
}

[[gnu::always_inline]] inline KeyLanes lowerOf(KeyLanes a, KeyLanes b) {
    return a < b ? a : b;
}

// The index of the smallest error sum, lowest index first among equals.
[[gnu::always_inline]] inline std::uint32_t smallestErrorSum(const SampleBlock& block) {
    const LaneSums s = laneSums<Lanes>(block);
    // Lanes past the 11 sums total more than any sum can.
    const Lanes pad = __builtin_bit_cast(Lanes, SumLanes{0xFFFF});
    const SumLanes low = rowTotals(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    const SumLanes high = rowTotals(s[8], s[9], s[10], pad, pad, pad, pad, pad);
    KeyLanes best = lowerOf(lowerOf(keysOf<0>(low, 0), keysOf<4>(low, 4)), keysOf<0>(high, 8));
    best = lowerOf(best, __builtin_shufflevector(best, best, 2, 3, 0, 1));
    best = lowerOf(best, __builtin_shufflevector(best, best, 1, 0, 3, 2));
    return static_cast<std::uint32_t>(best[0]) & ((1u << kIndexBits) - 1);
}

[[gnu::noinline]] RunWeights closeRunBlockNarrow(RunWeights weights, SampleBlock& block) {
    return closedRun(weights, block, smallestErrorSum(block));
}

// Sixteen lanes where the processor has AVX2, else eight (the browser's build has
// only these). Chosen once, so that a close is one call.
CloseRunBlock chooseCloseRunBlock() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return closeRunBlockWide;
#endif
    return closeRunBlockNarrow;
}

} // namespace

const CloseRunBlock closeRunBlock = chooseCloseRunBlock();

} // namespace rarextract
