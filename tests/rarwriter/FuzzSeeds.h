// The seed archives of the extractor's fuzz target: every kind of entry our writer makes,
// small enough for quick mutation, with entries named "a", "b" and "c".
#pragma once

#include "tests/rarwriter/SampleData.h"

#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kFuzzPassword = "pw";

// (file name, archive bytes)
std::vector<std::pair<std::string, Bytes>> fuzzSeedArchives();
