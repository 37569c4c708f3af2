/*
 * Computes the colours of a palettised format by decoding each index into its three channels.
 */
#include "window/win32/Palette.h"

namespace {

constexpr int kMostPaletteBits = 8;

std::uint8_t channelValue(unsigned index, const ChannelLayout& channel) {
    // Rejecting zero bits also keeps the divisor below from being 0.
    if (channel.bits <= 0 || channel.bits > kMostPaletteBits || channel.shift < 0 ||
        channel.shift >= kMostPaletteBits)
        return 0;
    const unsigned most = (1u << channel.bits) - 1;
    // Multiplying before dividing keeps the precision: 5 in a 3-bit channel gives 5 * 255 / 7 =
    // 182, and 7 gives 255.
    return static_cast<std::uint8_t>(((index >> channel.shift) & most) * 255 / most);
}

} // namespace

std::vector<PaletteColour> paletteColours(const PaletteLayout& layout) {
    if (layout.colourBits <= 0 || layout.colourBits > kMostPaletteBits)
        return {};
    std::vector<PaletteColour> colours(std::size_t{1} << layout.colourBits);
    for (unsigned i = 0; i < colours.size(); ++i)
        colours[i] = {channelValue(i, layout.red), channelValue(i, layout.green),
                      channelValue(i, layout.blue)};
    return colours;
}
