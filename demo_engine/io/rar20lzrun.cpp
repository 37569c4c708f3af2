// The RAR 2.0 decoder's LZ runs: literals and matches straight into the window, with the
// match state in locals, and the kernels that copy a match in steps where its ends allow.
#include "demo_engine/io/rar20bits.h"

#include <cstddef>
#include <cstring>

namespace rarextract {
namespace {

// A match within the window where neither end wraps: in steps of 8 or 16
// bytes where the source lies at least that far behind the target, the last
// step ending where the match ends, so no byte past it is touched; otherwise
// byte by byte, which repeats the pattern of a distance shorter than the length.
template <std::uint32_t kStep>
bool copyInSteps(std::uint8_t* target, const std::uint8_t* source, std::uint32_t length) {
    if (length < kStep || source > target || target - source < static_cast<std::ptrdiff_t>(kStep))
        return false;
    std::uint8_t chunk[kStep];
    for (std::uint32_t i = 0; i + kStep < length; i += kStep) {
        std::memcpy(chunk, source + i, kStep);
        std::memcpy(target + i, chunk, kStep);
    }
    std::memcpy(chunk, source + length - kStep, kStep);
    std::memcpy(target + length - kStep, chunk, kStep);
    return true;
}

// A match of kSize to 2 kSize bytes whose source and target do not overlap: one
// chunk from each end, the two chunks overlapping each other where it is shorter.
template <std::uint32_t kSize>
[[gnu::always_inline]] inline void copyEnds(std::uint8_t* target, const std::uint8_t* source,
                                            std::uint32_t length) {
    std::uint8_t head[kSize];
    std::uint8_t tail[kSize];
    std::memcpy(head, source, kSize);
    std::memcpy(tail, source + length - kSize, kSize);
    std::memcpy(target, head, kSize);
    std::memcpy(target + length - kSize, tail, kSize);
}

// Short matches, the most common, without a loop where the source lies clear of the target.
[[gnu::always_inline]] inline bool copyShort(std::uint8_t* target, const std::uint8_t* source,
                                             std::uint32_t length) {
    if (length < 2 || length > 32 || (source < target + length && target < source + length))
        return false;
    if (length < 4)
        copyEnds<2>(target, source, length);
    else if (length < 8)
        copyEnds<4>(target, source, length);
    else if (length < 16)
        copyEnds<8>(target, source, length);
    else
        copyEnds<16>(target, source, length);
    return true;
}

// A match that repeats a pattern of fewer than 8 bytes: once its first 8 bytes are
// there, the rest repeats them from a whole number of patterns back, 8 to 14 bytes.
[[gnu::always_inline]] inline bool copyPattern(std::uint8_t* target, const std::uint8_t* source,
                                               std::uint32_t length) {
    constexpr std::array<std::uint32_t, 8> kPatternsBack = {0, 8, 8, 9, 8, 10, 12, 14};
    if (source > target || target - source >= 8 || length < 16)
        return false;
    for (std::uint32_t i = 0; i < 8; ++i)
        target[i] = source[i];
    const std::uint32_t back = kPatternsBack[static_cast<std::uint32_t>(target - source)];
    return copyInSteps<8>(target + 8, target + 8 - back, length - 8);
}

[[gnu::always_inline]] inline void copyFlat(std::uint8_t* target, const std::uint8_t* source,
                                            std::uint32_t length) {
    if (copyShort(target, source, length) || copyInSteps<16>(target, source, length) ||
        copyInSteps<8>(target, source, length) || copyPattern(target, source, length))
        return;
    if (source > target) {
        std::memmove(target, source, length); // ahead (a distance past the window)
        return;
    }
    for (std::uint32_t i = 0; i < length; ++i)
        target[i] = source[i];
}

// A match with an end past the window's end, byte by byte through the mask;
// returns the write position after it.
[[gnu::noinline]] std::uint32_t copyAcrossWrap(std::uint32_t to, std::uint32_t length,
                                               std::uint32_t distance) {
    std::uint32_t at = to;
    for (std::uint32_t i = 0; i < length; ++i) {
        unpack.window[at] = unpack.window[(at - distance) & kWindowMask];
        at = (at + 1) & kWindowMask;
    }
    return at;
}

// The LZ symbols of a run, with the match state in locals; literals and
// matches go straight into the window under the same bounds as an audio run.
class LzRun {
public:
    LzRun()
        : bits(unpack.bits), start(unpack.writePos), recentDist(unpack.recentDist),
          recentIndex(unpack.recentIndex), prevLength(unpack.prevLength),
          prevDist(unpack.prevDist) {}

    // Decodes until a bound is reached; returns true when a table read follows.
    // The main loop has checked its bounds for the first step.
    bool run(std::uint32_t limit, std::uint32_t inputEnd) {
        for (std::uint32_t steps = 1; steps > 0; steps = stepsWithin(limit, inputEnd))
            if (batch(steps))
                return true;
        return false;
    }

