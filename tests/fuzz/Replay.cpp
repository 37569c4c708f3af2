// Replays the kept inputs of one fuzz target through the target's own entry
// point, in the normal test build: the inputs that once broke a parser
// (faults/, named after what they broke) and the most interesting inputs the
// fuzzer found (corpus/). A target aborts on a wrong result, and the
// sanitizers of the build catch the rest; the input is named first.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" [[gnu::weak]] int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzReplay, EveryKeptInputRunsClean) {
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(nullptr, nullptr);
    std::vector<fs::path> inputs;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(BROLVANE_FUZZ_INPUTS))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    ASSERT_FALSE(inputs.empty()) << "no inputs in " << BROLVANE_FUZZ_INPUTS;
    for (const fs::path& input : inputs) {
        std::fprintf(stderr, "replaying %s\n", input.c_str());
        const std::vector<std::uint8_t> bytes = readBytes(input);
        // An empty vector may have no data pointer; the targets take any pointer.
        static const std::uint8_t kNothing = 0;
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size()), 0)
            << input;
    }
}

} // namespace
