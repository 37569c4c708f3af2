// The RAR 2.0 decoder's audio runs: samples of up to four interleaved channels decoded with
// the predictor's state in locals, a whole block of rounds at a time where the channels' blocks
// start together.
#include "demo_engine/io/rar20bits.h"
#include "demo_engine/io/rar20predictor.h"

#include <utility>

namespace rarextract {
namespace {

std::int64_t packedDot(std::uint64_t a, std::uint64_t b) {
    constexpr std::uint64_t kBelowTop = std::uint64_t{1} << 47;
    return static_cast<std::int64_t>(a * b + kBelowTop) >> 48;
}

// A channel's last delta and those one, two and three samples back, in the
// fields that meet their delta weights in packedDot.
std::uint64_t packedHistory(std::int32_t last, const std::int16_t* back) {
    return packedField(last, 0) + packedField(back[-1], 1) + packedField(back[-2], 2) +
           packedField(back[-3], 3);
}

RunWeights runWeights(const Weights& w) {
    std::uint64_t plain = 0;
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k)
        plain |= static_cast<std::uint64_t>(w[k] + kWeightBias) << (8 * k);
    return {plain, packedWeights(w)};
}

std::int32_t weightOf(const RunWeights& r, std::uint32_t k) {
    return static_cast<std::int32_t>((r.plain >> (8 * k)) & 0xFF) - kWeightBias;
}

Weights weightsOf(const RunWeights& r) {
    Weights w;
    for (std::uint32_t k = 0; k < kPredictorInputs; ++k)
        w[k] = weightOf(r, k);
    return w;
}

// A channel's predictor as an audio run keeps it, in registers as far as they go.
struct ChannelRun {
    RunWeights weights;
    std::int32_t lastDelta = 0;
    std::uint32_t prevByte = 0; // modulo 256
    std::uint32_t sampleCount = 0;
};

// Calls f(std::integral_constant<std::uint32_t, c>) for every channel c in turn.
template <std::uint32_t kChannels, typename F>
[[gnu::always_inline]] inline void forChannels(F&& f) {
    [&]<std::uint32_t... c>(std::integer_sequence<std::uint32_t, c...>) {
        (f(std::integral_constant<std::uint32_t, c>{}), ...);
    }
    (std::make_integer_sequence<std::uint32_t, kChannels>{});
}

// Calls f(std::integral_constant<std::uint32_t, i>) for i from 0 while it returns true; true when
// it did for every i below N.
template <std::uint32_t N, typename F> [[gnu::always_inline]] inline bool allOf(F&& f) {
    return [&]<std::uint32_t... i>(std::integer_sequence<std::uint32_t, i...>) {
        return (f(std::integral_constant<std::uint32_t, i>{}) && ...);
    }
    (std::make_integer_sequence<std::uint32_t, N>{});
}

// Audio symbols one after another, for as long as the main loop would only
// have passed them on: its checks (refill, end of data, flush, window end,
// entry end) become a count of steps that no code can take past them, taken
// in batches. The bit buffer, the cross delta and the channels' predictors
// live in locals meanwhile, which the byte writes into the window cannot
// touch; with the channel count fixed, each channel has places of its own.
//
// Format note: the prediction of a sample modulo 256 is the channel's last
// byte plus (the weighted deltas >> 3), since 8 times the last byte shifts out
// exactly; so the new delta is that sum less the coded one, as a signed byte,
// and the new byte the last one plus it.
template <std::uint32_t kChannels> class AudioRun {
public:
    AudioRun()
        : out(unpack.window + unpack.writePos), bits(unpack.bits), channel(unpack.channel),
          cross(unpack.crossDelta) {
        forChannels<kChannels>([&](auto c) {
            const Predictor& p = unpack.channels[c].predictor;
            channels[c] = {runWeights(p.weights), p.prevDelta,
                           static_cast<std::uint32_t>(p.prevByte), p.sampleCount};
        });
    }

    // Decodes until a bound is reached; returns true when a table read follows.
    // The main loop has checked its bounds for the first step.
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        std::uint8_t* const start = out;
        std::uint32_t steps = 1;
        while (steps > 0) {
            const std::uint32_t toBlockStart = samplesToBlockStart();
            if (toBlockStart == 0 && steps >= kBlockSamples) {
                if (blocks(steps / kBlockSamples))
                    return true;
            } else if (batch(out + std::min(steps, toBlockStart == 0 ? steps : toBlockStart))) {
                return true;
            }
            // Steps that stay within both bounds whatever their codes: each
            // writes one byte and takes at most kMaxCodeLength bits, and one
            // may start up to the write limit and before inputEnd.
            const auto written = static_cast<std::uint32_t>(out - start);
            const std::uint32_t available = bits.bitsBefore(inputEnd);
            steps = written > limit || available == 0
                        ? 0
                        : std::min(limit - written + 1, (available - 1) / kMaxCodeLength + 1);
        }
        return false;
    }

