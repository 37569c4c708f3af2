/*
 * Draws the demo's pictures in code: pixel loops lay the borders, vignettes, film damage and
 * heart, and Font sets the words. Each public maker builds and returns its own Image. The
 * full-screen ones are 1024 x 512 texels but reckon in 800 x 600 screen pixels, converting through
 * Screen where they measure text or touch texels. The order of layers matters, since each step
 * multiplies, darkens or blends what is already there. Random parts take their seeds from
 * constants or from the title's length, so a picture can be made again unchanged.
 */
#include "tools/gen-images/Pictures.h"

#include "tools/gen-images/Font.h"
#include "tools/gen-images/Noise.h"

#include <algorithm>
#include <cmath>

namespace {

// Full-screen pictures are stretched over the 800 x 600 screen; they are laid out in screen
// units and their letters pre-distorted for the stretch.
constexpr float kScreenWidth = 800;
constexpr float kScreenHeight = 600;
// Texels, at 2:1, while the screen is 4:3; the two axes therefore scale differently and a shape
// measured in texels would come out stretched.
constexpr int kFullWidth = 1024;
constexpr int kFullHeight = 512;

// Not quite black: as a multiplier it leaves 7 to 8 percent of the picture showing through the
// letters.
constexpr Rgb kInk{0.07f, 0.08f, 0.07f};
constexpr Rgb kHeartRed{0.74f, 0.04f, 0.05f};

// Texels per screen pixel on each axis. A 1024 x 512 image gives sx = 1.28 and sy = 0.853.
// Multiply to go from screen to texels, divide to come back.
struct Screen {
    float sx;
    float sy;
    explicit Screen(const Image& image)
        : sx(static_cast<float>(image.width()) / kScreenWidth),
          sy(static_cast<float>(image.height()) / kScreenHeight) {}
    // Squeezes letters in advance so they look right once stretched: 100 screen pixels become 128
    // texels wide and 85.3 high.
    TextSize text(float pixels) const { return {pixels * sx, pixels * sy}; }
};

// Font size (screen pixels) at which text is at most maxWidth screen pixels wide.
float fittedSize(const Font& font, const std::string& text, float wanted, float maxWidth,
                 const Screen& screen, float tracking = 0) {
    // The measured width is in texels, so it is divided by sx before it meets maxWidth. The
    // tracking has to be the one later used for drawing, or the fit does not hold.
    const float width = font.measure(text, screen.text(wanted), tracking) / screen.sx;
    // Only ever shrinks. Text wanted at 44 that measures 800 against a limit of 640 comes back as
    // 35.2.
    return width <= maxWidth ? wanted : wanted * maxWidth / width;
}

// Distance from the centre in screen proportions: 0 there, 1 at the middle of each edge.
float centreDistance(float u, float v) {
    // Both axes run from -1 to 1 whatever the image's shape, so the rings follow the screen's
    // proportions and a corner lies at about 1.41.
    const float dx = (u - 0.5f) * 2, dy = (v - 0.5f) * 2;
    return std::sqrt(dx * dx + dy * dy);
}

// Darkens towards the corners through a sickly green-grey; the middle stays pure white.
void vignette(Image& image, float strength) {
    constexpr Rgb kPale{0.72f, 0.77f, 0.70f};
    constexpr Rgb kDark{0.06f, 0.08f, 0.06f};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float r = centreDistance((x + 0.5f) / static_cast<float>(image.width()),
                                           (y + 0.5f) / static_cast<float>(image.height()));
            // The pale tint sets in at 0.72, before the dark one at 0.95, so the picture turns
            // green-grey first and dark further out. The clamp is needed because strength may
            // exceed 1, which would carry mix past its end colour.
            const float tint = clamp01(smoothstep(0.72f, 1.15f, r) * strength);
            // Ends at 1.6, beyond the corner's 1.41, so at strength 1 a corner is only about 80
            // percent dark; strength 1.2 brings it to about 96.
            const float shade = clamp01(smoothstep(0.95f, 1.6f, r) * strength);
            image.at(x, y) = image.at(x, y) * mix(mix(kWhite, kPale, tint), kDark, shade);
        }
}

