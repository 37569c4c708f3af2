// The adaptive linear predictor of RAR 2.0 audio blocks, run exactly as the decoder runs it:
// the encoder codes each byte as the difference from the prediction the decoder will make.
#pragma once

#include <array>
#include <cstdint>

struct AudioChannelState {
    std::array<std::int32_t, 5> weights{};
    std::array<std::int32_t, 4> history{}; // earlier deltas, newest first
    std::int32_t prevDelta = 0;
    std::array<std::uint32_t, 11> errorSums{};
    std::uint32_t sampleCount = 0;
    std::int32_t prevByte = 0; // full value, before it was cut to a byte
};

// Starts a sample: shifts the history and returns the predicted byte (0 to 255).
std::int32_t beginAudioSample(AudioChannelState& v, std::int32_t crossDelta);

// Finishes the sample with the coded delta (0 to 255) and adapts the weights; crossDelta is
// shared by all channels. Returns the byte the decoder writes.
std::uint8_t endAudioSample(AudioChannelState& v, std::int32_t& crossDelta, std::int32_t predicted,
                            std::int32_t delta);
