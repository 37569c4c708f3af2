// Extractions through both RAR 2.0 decoders of the extractor: the reference,
// written straight from the format, then the fast one's runs, which must give
// the same outcome.
#pragma once

#include "demo_engine/io/rar20decodeloop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

using ExtractedBytes = std::optional<std::vector<std::uint8_t>>;

// Calls `extract` once with each decoder, the runs last, so what the caller
// keeps of the calls is the runs' result; a difference fails the test.
inline void expectDecodeLoopsAgree(const std::function<ExtractedBytes()>& extract) {
    using rarextract::DecodeLoop;
    rarextract::setDecodeLoop(DecodeLoop::Reference);
    const ExtractedBytes reference = extract();
    rarextract::setDecodeLoop(DecodeLoop::Runs);
    const ExtractedBytes runs = extract();
    ASSERT_EQ(reference.has_value(), runs.has_value()) << "only one decoder extracts the entry";
    if (!reference)
        return;
    EXPECT_EQ(reference->size(), runs->size()) << "the decoders give different sizes";
    const auto [inReference, inRuns] =
        std::mismatch(reference->begin(), reference->end(), runs->begin(), runs->end());
    EXPECT_TRUE(inReference == reference->end() && inRuns == runs->end())
        << "the decoders differ first at byte " << (inReference - reference->begin());
}