// Signed distance (screen pixels, negative inside) to a rectangle inset by margin with rounded
// corners of the given radius.
float gateDistance(float x, float y, float margin, float radius) {
    // Half sides of the inner box that the radius is later added around. Margin 14 and radius 26
    // give hx = 360 and hy = 260.
    const float hx = kScreenWidth / 2 - margin - radius, hy = kScreenHeight / 2 - margin - radius;
    const float qx = std::abs(x - kScreenWidth / 2) - hx, qy = std::abs(y - kScreenHeight / 2) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // The root covers points beyond the inner box, the min term those within it. With margin 14
    // and radius 26, the point (14, 300) has qx = 26 and gives 26 - 26 = 0, on the edge; the
    // centre gives -260 - 26 = -286, the way to the nearest edge.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// The dark surround of a projected film frame, its edge slightly ragged.
void filmGate(Image& image, float margin, std::uint32_t seed) {
    const Screen screen(image);
    constexpr Rgb kSurround{0.03f, 0.035f, 0.03f};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float sxp = (x + 0.5f) / screen.sx, syp = (y + 0.5f) / screen.sy;
            // Shifts the edge by -1 to 1.5 screen pixels; a positive value moves the dark surround
            // inwards.
            const float ragged =
                2.5f * tileNoise(sxp / kScreenWidth, syp / kScreenHeight, 40, seed) - 1.0f;
            const float d = gateDistance(sxp, syp, margin, 26) + ragged;
            image.blend(x, y, kSurround, smoothstep(-1.5f, 1.5f, d));
        }
}

// How much each pixel is darkened; marks that overlap take the darker, not the sum.
class DamageMask {
public:
    // Starts with no damage anywhere. The image only supplies the dimensions and stays untouched
    // until apply.
    explicit DamageMask(const Image& image)
        : screen(image), width(image.width()), height(image.height()),
          amount(static_cast<std::size_t>(width * height), 0.0f) {}

    // A soft dark dot, in screen units.
    void speck(float cx, float cy, float radius, float darkness) {
        // The box reaches 2 pixels past the radius, enough for the soft edge of 0.8. It may run
        // off the image, since mark drops what falls outside.
        const int x0 = static_cast<int>((cx - radius - 2) * screen.sx);
        const int x1 = static_cast<int>((cx + radius + 2) * screen.sx);
        const int y0 = static_cast<int>((cy - radius - 2) * screen.sy);
        const int y1 = static_cast<int>((cy + radius + 2) * screen.sy);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Measured back in screen pixels, so a dot is round on the screen and an ellipse
                // in the texture. A radius under 0.8 never reaches full darkness: at 0.4 even the
                // centre gets only about 84 percent.
                const float dx = (x + 0.5f) / screen.sx - cx, dy = (y + 0.5f) / screen.sy - cy;
                mark(x, y,
                     darkness * (1 - smoothstep(radius - 0.8f, radius + 0.8f, std::hypot(dx, dy))));
            }
    }

    // Runs once, after the last speck; a second call would darken the same marks again.
    void apply(Image& image) const {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.darken(x, y, amount[static_cast<std::size_t>(y * width + x)]);
    }

private:
    void mark(int x, int y, float darkness) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float& a = amount[static_cast<std::size_t>(y * width + x)];
        // The larger value wins. Scratches and hairs are chains of overlapping specks, and adding
        // them up would turn each faint line black.
        a = std::max(a, darkness);
    }

    Screen screen;
    // Width and height have to stay declared before amount, whose size is computed from them:
    // members are initialised in the order of declaration.
    int width;
    int height;
    std::vector<float> amount;
};

// Scratches down the film, broken in places, and dust and hairs on it.
void filmDamage(Image& image, std::uint32_t seed) {
    // Marks of all three kinds gather in one mask, so a speck lying on a scratch does not darken
    // it twice.
    DamageMask mask(image);
    // One stream feeds every mark, so an added or removed draw changes all the marks after it.
    Random random(seed);
    for (int i = 0; i < 4; ++i) {
        const float x = random.range(120, 680), top = random.range(0, 250);
        const float length = random.range(120, 450), darkness = random.range(0.12f, 0.28f);
        const float sway = random.range(-5, 5), width = random.range(0.4f, 0.8f);
        // A noise seed of its own for each scratch, so their gaps fall at different heights.
        const auto broken = static_cast<std::uint32_t>(random.next());
        // Half a pixel per step keeps the specks joined into a line. A scratch can run to y = 700,
        // and the part below the screen is dropped.
        for (float y = top; y < top + length; y += 0.5f) {
            const float t = (y - top) / length;
            // The noise has 12 cells over 600 pixels, so it changes about every 50. Below 0.35 the
            // scratch is gone, from 0.5 it is fully there.
            const float presence = smoothstep(0.35f, 0.5f, tileNoise(0, y / 600, 1, 12, broken));
            // The sine covers about half a wave, so the line bows sideways and comes back; its
            // darkness falls to half by the lower end.
            mask.speck(x + sway * std::sin(t * 3.1f), y, width,
                       darkness * presence * (1 - t * 0.5f));
        }
    }
    for (int i = 0; i < 22; ++i)
        mask.speck(random.range(40, 760), random.range(30, 570), random.range(0.7f, 2.2f),
                   random.range(0.3f, 0.7f));
    for (int i = 0; i < 2; ++i) { // hairs: short curls
        float x = random.range(120, 680), y = random.range(80, 520);
        float angle = random.range(0, 6.28f);
        const float bend = random.range(-0.04f, 0.04f);
        // 110 steps of half a pixel make a hair 55 pixels long. The bend stays the same along it,
        // turning it by at most 4.4 radians.
        for (int step = 0; step < 110; ++step) {
            mask.speck(x, y, 0.6f, 0.45f);
            x += std::cos(angle) * 0.5f;
            y += std::sin(angle) * 0.5f;
            angle += bend;
        }
    }
    mask.apply(image);
}