    void store(std::uint32_t written) const {
        forChannels<kChannels>([&](auto c) {
            Predictor& p = unpack.channels[c].predictor;
            const ChannelRun& ch = channels[c];
            p = {weightsOf(ch.weights), ch.lastDelta, ch.sampleCount,
                 static_cast<std::int32_t>(ch.prevByte & 0xFF)};
        });
        unpack.bits = bits.cursor();
        unpack.writePos += written;
        unpack.remaining -= written;
        unpack.channel = channel;
        unpack.crossDelta = static_cast<std::int32_t>(cross);
    }

    std::uint8_t* end() const { return out; }

private:
    // Samples until the first channel is next at the first slot of every
    // channel's block; none when the channels' sample counts do not follow one
    // round (after a change of the channel count), 0 when there.
    std::uint32_t samplesToBlockStart() const {
        const std::uint32_t base = channels[kChannels - 1].sampleCount;
        bool inStep = true;
        forChannels<kChannels>([&](auto c) {
            inStep = inStep && channels[c].sampleCount == base + (c < channel ? 1 : 0);
        });
        if (!inStep)
            return kNever;
        const std::uint32_t position = base % kAdaptInterval * kChannels + channel;
        return position == 0 ? 0 : kBlockSamples - position;
    }

    // A channel through whole blocks: its last four deltas (newest in the low
    // field) and their weights packed for packedDot.
    struct BlockChannel {
        std::uint64_t history;
        std::uint64_t weights;
        std::int64_t crossWeight;
        std::uint32_t prevByte;
    };

    // `count` whole blocks of every channel from their first slots: one slot
    // counter serves all channels, and a sample checks nothing but its code.
    // The bits refill once per group, after the look-up of its last code and
    // before that code is taken, so that no look-up waits on a refill.
    // Returns true when a table read follows.
    bool blocks(std::uint32_t count) {
        std::array<BlockChannel, kChannels> state;
        forChannels<kChannels>([&](auto c) {
            const std::int16_t* carry = unpack.channels[c].block.lastDeltas.data() + kDeltaCarry;
            const ChannelRun& ch = channels[c];
            state[c] = {packedHistory(ch.lastDelta, carry), ch.weights.packed,
                        weightOf(ch.weights, kCrossWeight), ch.prevByte};
        });
        std::uint8_t* const start = out;
        bits.refill();
        for (std::uint32_t done = 0; done < count; ++done) {
            for (std::uint32_t slot = 0; slot < kAdaptInterval; slot += kGroupRounds) {
                const bool go = allOf<kGroupCodes>([&](auto i) {
                    constexpr std::uint32_t c = i % kChannels;
                    constexpr std::uint32_t round = i / kChannels;
                    constexpr bool last = i + 1 == kGroupCodes;
                    return blockSample<c, last>(state[c], slot + round, out + round * kChannels);
                });
                if (!go) [[unlikely]] {
                    leaveBlocks(state, start);
                    return true;
                }
                out += kGroupCodes;
            }
            forChannels<kChannels>([&](auto c) {
                channels[c].weights = closeRunBlock(channels[c].weights, unpack.channels[c].block);
                state[c].weights = channels[c].weights.packed;
                state[c].crossWeight = weightOf(channels[c].weights, kCrossWeight);
            });
        }
        leaveBlocks(state, start);
        return false;
    }