    void store() const {
        unpack.bits = bits.cursor();
        unpack.writePos = wrapped ? endAfterWrap : start + written;
        unpack.remaining -= written;
        unpack.recentDist = recentDist;
        unpack.recentIndex = recentIndex;
        unpack.prevLength = prevLength;
        unpack.prevDist = prevDist;
    }

private:
    // Steps that stay within both bounds whatever their symbols: each writes at
    // most kMaxMatchLength bytes and takes at most 51 bits, and one may start up
    // to the write limit and before inputEnd. A match that wraps around the
    // window ends the run.
    std::uint32_t stepsWithin(std::uint32_t limit, std::uint32_t inputEnd) const {
        const std::uint32_t available = bits.bitsBefore(inputEnd);
        if (written > limit || available == 0 || wrapped)
            return 0;
        return std::min((limit - written) / kMaxMatchLength + 1,
                        (available - 1) / (kMaxCodeLength + kMaxFieldBits) + 1);
    }

    // Decodes `steps` symbols unless a table read (then true) or a wrap comes first.
    // Every match reaches one copy, so that nothing takes the run's address and its
    // state stays in registers.
    bool batch(std::uint32_t steps) {
        std::uint8_t* const window = unpack.window;
        for (; steps > 0; --steps) {
            // Without a branch: a refill gives at least 56 bits, which cover the
            // symbol's code and the longest fields after it.
            bits.refill();
            const std::uint32_t symbol = bits.symbol(unpack.mainCodes);
            if (symbol < 256) {
                window[start + written++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            Match match{};
            if (symbol >= kMatchSymbol)
                match = longMatch(symbol);
            else if (symbol == kNewTablesSymbol)
                return true;
            else if (symbol == kRepeatSymbol)
                match = {prevLength, prevDist}; // its distance is recorded again as the newest
            else if (symbol < kShortSymbol)
                match = recentMatch(symbol);
            else
                match = shortMatch(symbol);
            recordMatch(match);
            if (wrapped)
                return false;
        }
        return false;
    }

    struct Match {
        std::uint32_t length;
        std::uint32_t distance;
    };

    std::uint32_t lengthField(std::uint32_t index, std::uint32_t base) {
        return kLengthBase[index] + base + bits.read(kLengthExtra[index]);
    }

    Match longMatch(std::uint32_t symbol) {
        const std::uint32_t length = lengthField(symbol - kMatchSymbol, 3);
        const std::uint32_t distIndex = bits.symbol(unpack.distCodes);
        const std::uint32_t distance = kDistBase[distIndex] + 1 + bits.read(kDistExtra[distIndex]);
        return {length + newMatchBonus(distance), distance};
    }

    Match recentMatch(std::uint32_t symbol) {
        const std::uint32_t age = symbol - kRecentSymbol; // 0: the newest distance
        const std::uint32_t distance = recentDist[(recentIndex - 1 - age) % 4];
        const std::uint32_t lengthIndex = bits.symbol(unpack.lengthCodes);
        const std::uint32_t length = lengthField(lengthIndex, 2);
        return {length + recentMatchBonus(distance), distance};
    }

    Match shortMatch(std::uint32_t symbol) {
        const std::uint32_t index = symbol - kShortSymbol;
        return {2, kShortBase[index] + 1 + bits.read(kShortExtra[index])};
    }

    [[gnu::always_inline]] void recordMatch(Match match) {
        prevLength = match.length;
        prevDist = match.distance;
        recentDist[recentIndex++ % 4] = match.distance;
        const std::uint32_t to = start + written;
        const std::uint32_t from = (to - match.distance) & kWindowMask;
        written += match.length;
        if (from + match.length <= kWindowSize && to + match.length <= kWindowSize) {
            copyFlat(unpack.window + to, unpack.window + from, match.length);
            // Ending at the window's end wraps the write position, as a match does.
            if (to + match.length == kWindowSize) {
                wrapped = true;
                endAfterWrap = 0;
            }
            return;
        }
        wrapped = true;
        endAfterWrap = copyAcrossWrap(to, match.length, match.distance);
    }

    RunBits bits;
    std::uint32_t start;
    std::uint32_t written = 0;
    bool wrapped = false;
    std::uint32_t endAfterWrap = 0;
    std::array<std::uint32_t, 4> recentDist;
    std::uint32_t recentIndex;
    std::uint32_t prevLength;
    std::uint32_t prevDist;
};

} // namespace

[[gnu::noinline]] void decodeLzRun() {
    LzRun run;
    const bool newTables = run.run(runLimit(), runInputEnd());
    run.store();
    if (newTables)
        rar_read_code_tables();
}

} // namespace rarextract