// The shared ground of the title pictures. The gate comes after the vignette so that its surround
// covers the darkened rim in one even colour.
Image filmFrame(std::uint32_t seed) {
    Image image(kFullWidth, kFullHeight);
    vignette(image, 1.0f);
    filmGate(image, 14, seed);
    return image;
}

void drawLines(Image& image, const std::vector<std::string>& lines, FontFace face, float size,
               float firstBaseline, float lineGap) {
    const Font font(face);
    const Screen screen(image);
    float baseline = firstBaseline;
    for (const std::string& line : lines) {
        // Each line is fitted on its own, so one wider than 700 pixels comes out smaller than its
        // neighbours while the line gap stays the same.
        const float fitted = fittedSize(font, line, size, 700, screen);
        font.drawCentred(image, line, kScreenWidth / 2 * screen.sx, baseline * screen.sy,
                         screen.text(fitted), kInk);
        baseline += lineGap;
    }
}

// Inside the heart curve (x^2 + y^2 - 1)^3 = x^2 y^3, y up.
bool insideHeart(float x, float y) {
    // The centre gives a = -1 and is inside; (1.2, 0) gives a = 0.44 and is outside; (1, 1) gives
    // 1 - 1 = 0 and counts as inside.
    const float a = x * x + y * y - 1;
    return a * a * a - x * x * y * y * y <= 0;
}

// The lit heart over the whole of a square image, blended on what is there.
void paintHeart(Image& image) {
    // The width serves for both axes, so the image has to be square.
    const int size = image.width();
    constexpr int kSamples = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Counts hits on a 4 x 4 grid within the pixel to smooth the outline: 8 of 16 inside
            // blends the red in at one half.
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float u = (x + (sx + 0.5f) / kSamples) / size;
                    const float v = (y + (sy + 0.5f) / kSamples) / size;
                    // Maps the image to x from -1.35 to 1.35 and y from 1.51 at the top to -1.19
                    // at the bottom, leaving a rim around the heart. Subtracting v turns y
                    // upwards, as the curve expects.
                    inside += insideHeart((u - 0.5f) * 2.7f, (0.56f - v) * 2.7f) ? 1 : 0;
                }
            const float dx = x / static_cast<float>(size) - 0.38f;
            const float dy = y / static_cast<float>(size) - 0.32f;
            // Brightest at 1.15 up and left of the centre, falling with distance until the clamp
            // holds it at 0.55, about 0.55 of the side away.
            const float light = 1.15f - 1.1f * std::sqrt(dx * dx + dy * dy);
            image.blend(x, y, kHeartRed * std::clamp(light, 0.55f, 1.25f),
                        static_cast<float>(inside) / (kSamples * kSamples));
        }
}

} // namespace

// The list is built on the first call and lives until the program ends, so the reference stays
// valid. A line's index is its strip. Nine strips fill 1014 of the 1024 rows, so a tenth line
// would not fit.
const std::vector<std::string>& greetingLines() {
    static const std::vector<std::string> lines{
        "velkrast / dunmoria", "orvendal / skoraith",        "quillmarsh / tezrovik",
        "nimbrune / askeveld", "halbeck / ulmisk / pyxtane", "fenwrath / brisolde",
        "zelmoray / gantrisk", "marrowtide / sythenor",      "keldrun / vastraimo"};
    return lines;
}

