// The RAR 2.0 decoder's audio predictor, the parts that every way of closing a block shares:
// a block's error sums in lanes, and the weights as the audio runs keep them.
//
// The x86 file includes this header with the vector flags on: everything here is inlined into
// its callers, so that no copy of it built for those processors is shared with other files.
#pragma once

#include "demo_engine/io/rar20unpack_state.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

namespace rarextract {

// Eight samples of a block row side by side, or sixteen. GCC and Clang compile
// the arithmetic on these to vector instructions where the target has them,
// and to plain code elsewhere.
using Lanes = std::int16_t __attribute__((vector_size(16)));
using WideLanes = std::int16_t __attribute__((vector_size(32)));
static_assert(kAdaptInterval % (sizeof(WideLanes) / sizeof(std::int16_t)) == 0);

// The 11 error sums: |error| and then |error - input|, |error + input| for
// each predictor input.
constexpr std::uint32_t kErrorSums = 1 + 2 * kPredictorInputs;
template <typename V> using ErrorSums = std::array<V, kErrorSums>;
using LaneSums = ErrorSums<Lanes>;

// The lane functions pass vectors by value; with sixteen lanes they are only
// ever inlined into code built for AVX2, so no call passes them between
// functions built for different processors. (GCC warns where the templates
// are instantiated, at the end of each file, so the warning stays off to there.)
#pragma GCC diagnostic ignored "-Wpsabi"

template <typename V> [[gnu::always_inline]] inline V lanesAt(const std::int16_t* values) {
    V lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
}

// The errors of samples from their coded deltas: 8 times the low byte as a signed one.
template <typename V> [[gnu::always_inline]] inline V errorsAt(const std::int16_t* codes) {
    return lanesAt<V>(codes) << 8 >> 5;
}

template <typename V> [[gnu::always_inline]] inline V absolute(const V& lanes) {
    const V negated = -lanes;
    return lanes > negated ? lanes : negated;
}

template <typename V, std::size_t... k>
[[gnu::always_inline]] inline void addErrorTerms(ErrorSums<V>& sums, const V& errors,
                                                 const std::array<V, kPredictorInputs>& inputs,
                                                 std::index_sequence<k...>) {
    sums[0] += absolute(errors);
    ((sums[2 * k + 1] += absolute(errors - inputs[k]),
      sums[2 * k + 2] += absolute(errors + inputs[k])),
     ...);
}

// Each lane of a sum adds at most four terms below 1280, so it stays far below 2^15.
template <typename V>
[[gnu::always_inline]] inline ErrorSums<V> laneSums(const SampleBlock& block) {
    constexpr std::uint32_t kWidth = sizeof(V) / sizeof(std::int16_t);
    ErrorSums<V> sums{};
#pragma GCC unroll 4
    for (std::uint32_t at = 0; at < kAdaptInterval; at += kWidth) {
        // The sample's own last delta and those one, two and three samples back.
        const std::int16_t* deltas = block.lastDeltas.data() + kDeltaCarry + at;
        const V delta0 = lanesAt<V>(deltas);
        const V delta1 = lanesAt<V>(deltas - 1);
        const V delta2 = lanesAt<V>(deltas - 2);
        const V delta3 = lanesAt<V>(deltas - 3);
        addErrorTerms<V>(sums, errorsAt<V>(block.codes.data() + at),
                         {delta0, delta0 - delta1, delta1 - delta2, delta2 - delta3,
                          lanesAt<V>(block.cross.data() + at)},
                         std::make_index_sequence<kPredictorInputs>{});
    }
    return sums;
}

// What the block keeps of a sample: its code and the deltas it was predicted from.
[[gnu::always_inline]] inline void recordSample(SampleBlock& block, std::uint32_t slot,
                                                std::uint32_t delta, std::int32_t lastDelta,
                                                std::int32_t cross) {
    block.codes[slot] = static_cast<std::int16_t>(delta);
    block.lastDeltas[kDeltaCarry + slot] = static_cast<std::int16_t>(lastDelta);
    block.cross[slot] = static_cast<std::int16_t>(cross);
}

// After the block's last sample, the last deltas that the next block reaches
// back to move to its start.
[[gnu::always_inline]] inline void carryDeltas(SampleBlock& block) {
    std::copy_n(block.lastDeltas.end() - kDeltaCarry, kDeltaCarry, block.lastDeltas.begin());
}

// Four signed 16-bit fields of a 64-bit word, field k worth 2^(16k). In the
// product of two such words, the top field holds the sum of the products of
// fields k and 3 - k, and the fields below it a value under 2^47 in size; so
// with 2^47 added, the top 16 bits hold that sum exactly: a four-term dot
// product in one multiply. Deltas are signed bytes and delta weights at most
// 34 in size, so no product reaches 2^13 and no field sum 2^15.
constexpr std::uint64_t packedField(std::int32_t value, std::uint32_t field) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) << (16 * field);
}

