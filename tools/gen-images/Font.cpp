/*
 * Turns text into FreeType glyph bitmaps and blends them into an Image as coverage. The
 * constructor opens one library and one face. After that, measuring, drawing and cap height each
 * set the size again before loading glyphs, because the size is state kept in the shared face.
 * Each load also overwrites the face's single glyph slot, so its numbers must be read before the
 * next character is loaded.
 */
#include "tools/gen-images/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

struct LibraryDeleter {
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

} // namespace

// SerifBold leaves the switch and takes the last return, so every path through the function gives
// a file name.
std::string fontPath(FontFace face) {
    switch (face) {
    case FontFace::Sans:
        return std::string(kFontDir) + "DejaVuSans.ttf";
    case FontFace::SansBold:
        return std::string(kFontDir) + "DejaVuSans-Bold.ttf";
    case FontFace::Serif:
        return std::string(kFontDir) + "DejaVuSerif.ttf";
    case FontFace::SerifBold:
        break;
    }
    return std::string(kFontDir) + "DejaVuSerif-Bold.ttf";
}

// Members are destroyed in reverse order, so the face is released before the library it belongs
// to. Keep library declared first.
struct Font::Impl {
    std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter> library;
    std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter> face;

    void setSize(TextSize size) const {
        // FreeType takes sizes in 1/64 units: 12.5 pixels become 800. At 72 dpi one point is one
        // pixel, so the sizes need no further scaling.
        const auto toFixed = [](float pixels) { return static_cast<FT_F26Dot6>(pixels * 64.0f); };
        if (FT_Set_Char_Size(face.get(), toFixed(size.emWidth), toFixed(size.emHeight), 72, 72))
            throw std::runtime_error("cannot set the font size");
    }

    // Loads (and with render, rasterises) the glyph of c; false when the font cannot.
    bool load(char c, bool render) const {
        // Without the cast, a char above 127 could be negative and turn into a huge character
        // code. A character the font lacks gives index 0, the font's missing-glyph shape, so it
        // normally still loads and draws.
        const FT_UInt index = FT_Get_Char_Index(face.get(), static_cast<unsigned char>(c));
        return FT_Load_Glyph(face.get(), index, render ? FT_LOAD_RENDER : FT_LOAD_DEFAULT) == 0;
    }
};

Font::Font(FontFace face) : impl(std::make_unique<Impl>()) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library))
        throw std::runtime_error("cannot start FreeType");
    // Handed over before the face is opened, so the library is freed if the next step throws.
    impl->library.reset(library);
    const std::string path = fontPath(face);
    FT_Face loaded = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &loaded))
        throw std::runtime_error("cannot load the font " + path +
                                 " (Debian package fonts-dejavu-core)");
    impl->face.reset(loaded);
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
Font::~Font() = default;

float Font::measure(std::string_view text, TextSize size, float tracking) const {
    impl->setSize(size);
    float width = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!impl->load(text[i], false))
            continue;
        width += static_cast<float>(impl->face->glyph->advance.x) / 64.0f;
        // Tracking goes between letters and not after the last: "AB" at emWidth 20 and tracking
        // 0.1 gains 2 pixels, once.
        if (i + 1 < text.size())
            width += tracking * size.emWidth;
    }
    return width;
}

void Font::draw(Image& image, std::string_view text, float x, float baseline, TextSize size,
                Rgb ink, float tracking) const {
    impl->setSize(size);
    float pen = x;
    // Rounded once for the whole text, so all letters stand on the same pixel row.
    const int baseRow = static_cast<int>(std::lround(baseline));
    for (char c : text) {
        if (!impl->load(c, true))
            continue;
        const FT_GlyphSlot glyph = impl->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // The pen stays fractional and is rounded just for placing, so rounding errors do not add
        // up along the line.
        const int left = static_cast<int>(std::lround(pen)) + glyph->bitmap_left;
        // bitmap_top counts upwards from the baseline while image rows count downwards: base row
        // 50 and bitmap_top 12 start the glyph at row 38.
        const int top = baseRow - glyph->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned column = 0; column < bitmap.width; ++column) {
                // Rows are pitch bytes apart, which may be more than the width.
                const unsigned char coverage =
                    bitmap.buffer[static_cast<long>(row) * bitmap.pitch + column];
                image.blend(left + static_cast<int>(column), top + static_cast<int>(row), ink,
                            coverage / 255.0f);
            }
        pen += static_cast<float>(glyph->advance.x) / 64.0f + tracking * size.emWidth;
    }
}

void Font::drawCentred(Image& image, std::string_view text, float x, float baseline, TextSize size,
                       Rgb ink, float tracking) const {
    draw(image, text, x - measure(text, size, tracking) / 2, baseline, size, ink, tracking);
}

float Font::capHeight(TextSize size) const {
    impl->setSize(size);
    if (!impl->load('H', false))
        return size.emHeight * 0.73f;
    // H has a flat top, so its bearing above the baseline is the capital height without the
    // overshoot of round letters.
    return static_cast<float>(impl->face->glyph->metrics.horiBearingY) / 64.0f;
}