    // Back to the channels' own state: the blocks started at `start` and `out`
    // is at the start of a round, in which, when a table read stopped the
    // blocks, the channels before `channel` have their samples; if that was
    // the last round of a block, their blocks close now.
    void leaveBlocks(const std::array<BlockChannel, kChannels>& state, const std::uint8_t* start) {
        const auto rounds = static_cast<std::uint32_t>(out - start) / kChannels;
        forChannels<kChannels>([&](auto c) {
            ChannelRun& ch = channels[c];
            ch.lastDelta = static_cast<std::int16_t>(state[c].history & 0xFFFF);
            ch.prevByte = state[c].prevByte;
            const bool inRound = newTables && c < channel;
            ch.sampleCount += rounds + (inRound ? 1 : 0);
            if (inRound && rounds % kAdaptInterval == kAdaptInterval - 1)
                ch.weights = closeRunBlock(ch.weights, unpack.channels[c].block);
        });
        if (newTables)
            out += channel;
    }

    // One sample of channel c at `slot` of its block, its byte at target[c];
    // false when a table read comes instead, with `channel` at c and `out` at
    // target. With refillFirst (the group's last sample), the bits refill
    // before its code is taken. A refill leaves 64 bits of input in the buffer,
    // at least 56 of them counted, and after it come at most four takes of
    // short codes, and four look-ups, each of 12 bits, before the next: they
    // find the bits there. A longer code (up to 15 bits) refills first; at
    // most three short codes and a look-up follow it before the next refill.
    template <std::uint32_t c, bool refillFirst>
    [[gnu::always_inline]] bool blockSample(BlockChannel& ch, std::uint32_t slot,
                                            std::uint8_t* target) {
        const auto& table = unpack.audioCodes[c];
        using Entries = LowLengthEntries;
        const std::uint32_t quick = bits.quickEntry(table);
        std::uint32_t delta = Entries::symbolOf(quick);
        if (quick & Entries::kByteFlag) [[likely]] {
            if constexpr (refillFirst)
                bits.refill();
            bits.take(Entries::lengthOf(quick));
        } else {
            bits.refill();
            delta = bits.symbol(table);
            if (delta == kAudioNewTablesSymbol) {
                newTables = true;
                channel = c;
                out = target;
                return false;
            }
        }
        SampleBlock& block = unpack.channels[c].block;
        const std::int64_t weighted = packedDot(ch.history, ch.weights);
        recordSample(block, slot, delta, static_cast<std::int16_t>(ch.history & 0xFFFF),
                     static_cast<std::int32_t>(cross));
        const std::int64_t change = nextChange(weighted, ch.crossWeight, delta);
        ch.history = (ch.history << 16) + static_cast<std::uint64_t>(cross);
        ch.prevByte += static_cast<std::uint32_t>(change);
        target[c] = static_cast<std::uint8_t>(ch.prevByte);
        return true;
    }

    // The change of a channel's byte from its weighted last deltas and its
    // coded delta; the cross delta becomes the change as a signed byte.
    [[gnu::always_inline]] std::int64_t nextChange(std::int64_t weighted, std::int64_t crossWeight,
                                                   std::uint32_t delta) {
        const std::int64_t change = ((weighted + crossWeight * cross) >> 3) - delta;
        cross = static_cast<std::int8_t>(change & 0xFF);
        return change;
    }

