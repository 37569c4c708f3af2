/*
 * Gives the scene tests a fixed-size GL context, a known starting state, pixel reads and small
 * generated textures. The context has to be open before the state is reset or a pixel is read,
 * since both issue GL calls straight away. The width and height constants tie the window, the
 * viewport, the projection and the flipped read together, so they change as one. The solid and
 * quarter textures both go through the general texture maker.
 */
#include "tests/scenes/GlContext.h"

#include "tests/support/GlTestContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kTextureSide = 16;

} // namespace

std::string describe(Rgb colour) {
    return std::string(1, '(')
        .append(std::to_string(colour.r))
        .append(", ")
        .append(std::to_string(colour.g))
        .append(", ")
        .append(std::to_string(colour.b))
        .append(")");
}

std::string openTestContext() {
    return openGlTestContext(kWidth, kHeight);
}

void resetGlState() {
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(kWidth) / kHeight, 0.1, 400.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    glReadBuffer(GL_BACK);
}

Rgb pixelAt(int x, int y) {
    std::array<std::uint8_t, 4> rgba{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so y is turned over: y = 0 reads row 599 and y = 599 reads
    // row 0.
    glReadPixels(x, kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return {rgba[0], rgba[1], rgba[2]};
}

bool closeTo(Rgb actual, Rgb expected, int tolerance) {
    return std::abs(actual.r - expected.r) <= tolerance &&
           std::abs(actual.g - expected.g) <= tolerance &&
           std::abs(actual.b - expected.b) <= tolerance;
}

std::unique_ptr<Texture> makeTexture(const std::function<Rgb(int x, int y)>& colourAt) {
    // Rows bottom first, as the TGA files hold them.
    std::vector<std::uint8_t> pixels;
    for (int row = 0; row < kTextureSide; ++row) {
        for (int x = 0; x < kTextureSide; ++x) {
            // Row 0 is stored first but is the image's bottom, so it asks colourAt for y = 15, and
            // row 15 asks for y = 0.
            const Rgb colour = colourAt(x, kTextureSide - 1 - row);
            pixels.insert(pixels.end(), {colour.r, colour.g, colour.b});
        }
    }
    auto texture = std::make_unique<Texture>();
    texture->setFileName("fixture.tga");
    texture->setImage(kTextureSide, kTextureSide, 24, std::move(pixels));
    return texture;
}

std::unique_ptr<Texture> makeSolidTexture(Rgb colour) {
    return makeTexture([colour](int, int) { return colour; });
}

std::unique_ptr<Texture> makeQuarterTexture(Rgb topLeft, Rgb topRight, Rgb bottomLeft,
                                            Rgb bottomRight) {
    return makeTexture([=](int x, int y) {
        const bool left = x < kTextureSide / 2;
        // Pixels 0 to 7 are the left or top half, 8 to 15 the other.
        if (y < kTextureSide / 2) {
            return left ? topLeft : topRight;
        }
        return left ? bottomLeft : bottomRight;
    });
}
