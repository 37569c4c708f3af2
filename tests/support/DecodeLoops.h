// Extractions through both loops of the RAR 2.0 decoder: the reference loop of
// one symbol per step, then the runs, which must give the same outcome.
#pragma once

#include "demo_engine/io/rar20decodeloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using ExtractedBytes = std::optional<std::vector<std::uint8_t>>;

// Calls `extract` once with each loop, the runs last, so what the caller keeps
// of the calls is the runs' result; a difference fails the test.
inline void expectDecodeLoopsAgree(const std::function<ExtractedBytes()>& extract) {
    using rarextract::DecodeLoop;
    rarextract::setDecodeLoop(DecodeLoop::Plain);
    const ExtractedBytes plain = extract();
    rarextract::setDecodeLoop(DecodeLoop::Runs);
    const ExtractedBytes runs = extract();
    ASSERT_EQ(plain.has_value(), runs.has_value()) << "only one decode loop extracts the entry";
    if (!plain)
        return;
    EXPECT_EQ(plain->size(), runs->size()) << "the decode loops give different sizes";
    const auto [inPlain, inRuns] =
        std::mismatch(plain->begin(), plain->end(), runs->begin(), runs->end());
    EXPECT_TRUE(inPlain == plain->end() && inRuns == runs->end())
        << "the decode loops differ first at byte " << (inPlain - plain->begin());
}
