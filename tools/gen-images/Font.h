// Text through FreeType from the DejaVu fonts, anti-aliased, painted into an Image.
#pragma once

#include "tools/gen-images/Image.h"

#include <memory>
#include <string>
#include <string_view>

enum class FontFace { Sans, SansBold, Serif, SerifBold };

// Glyph size in image pixels per em, given apart for x and y: a picture stretched over the
// screen unevenly gets its letters pre-distorted so they look right when shown.
struct TextSize {
    float emWidth;
    float emHeight;
};

class Font {
public:
    // Throws std::runtime_error when FreeType or the font file is not there.
    explicit Font(FontFace face);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // Width in image pixels of text, with `tracking` extra em between letters.
    float measure(std::string_view text, TextSize size, float tracking = 0) const;

    // Paints ASCII text in ink with the left end at x and the baseline at y.
    void draw(Image& image, std::string_view text, float x, float baseline, TextSize size, Rgb ink,
              float tracking = 0) const;

    // Same, centred horizontally on x.
    void drawCentred(Image& image, std::string_view text, float x, float baseline, TextSize size,
                     Rgb ink, float tracking = 0) const;

    // Height of capital letters above the baseline, in image pixels.
    float capHeight(TextSize size) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Path of the font file of a face.
std::string fontPath(FontFace face);
