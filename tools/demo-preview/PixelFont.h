// The preview's own lettering: a 5 x 7 pixel font drawn as quads, so the
// timeline needs no font file and no calls beyond OpenGL 1.1.
#pragma once

#include <string_view>

namespace pixelfont {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kAdvance = kGlyphWidth + 1; // in font pixels

// Width of `text` in screen pixels at `scale` screen pixels per font pixel.
float width(std::string_view text, float scale);
// Draws `text` in the current colour with its top left at (x, y), y downwards;
// lower case as upper case, unknown characters as blanks.
void draw(std::string_view text, float x, float y, float scale);

} // namespace pixelfont
