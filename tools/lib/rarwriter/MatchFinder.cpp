/*
 * Keeps the recent bytes of the stream and links positions whose next three bytes hash alike,
 * newest first. append adds bytes, and insertUpTo must then enter positions before they can be
 * found as candidates.
 */
#include "tools/lib/rarwriter/MatchFinder.h"

#include <algorithm>
#include <stdexcept>

MatchFinder::MatchFinder() : head(std::size_t{1} << kHashBits, kNone), chain(kChainMask + 1) {}

void MatchFinder::reset() {
    bytes.clear();
    // Positions run on, so old entries in head can stay: they lie beyond reach() of the new
    // window.
    base = windowStart = inserted = endPos;
}

std::uint32_t MatchFinder::append(std::span<const std::uint8_t> data) {
    // Positions are 32 bits wide; an archive this large is refused rather than wrapped.
    if (data.size() > 0xF0000000u - endPos) {
        throw std::length_error("archive too large for the writer");
    }
    // Keeps at most the last 0x100000 bytes, and none from before the window.
    const std::uint32_t keepFrom =
        std::max(windowStart, endPos - std::min(endPos, kMaxDistance + 1));
    if (keepFrom > base) {
        bytes.erase(bytes.begin(), bytes.begin() + (keepFrom - base));
        base = keepFrom;
    }
    const std::uint32_t first = endPos;
    bytes.insert(bytes.end(), data.begin(), data.end());
    endPos += static_cast<std::uint32_t>(data.size());
    return first;
}

std::uint32_t MatchFinder::hashAt(std::uint32_t pos) const {
    const std::uint8_t* p = at(pos);
    const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    return (key * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::insertUpTo(std::uint32_t pos) {
    // A hash needs three bytes, so the last two positions wait for the next append: with 100
    // bytes, 97 is the last one entered.
    const std::uint32_t last =
        std::min(pos, endPos - std::min(endPos - windowStart, kHashBytes - 1));
    for (; inserted < last; ++inserted) {
        const std::uint32_t h = hashAt(inserted);
        chain[inserted & kChainMask] = head[h];
        head[h] = inserted;
    }
}
