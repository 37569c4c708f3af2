// A real OpenGL context for the scene tests: an 800 x 600 hidden window with
// the window layer's perspective projection, and what the tests read from it.
#pragma once

#include "gfx/Texture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::string describe(Rgb colour);
inline void PrintTo(Rgb colour, std::ostream* out) {
    *out << describe(colour);
}

// Opens the context on first use; empty text when it works, else why not.
std::string openTestContext();

// Projection and modelview as the window leaves them, current colour white.
void resetGlState();

// The pixel at (x, y) of the 800 x 600 2D space (origin top left) in the back buffer.
Rgb pixelAt(int x, int y);

// Channels within `tolerance` of each other.
bool closeTo(Rgb actual, Rgb expected, int tolerance = 4);

// A 24-bit texture of 16 x 16 pixels; colourAt gets x and y from the image's top left.
std::unique_ptr<Texture> makeTexture(const std::function<Rgb(int x, int y)>& colourAt);
std::unique_ptr<Texture> makeSolidTexture(Rgb colour);
// Top-left, top-right, bottom-left, bottom-right quarters.
std::unique_ptr<Texture> makeQuarterTexture(Rgb topLeft, Rgb topRight, Rgb bottomLeft,
                                            Rgb bottomRight);

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kBlue{0, 0, 255};
