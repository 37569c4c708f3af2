// Images whose rows are held in the other order: bottom row first (as TGA files and
// glReadPixels give them) against top row first (as stb_image gives them).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The width x height pixels of `channels` bytes at `pixels`, last row first.
inline std::vector<std::uint8_t> rowsReversed(const std::uint8_t* pixels, int width, int height,
                                              int channels) {
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(pixels + row * static_cast<std::size_t>(height - 1 - y), row,
                    out.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(y)));
    return out;
}
