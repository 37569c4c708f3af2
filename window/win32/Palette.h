// The logical palette of a palettised pixel format, without the platform's types.
#pragma once

#include <cstdint>
#include <vector>

struct ChannelLayout {
    int bits = 0;
    int shift = 0;
};

struct PaletteLayout {
    int colourBits = 0;
    ChannelLayout red;
    ChannelLayout green;
    ChannelLayout blue;
};

struct PaletteColour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// 2 to the colour bits entries; entry i takes each channel's bits out of i at
// the channel's shift and spreads them evenly over 0 to 255. A channel without
// bits is 0. Formats of more than 8 colour bits need no palette and get none.
std::vector<PaletteColour> paletteColours(const PaletteLayout& layout);
