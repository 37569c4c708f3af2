// libFuzzer target: any bytes through the TGA decoder, under ASan and UBSan.
#include "gfx/ImageLoader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("BROLVANE_NO_DIALOG", "1", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ImageLoader loader;
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint8_t> pixels;
    if (loader.load("fuzz.tga", data, size, width, height, bits, pixels) &&
        pixels.size() != static_cast<std::size_t>(width) * height * (bits / 8))
        std::abort();
    return 0;
}
