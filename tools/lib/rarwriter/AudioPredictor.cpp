/*
 * Predicts each audio byte from its channel's earlier ones and adapts the weights to the error.
 * Each sample needs beginAudioSample, then endAudioSample with that prediction and the coded
 * delta.
 */
#include "tools/lib/rarwriter/AudioPredictor.h"

#include <cstdlib>

namespace {

constexpr std::uint32_t kAdaptInterval = 32;
constexpr std::int32_t kWeightMin = -16;
constexpr std::int32_t kWeightMax = 16;

std::int32_t asSigned8(std::int32_t x) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(x & 0xFF));
}

std::uint32_t absU(std::int32_t x) {
    return static_cast<std::uint32_t>(std::abs(x));
}

} // namespace

std::int32_t beginAudioSample(AudioChannelState& v, std::int32_t crossDelta) {
    ++v.sampleCount;
    auto& d = v.history;
    // Oldest first, since d[1] needs the old d[0] before it is replaced.
    d[3] = d[2];
    d[2] = d[1];
    d[1] = v.prevDelta - d[0];
    d[0] = v.prevDelta;
    const auto& w = v.weights;
    // Weights count in eighths: prevByte 100 with w[0] 4, d[0] 10 and the rest zero gives 840,
    // shifted to 105.
    const std::int32_t p =
        8 * v.prevByte + w[0] * d[0] + w[1] * d[1] + w[2] * d[2] + w[3] * d[3] + w[4] * crossDelta;
    return (p >> 3) & 0xFF;
}

std::uint8_t endAudioSample(AudioChannelState& v, std::int32_t& crossDelta, std::int32_t predicted,
                            std::int32_t delta) {
    const std::int32_t c = predicted - delta;
    const std::int32_t e = asSigned8(delta) * 8;
    const auto& d = v.history;
    const std::int32_t terms[5] = {d[0], d[1], d[2], d[3], crossDelta};
    v.errorSums[0] += absU(e);
    // Sums how large the error would have been with each weight one lower (odd slots) or one
    // higher (even slots); slot 0 is no change.
    for (int t = 0; t < 5; ++t) {
        v.errorSums[1 + 2 * t] += absU(e - terms[t]);
        v.errorSums[2 + 2 * t] += absU(e + terms[t]);
    }
    v.prevDelta = crossDelta = asSigned8(c - v.prevByte);
    v.prevByte = c;
    if (v.sampleCount % kAdaptInterval == 0) {
        std::size_t best = 0;
        for (std::size_t k = 1; k < v.errorSums.size(); ++k) {
            if (v.errorSums[k] < v.errorSums[best]) {
                best = k;
            }
        }
        v.errorSums.fill(0);
        if (best != 0) {
            // Slots 1 and 2 map to weight 0, 9 and 10 to weight 4.
            std::int32_t& weight = v.weights[(best + 1) / 2 - 1];
            if (best % 2 == 1 && weight >= kWeightMin) {
                --weight;
            } else if (best % 2 == 0 && weight < kWeightMax) {
                ++weight;
            }
        }
    }
    return static_cast<std::uint8_t>(c & 0xFF);
}
