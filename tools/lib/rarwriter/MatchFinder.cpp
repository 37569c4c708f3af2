#include "tools/lib/rarwriter/MatchFinder.h"

#include <algorithm>
#include <stdexcept>

MatchFinder::MatchFinder() : head_(std::size_t{1} << kHashBits, kNone), chain_(kChainMask + 1) {}

void MatchFinder::reset() {
    bytes_.clear();
    base_ = start_ = inserted_ = end_;
}

std::uint32_t MatchFinder::append(std::span<const std::uint8_t> data) {
    // Positions are 32 bits wide; an archive this large is refused rather than wrapped.
    if (data.size() > 0xF0000000u - end_) {
        throw std::length_error("archive too large for the writer");
    }
    const std::uint32_t keepFrom = std::max(start_, end_ - std::min(end_, kMaxDistance + 1));
    if (keepFrom > base_) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + (keepFrom - base_));
        base_ = keepFrom;
    }
    const std::uint32_t first = end_;
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    end_ += static_cast<std::uint32_t>(data.size());
    return first;
}

std::uint32_t MatchFinder::hashAt(std::uint32_t pos) const {
    const std::uint8_t* p = at(pos);
    const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    return (key * 2654435761u) >> (32 - kHashBits);
}

void MatchFinder::insertUpTo(std::uint32_t pos) {
    const std::uint32_t last = std::min(pos, end_ - std::min(end_ - start_, kHashBytes - 1));
    for (; inserted_ < last; ++inserted_) {
        const std::uint32_t h = hashAt(inserted_);
        chain_[inserted_ & kChainMask] = head_[h];
        head_[h] = inserted_;
    }
}