// The weights over the channel's last four deltas rather than over the first
// delta and their differences, so that a sample takes no differences:
// w0*d0 + w1*(d0 - e1) + w2*(e1 - e2) + w3*(e2 - e3) is
// (w0 + w1)*d0 + (w2 - w1)*e1 + (w3 - w2)*e2 - w3*e3; packed in the fields that
// meet the history's deltas. Linear in w, modulo 2^64.
constexpr std::uint64_t packedWeights(const Weights& w) {
    return packedField(-w[3], 0) + packedField(w[3] - w[2], 1) + packedField(w[2] - w[1], 2) +
           packedField(w[0] + w[1], 3);
}

// A channel's weights as runs keep them: each weight plus kWeightBias in a
// byte of `plain`, and the delta weights packed for packedDot. A weight stays
// within -17..16 (a step down needs -16 or more, a step up less than 16), so
// a byte's step never reaches its neighbour.
constexpr std::int32_t kWeightBias = 32;
constexpr std::uint32_t kCrossWeight = kPredictorInputs - 1;

struct RunWeights {
    std::uint64_t plain;
    std::uint64_t packed;
};

// The step of error sum i's weight, where the sum is the smallest: the change
// of both words when it is taken, the weight's byte in `plain`, and the lowest
// byte that takes it: a step down needs a weight of -16 or more, a step up one
// below 16, so with bytes from 15 to 48 the step is taken when the byte is at
// most kStepSpan above that lowest.
struct alignas(32) WeightStep {
    std::uint64_t plain = 0;
    std::uint64_t packed = 0;
    std::uint32_t shift = 0;
    std::uint32_t lowest = 0;
};
constexpr std::uint32_t kStepSpan = 32;

inline constexpr std::array<WeightStep, kErrorSums> kWeightSteps = [] {
    std::array<WeightStep, kErrorSums> steps{};
    for (std::uint32_t i = 1; i < kErrorSums; ++i) {
        const std::uint32_t k = (i - 1) / 2;
        const bool down = i % 2 == 1;
        Weights unit{};
        unit[k] = down ? -1 : 1;
        steps[i] = {static_cast<std::uint64_t>(std::int64_t{unit[k]}) << (8 * k),
                    packedWeights(unit), 8 * k,
                    static_cast<std::uint32_t>(kWeightBias + (down ? -16 : 16 - kStepSpan - 1))};
    }
    return steps;
}();

// Format note: after a block, the weight whose change by one step would have made the
// smallest error sum (`index`; ties keep the lower) takes that step: odd sums step a weight
// down, even ones up, and sum 0 changes nothing. Here without a branch or a store at a
// computed place: the index follows the samples, and a store there would hold up the reads
// of the weights that follow.
[[gnu::always_inline]] inline RunWeights stepped(const RunWeights& r, std::uint32_t index) {
    const WeightStep& step = kWeightSteps[index];
    const auto byte = static_cast<std::uint32_t>((r.plain >> step.shift) & 0xFF);
    const std::uint64_t taken = 0 - std::uint64_t{byte - step.lowest <= kStepSpan};
    return {r.plain + (step.plain & taken), r.packed + (step.packed & taken)};
}

// The weights of a run's channel after the block's last sample, with the deltas
// carried over to the next block; apart from the run, and by value, so that no address of the
// run's locals escapes to it and the run keeps them in registers.
[[gnu::always_inline]] inline RunWeights closedRun(const RunWeights& weights, SampleBlock& block,
                                                   std::uint32_t smallest) {
    carryDeltas(block);
    return stepped(weights, smallest);
}

// A block close of the audio runs: the weights after the block's last sample, as the
// processor's best kernel finds the smallest error sum (rar20predictor.cpp).
using CloseRunBlock = RunWeights (*)(RunWeights, SampleBlock&);
extern const CloseRunBlock closeRunBlock;
#if defined(__x86_64__)
// The close in sixteen lanes, for processors with AVX2 (rar20predictor_x86.cpp).
RunWeights closeRunBlockWide(RunWeights weights, SampleBlock& block);
#endif

} // namespace rarextract