    // Rounds of a block between refills: at most four short codes each.
    static constexpr std::uint32_t kGroupRounds = kChannels >= 3 ? 1 : 4 / kChannels;
    static constexpr std::uint32_t kGroupCodes = kGroupRounds * kChannels;
    static_assert(kGroupCodes * kQuickBits <= 64 - kQuickBits &&
                  kMaxCodeLength + (kGroupCodes - 1) * kQuickBits <= 64 - kQuickBits &&
                  kAdaptInterval % kGroupRounds == 0);
    static constexpr std::uint32_t kNever = ~std::uint32_t{0};
    static constexpr std::uint32_t kBlockSamples = kChannels * kAdaptInterval;

    // Rounds over the channels until the batch ends or a table read follows
    // (then true); the first round from channel on.
    bool batch(const std::uint8_t* batchEnd) {
        const bool stop =
            !allOf<kChannels>([&](auto c) { return c < channel || !step<c>(batchEnd); });
        while (!stop) {
            if (!allOf<kChannels>([&](auto c) { return !step<c>(batchEnd); }))
                break;
        }
        return newTables;
    }

    // One sample of channel c; true when the batch ends after it, with
    // `channel` then at the channel that comes next. A refill every third channel covers the codes
    // up to the next: the buffer holds at least 3 * kMaxCodeLength bits after one, and at the start
    // of a run.
    template <std::uint32_t c> [[gnu::always_inline]] bool step(const std::uint8_t* batchEnd) {
        static_assert(3 * kMaxCodeLength <= 49);
        if constexpr (c % 3 == 0)
            bits.refill();
        const std::uint32_t delta = bits.symbol(unpack.audioCodes[c]);
        if (delta == kAudioNewTablesSymbol) [[unlikely]] {
            newTables = true;
            channel = c;
            return true;
        }
        ChannelRun& ch = channels[c];
        SampleBlock& block = unpack.channels[c].block;
        const std::uint32_t slot = ch.sampleCount++ % kAdaptInterval;
        const std::int64_t weighted =
            packedDot(packedHistory(ch.lastDelta, block.lastDeltas.data() + kDeltaCarry + slot),
                      ch.weights.packed);
        recordSample(block, slot, delta, ch.lastDelta, static_cast<std::int32_t>(cross));
        const std::int64_t change = nextChange(weighted, weightOf(ch.weights, kCrossWeight), delta);
        ch.lastDelta = static_cast<std::int32_t>(cross);
        ch.prevByte += static_cast<std::uint32_t>(change);
        *out++ = static_cast<std::uint8_t>(ch.prevByte);
        if (slot == kAdaptInterval - 1) [[unlikely]]
            ch.weights = closeRunBlock(ch.weights, block);
        if (out == batchEnd) {
            channel = c + 1 == kChannels ? 0 : c + 1;
            return true;
        }
        return false;
    }

    std::array<ChannelRun, kChannels> channels;
    std::uint8_t* out;
    RunBits bits;
    std::uint32_t channel;
    std::int64_t cross;
    bool newTables = false;
};

template <std::uint32_t kChannels>
bool decodeAudioRunOf(std::uint32_t limit, std::uint32_t inputEnd) {
    std::uint8_t* const start = unpack.window + unpack.writePos;
    AudioRun<kChannels> run;
    const bool newTables = run.run(limit, inputEnd);
    run.store(static_cast<std::uint32_t>(run.end() - start));
    return newTables;
}

} // namespace

[[gnu::noinline]] void decodeAudioRun() {
    const std::uint32_t limit = runLimit();
    const std::uint32_t inputEnd = runInputEnd();
    bool newTables = false;
    switch (unpack.channelCount) {
    case 1:
        newTables = decodeAudioRunOf<1>(limit, inputEnd);
        break;
    case 2:
        newTables = decodeAudioRunOf<2>(limit, inputEnd);
        break;
    case 3:
        newTables = decodeAudioRunOf<3>(limit, inputEnd);
        break;
    default:
        newTables = decodeAudioRunOf<4>(limit, inputEnd);
        break;
    }
    if (newTables)
        rar_read_code_tables();
}

} // namespace rarextract