// Laid out directly in texels without Screen, hence the equal letter width and height. The bar
// spans columns 96 to 415, centred on 256 like the word.
Image makeKalvex() {
    Image image(512, 256);
    const Font font(FontFace::SansBold);
    font.drawCentred(image, "kalvex", 256, 150, {120, 120}, kInk, -0.02f);
    for (int y = 172; y < 182; ++y)
        for (int x = 96; x < 416; ++x)
            image.at(x, y) = kInk;
    return image;
}

Image makeNoise() {
    constexpr int kSize = 512;
    constexpr std::uint32_t kSeed = 0x6A1;
    // The grain is stored whole before any pixel is written, because the second pass reads
    // neighbours on all sides.
    std::vector<float> grain(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float sum = 0;
            for (std::uint32_t i = 0; i < 4; ++i)
                sum += hashUnit(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                kSeed + i);
            // Four uniform numbers average 2 in sum, so this centres the grain on 0, within 0.84
            // either way, with small values more common than large ones.
            grain[static_cast<std::size_t>(y * kSize + x)] = (sum - 2) * 0.42f;
        }
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Half of each grain is its neighbours': clumps of two or three pixels.
            float around = 0;
            // Neighbours wrap round the edges so the picture tiles without a seam; adding kSize
            // first keeps the index from going negative at row or column 0. The pixel itself is
            // counted too.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    around += grain[static_cast<std::size_t>(((y + dy + kSize) % kSize) * kSize +
                                                             (x + dx + kSize) % kSize)];
            // Broad patches about 85 pixels across that shift the brightness by at most 0.06. This
            // noise wraps as well, so the tiling holds.
            const float blotch =
                tileNoise(static_cast<float>(x) / kSize, static_cast<float>(y) / kSize, 6, kSeed) -
                0.5f;
            image.at(x, y) = grey(0.5f + 0.55f * grain[static_cast<std::size_t>(y * kSize + x)] +
                                  0.12f * around + 0.12f * blotch);
        }
    return image;
}

Image makeTitle(const std::string& title) {
    // Titles of different lengths get differently ragged edges; two of equal length would share
    // one.
    Image image = filmFrame(0x7171 + static_cast<std::uint32_t>(title.size()));
    const Font font(FontFace::SansBold);
    const Screen screen(image);
    const float size = fittedSize(font, title, 44, 640, screen, 0.28f);
    font.drawCentred(image, title, kScreenWidth / 2 * screen.sx, 528 * screen.sy, screen.text(size),
                     kInk, 0.28f);
    return image;
}

Image makeWhite() {
    // Relies on the colour an Image has when no fill is given.
    return Image(64, 64);
}

Image makeGreetFrame() {
    Image image(kFullWidth, kFullHeight);
    const Screen screen(image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float sxp = (x + 0.5f) / screen.sx, syp = (y + 0.5f) / screen.sy;
            // Two nested outlines: everything beyond the first is inked, while the second becomes
            // a thin line.
            const float outer = gateDistance(sxp, syp, 22, 10);
            // Taking the absolute distance less 1.2 turns an edge into a band 2.4 pixels wide,
            // negative within the line.
            const float line = std::abs(gateDistance(sxp, syp, 34, 4)) - 1.2f;
            image.blend(x, y, kInk, smoothstep(-1, 1, outer));
            image.blend(x, y, kInk, 1 - smoothstep(-0.7f, 0.7f, line));
        }
    const Font font(FontFace::SerifBold);
    font.drawCentred(image, "greetings", kScreenWidth / 2 * screen.sx, 112 * screen.sy,
                     screen.text(58), kInk, 0.06f);
    return image;
}

Image makeHeart() {
    Image image(256, 256);
    paintHeart(image);
    return image;
}

Image makeIcon(int size) {
    // Filled with ink first, since paintHeart only blends over the ground it finds. The letter
    // goes on last, above the heart.
    Image image(size, size, kInk);
    paintHeart(image);
    const Font font(FontFace::SerifBold);
    const TextSize letter{size * 0.6f, size * 0.6f};
    // Half the capital height below the middle gives the baseline, so the letter is centred by its
    // height, at 0.52 of the side.
    font.drawCentred(image, "b", size * 0.5f, size * 0.52f + font.capHeight(letter) / 2, letter,
                     grey(0.96f));
    return image;
}

