// The inputs that once broke a reader, kept beside its fuzz target's corpus
// (tests/fuzz/TARGET/faults/, each named after what it broke): one test of
// its own per file, with the outcome that file must have.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace faultfiles {

inline std::filesystem::path folder(const std::string& target) {
    return std::filesystem::path(BROLVANE_SOURCE_DIR) / "tests/fuzz" / target / "faults";
}

inline std::vector<std::uint8_t> read(const std::string& target, const std::string& name) {
    std::ifstream in(folder(target) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file names of the target's faults, sorted: a test compares them with
// the names its cases cover, so that a new file without a case fails.
inline std::vector<std::string> names(const std::string& target) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder(target), error))
        if (entry.is_regular_file())
            found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace faultfiles
