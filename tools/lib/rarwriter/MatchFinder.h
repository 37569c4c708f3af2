// Hash chains over the bytes the decoder's 1 MiB window holds. Positions count on over the
// whole archive; a fresh window (an entry that starts anew) only moves the oldest reachable one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

class MatchFinder {
public:
    static constexpr std::uint32_t kMaxDistance = 0xFFFFF;

    MatchFinder();

    // The next bytes start a fresh window: nothing before them can be matched.
    void reset();

    // Appends the bytes the decoder writes next and returns the position of the first.
    std::uint32_t append(std::span<const std::uint8_t> data);

    std::uint32_t end() const { return endPos; }
    std::uint8_t byteAt(std::uint32_t pos) const { return *at(pos); }

    // Farthest distance a match at pos may reach back.
    std::uint32_t reach(std::uint32_t pos) const {
        const std::uint32_t back = pos - windowStart;
        return back < kMaxDistance ? back : kMaxDistance;
    }

    // Puts every position before pos into the chains.
    void insertUpTo(std::uint32_t pos);

    // Length of the match at pos with distance, at most limit (which must fit before end()).
    std::uint32_t matchLength(std::uint32_t pos, std::uint32_t distance,
                              std::uint32_t limit) const {
        const std::uint8_t* a = at(pos);
        const std::uint8_t* b = a - distance;
        std::uint32_t n = 0;
        while (n + 8 <= limit) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y) {
                break;
            }
            n += 8;
        }
        while (n < limit && a[n] == b[n]) {
            ++n;
        }
        return n;
    }

    // Whether the match at pos with distance reaches length at least (length < end() - pos).
    bool reaches(std::uint32_t pos, std::uint32_t distance, std::uint32_t length) const {
        const std::uint8_t* a = at(pos);
        const std::uint8_t* b = a - distance;
        return a[length] == b[length] && a[0] == b[0];
    }

    // Calls visit(distance) for earlier positions with the same hash, newest first, until it
    // returns false or depth candidates were seen. Positions before pos must be inserted.
    template <class Visit>
    void forEachCandidate(std::uint32_t pos, int depth, Visit&& visit) const {
        if (endPos - pos < kHashBytes) {
            return;
        }
        const std::uint32_t limit = reach(pos);
        std::uint32_t candidate = head[hashAt(pos)];
        for (int seen = 0; seen < depth && candidate < pos && pos - candidate <= limit; ++seen) {
            if (!visit(pos - candidate)) {
                return;
            }
            const std::uint32_t older = chain[candidate & kChainMask];
            if (older >= candidate) {
                return;
            }
            candidate = older;
        }
    }

private:
    static constexpr std::uint32_t kHashBytes = 3;
    static constexpr int kHashBits = 18; // few distinct trigrams share a chain
    static constexpr std::uint32_t kChainMask = 0xFFFFF;
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;

    const std::uint8_t* at(std::uint32_t pos) const { return bytes.data() + (pos - base); }
    std::uint32_t hashAt(std::uint32_t pos) const;

    std::vector<std::uint8_t> bytes; // positions base to endPos
    std::uint32_t base = 0;
    std::uint32_t windowStart = 0; // oldest position of the current window
    std::uint32_t endPos = 0;
    std::uint32_t inserted = 0;
    std::vector<std::uint32_t> head;
    std::vector<std::uint32_t> chain;
};
