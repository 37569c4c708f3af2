/*
 * Turns symbol counts into Huffman code lengths and lengths into codes. huffmanLengths builds an
 * unrestricted tree with unlimitedDepths and, while it is deeper than maxLength, halves the counts
 * and tries again. canonicalCodes then needs nothing but the lengths, and codedBits prices them.
 */
#include "tools/lib/rarwriter/Huffman.h"

#include <algorithm>

namespace {

// Plain Huffman depths by the two-queue method over the used symbols sorted by count. Ties
// prefer leaves and then lower symbol values, so the result never depends on anything else.
std::vector<std::uint8_t> unlimitedDepths(std::span<const std::uint32_t> counts,
                                          const std::vector<std::uint32_t>& used) {
    // Nodes 0 to n-1 are the leaves in sorted order, n to 2n-2 the inner nodes as created, the
    // last being the root. There must be at least one used symbol.
    const std::size_t n = used.size();
    std::vector<std::uint64_t> weight(2 * n - 1);
    std::vector<std::size_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = counts[used[i]];
    }
    std::size_t nextLeaf = 0;
    std::size_t nextInner = n;
    auto takeSmallest = [&](std::size_t created) {
        // Inner nodes are created in rising weight, so the smallest free node is at the head of
        // one queue. Counts 1 1 2 4 give depths 3 3 2 1.
        if (nextLeaf < n && (nextInner >= created || weight[nextLeaf] <= weight[nextInner])) {
            return nextLeaf++;
        }
        return nextInner++;
    };
    for (std::size_t created = n; created < 2 * n - 1; ++created) {
        const std::size_t a = takeSmallest(created);
        const std::size_t b = takeSmallest(created);
        weight[created] = weight[a] + weight[b];
        parent[a] = parent[b] = created;
    }
    std::vector<std::uint8_t> depth(2 * n - 1, 0);
    // A parent has a higher index than its children, so going down from the root finds its depth
    // already set.
    for (std::size_t i = 2 * n - 1; i-- > 0;) {
        if (i != 2 * n - 2) {
            depth[i] = static_cast<std::uint8_t>(std::min(depth[parent[i]] + 1, 255));
        }
    }
    depth.resize(n);
    return depth;
}

} // namespace

std::vector<std::uint8_t> huffmanLengths(std::span<const std::uint32_t> counts, int maxLength) {
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    std::vector<std::uint32_t> scaled(counts.begin(), counts.end());
    std::vector<std::uint32_t> used;
    for (std::uint32_t s = 0; s < counts.size(); ++s) {
        if (counts[s] > 0) {
            used.push_back(s);
        }
    }
    if (used.size() == 1) {
        lengths[used[0]] = 1;
    }
    if (used.size() < 2) {
        return lengths;
    }
    // Too deep a tree only comes from very skewed counts: flatten them until it fits.
    for (;;) {
        std::stable_sort(used.begin(), used.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return scaled[a] < scaled[b]; });
        const std::vector<std::uint8_t> depth = unlimitedDepths(scaled, used);
        if (*std::max_element(depth.begin(), depth.end()) <= maxLength) {
            for (std::size_t i = 0; i < used.size(); ++i) {
                lengths[used[i]] = depth[i];
            }
            return lengths;
        }
        for (std::uint32_t s : used) {
            // Rounding up keeps a count of 1 at 1 while larger ones shrink towards it, which evens
            // out the tree. For this to end, maxLength bits must be enough to number all used
            // symbols.
            scaled[s] = (scaled[s] + 1) / 2;
        }
        // Back to symbol order, so that the stable sort again breaks ties by symbol value.
        std::sort(used.begin(), used.end());
    }
}

std::vector<std::uint16_t> canonicalCodes(std::span<const std::uint8_t> lengths) {
    std::uint32_t lengthCount[kMaxCodeLength + 1] = {};
    for (std::uint8_t length : lengths) {
        ++lengthCount[length];
    }
    // Unused symbols must not take up code space.
    lengthCount[0] = 0;
    std::uint32_t nextCode[kMaxCodeLength + 1] = {};
    std::uint32_t code = 0;
    for (std::uint32_t n = 1; n <= kMaxCodeLength; ++n) {
        // The first code of each length follows the last shorter one, with a zero bit added.
        // Lengths 2 1 3 3 start at 0, 2 and 6, giving the codes 10, 0, 110 and 111.
        code = (code + lengthCount[n - 1]) << 1;
        nextCode[n] = code;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            codes[s] = static_cast<std::uint16_t>(nextCode[lengths[s]]++);
        }
    }
    return codes;
}

std::uint64_t codedBits(std::span<const std::uint32_t> counts,
                        std::span<const std::uint8_t> lengths) {
    std::uint64_t bits = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        bits += std::uint64_t{counts[s]} * lengths[s];
    }
    return bits;
}
