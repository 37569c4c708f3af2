// The decoder under an address-space limit (POSIX): output that cannot be
// allocated fails with the decoder's own message.
#include "TgaFixture.h"

#include "gfx/TgaDecoder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Bytes of address space this process has mapped now.
std::size_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
        if (key == "VmSize:") {
            std::size_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
    return 0;
}

// Run in a child: limits the address space to 16 MB more than is mapped.
bool failsForLackOfMemory(const Bytes& file) {
    const rlimit limit{mappedBytes() + (std::size_t{16} << 20), RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
    TgaDecoder decoder;
    int width = 0, height = 0, bits = 0;
    Bytes pixels;
    const bool ok = decoder.decode(file.data(), file.size(), width, height, bits, pixels);
    return !ok && std::string(decoder.errorMessage()) == "Unable to allocate memory";
}

TEST(TgaDecode, OutputThatCannotBeAllocatedFails) {
    if (kUnderAddressSanitizer)
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    // The largest image, 4096 x 4096 pixels of 4 bytes (64 MB), in run
    // packets of 128: a 640 KB file whose output cannot be made within the limit.
    constexpr std::uint16_t kWidth = 4096, kHeight = 4096;
    TgaFixture file = TgaFixture::header(10, kWidth, kHeight, 32);
    const std::size_t packets = (std::size_t{kWidth} * kHeight + 127) / 128;
    file.bytes.reserve(file.bytes.size() + packets * 5);
    for (std::size_t i = 0; i < packets; ++i)
        file.add({0xFF, 1, 2, 3, 4});
    EXPECT_EXIT(std::exit(failsForLackOfMemory(file.bytes) ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

} // namespace