Image makeGreetings() {
    // Shown one strip at a time in a band of 550 x 150 screen pixels.
    constexpr int kWidth = 512;
    constexpr int kHeight = 1024;
    constexpr float kBandWidth = 550;
    constexpr float kBandHeight = 150;
    Image image(kWidth, kHeight);
    const float stripRows = kGreetingStripShare * kHeight;
    // A strip is 112.64 rows high, so sx is about 0.93 and sy about 0.75. Letters are squeezed by
    // these, not by the full-screen factors.
    const float sx = kWidth / kBandWidth, sy = stripRows / kBandHeight;
    const Font font(FontFace::SansBold);
    const auto& lines = greetingLines();
    // One size for all lines: the widest fills the band.
    float size = 46;
    // Measures at the size reached so far, so each wider line shrinks it further: 539 pixels at 46
    // gives 46 * 490 / 539 = 41.8. The limit of 490 leaves 30 pixels free on each side of the
    // band.
    for (const std::string& line : lines)
        size = std::min(size, size * 490 / (font.measure(line, {size * sx, size * sy}) / sx));
    const TextSize textSize{size * sx, size * sy};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Middle row of strip k: 56.3 for the first and 957.4 for the ninth.
        const float centre = (static_cast<float>(k) + 0.5f) * stripRows;
        const float baseline = centre + font.capHeight(textSize) / 2;
        font.drawCentred(image, lines[k], kWidth / 2.0f, baseline, textSize, kInk);
    }
    return image;
}

Image makeCaption(const std::vector<std::string>& lines) {
    Image image(kFullWidth, kFullHeight);
    constexpr float kGap = 52;
    // Counts back from the bottom so that the last line sits at 500 however many there are; three
    // lines land at 396, 448 and 500.
    drawLines(image, lines, FontFace::SansBold, 38,
              500 - kGap * static_cast<float>(lines.size() - 1), kGap);
    return image;
}

Image makeFilmOverlay() {
    Image image(kFullWidth, kFullHeight);
    vignette(image, 1.2f);
    filmDamage(image, 0xD057);
    // Last, so that the surround also covers scratches and dust that run into the border.
    filmGate(image, 10, 0x0F1A);
    return image;
}

// The size is fixed and not fitted, so a longer word would run wider instead of shrinking.
Image makeIntroName() {
    Image image(kFullWidth, kFullHeight);
    const Font font(FontFace::SerifBold);
    const Screen screen(image);
    font.drawCentred(image, "brolvane", kScreenWidth / 2 * screen.sx, 338 * screen.sy,
                     screen.text(118), kInk, 0.04f);
    return image;
}

Image makeIntroPresents() {
    Image image(kFullWidth, kFullHeight);
    const Screen screen(image);
    const Font sans(FontFace::Sans);
    sans.drawCentred(image, "presents", kScreenWidth / 2 * screen.sx, 250 * screen.sy,
                     screen.text(34), kInk, 0.3f);
    const Font serif(FontFace::SerifBold);
    serif.drawCentred(image, "hell upon us", kScreenWidth / 2 * screen.sx, 360 * screen.sy,
                      screen.text(86), kInk, 0.02f);
    return image;
}

// The border is the same with and without the word, so the two pictures differ in nothing else.
Image makeMarvuna(bool withWord) {
    Image image(kFullWidth, kFullHeight);
    const Screen screen(image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const float sxp = (x + 0.5f) / screen.sx, syp = (y + 0.5f) / screen.sy;
            const float outer = gateDistance(sxp, syp, 40, 0);
            const float line = std::abs(gateDistance(sxp, syp, 58, 0)) - 2;
            image.blend(x, y, kInk, smoothstep(-1, 1, outer));
            image.blend(x, y, kInk, 1 - smoothstep(-0.7f, 0.7f, line));
        }
    if (withWord) {
        const Font font(FontFace::SansBold);
        const std::string word = "MARVUNA";
        const float size = fittedSize(font, word, 150, 620, screen, 0.06f);
        // Taken after fitting, so the capital height used for centring belongs to the size that is
        // drawn.
        const TextSize textSize = screen.text(size);
        font.drawCentred(image, word, kScreenWidth / 2 * screen.sx,
                         kScreenHeight / 2 * screen.sy + font.capHeight(textSize) / 2, textSize,
                         kInk, 0.06f);
    }
    return image;
}

// Neither text is fitted to the screen, so long roles or names have to be checked by eye.
Image makeCredit(const std::string& role, const std::string& name) {
    Image image(kFullWidth, kFullHeight);
    const Screen screen(image);
    const Font sans(FontFace::Sans);
    sans.drawCentred(image, role, kScreenWidth / 2 * screen.sx, 440 * screen.sy, screen.text(30),
                     kInk, 0.3f);
    const Font serif(FontFace::SerifBold);
    serif.drawCentred(image, name, kScreenWidth / 2 * screen.sx, 515 * screen.sy, screen.text(74),
                      kInk, 0.02f);
    return image;
}
