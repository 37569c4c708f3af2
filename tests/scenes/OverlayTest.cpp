// The overlay records: their values and what they cover on screen.
#include "scenes/Overlay.h"
#include "scenes/SceneKit.h"
#include "tests/scenes/SceneFixture.h"

#include <GL/gl.h>

namespace {

// Each case takes a fresh sprite, so the kept 0.5 is the alpha a sprite starts with. Both ends of
// the range are accepted: 0.0 and 1.0 are stored, while -0.01 and 1.01 leave the value alone.
TEST(OverlayValues, SetAlphaKeepsTheOldValueOutsideZeroToOne) {
    struct Case {
        float given;
        float kept;
    };
    for (const Case c : {Case{-0.01f, 0.5f}, Case{1.01f, 0.5f}, Case{0.0f, 0.0f}, Case{1.0f, 1.0f},
                         Case{0.25f, 0.25f}}) {
        OverlaySprite sprite;
        sprite.setAlpha(c.given);
        EXPECT_EQ(sprite.getAlpha(), c.kept) << "given " << c.given;
    }
    EXPECT_EQ(FlashOverlay().getAlpha(), 0.0f);
}

TEST(OverlayValues, TenOrientationStepsComeBackToTheDefault) {
    OverlaySprite sprite;
    const QuadCorners start = sprite.getCorners();
    for (int step = 1; step <= 10; ++step) {
        sprite.nextOrientation();
        // The step wraps after the tenth call: 10 % 10 is 0, which selects the first table entry
        // again.
        EXPECT_EQ(sprite.getOrientationStep(), step % 10);
        EXPECT_EQ(sprite.getCorners(), kOrientationTable[std::size_t(step % 10)]);
    }
    EXPECT_EQ(sprite.getCorners(), start);
    // Neighbouring entries may be equal, so a step from 2 to 3 changes the step number but not the
    // corners. A test that looks for a visible change must not rely on that pair.
    EXPECT_EQ(kOrientationTable[2], kOrientationTable[3]);
    EXPECT_EQ(kOrientationTable[0], kOrientationTable[8]);
}

TEST(OverlayValues, FlickerChangesOnceMoreThanAbout16MsHaveGathered) {
    OverlaySprite sprite;
    // The second value, 0.3, is the alpha the sprite takes when the flicker changes it; until then
    // the sprite keeps its own 0.5.
    Flicker flicker{0.0f, 0.3f};
    // A step of 1.0 stands for 75 ms here, so 15.0f / 75 is 0.2 of a step. The next call adds 1 ms
    // to the time already gathered, which is enough for the change.
    flicker.update(sprite, 15.0f / 75); // 15 ms: not yet
    EXPECT_EQ(sprite.getOrientationStep(), 0);
    EXPECT_EQ(sprite.getAlpha(), 0.5f);
    flicker.update(sprite, 1.0f / 75); // 16 ms in all
    EXPECT_EQ(sprite.getOrientationStep(), 1);
    EXPECT_EQ(sprite.getAlpha(), 0.3f);
    // 10.0 is 750 ms, many times the threshold, yet the step goes only from 1 to 2: surplus time
    // is not worked off in extra changes.
    flicker.update(sprite, 10.0f); // a long frame still changes once
    EXPECT_EQ(sprite.getOrientationStep(), 2);
}

using OverlayDrawing = SceneTest;

void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

TEST_F(OverlayDrawing, MultiplyPassWithWhiteKeepsThePictureAndWithBlackBlackensIt) {
    const auto white = makeSolidTexture(kWhite);
    const auto black = makeSolidTexture(kBlack);
    white->upload();
    black->upload();
    // These are the clear colour's channels times 255: 0.8 gives 204, 0.4 gives 102 and 0.2 gives
    // 51.
    const Rgb picture{204, 102, 51};

    clearTo(0.8f, 0.4f, 0.2f);
    multiplyPass({white.get()});
    EXPECT_TRUE(closeTo(pixelAt(400, 300), picture)) << describe(pixelAt(400, 300));

    clearTo(0.8f, 0.4f, 0.2f);
    // White leaves each channel as it is and black multiplies it by zero, so the exact comparison
    // with black holds without a tolerance.
    multiplyPass({white.get(), black.get()});
    EXPECT_EQ(pixelAt(400, 300), kBlack);
    // A point near the corner shows that the pass reaches beyond the middle of the screen.
    EXPECT_EQ(pixelAt(5, 5), kBlack);
    white->deleteGLTexture();
    black->deleteGLTexture();
}

struct CoverCase {
    int x;
    int y;
    bool spriteCovers;
};

// Both overlays get the same 400 x 300 image size. The sprite is bounded by it, so (390, 290) is
// covered and (410, 10) is not, while the flash has to fill the whole 800 x 600 space regardless.
TEST_F(OverlayDrawing, SpriteOfHalfSizeCoversTheTopLeftQuarterAndTheFlashAllOfIt) {
    const auto white = makeSolidTexture(kWhite);
    white->upload();
    OverlaySprite sprite;
    sprite.setImage(400, 300, white->glName());
    sprite.setAlpha(1.0f);
    FlashOverlay flash;
    flash.setImage(400, 300, white->glName());
    flash.setAlpha(1.0f);
    const CoverCase points[] = {{10, 10, true},   {390, 290, true},  {410, 10, false},
                                {10, 310, false}, {790, 590, false}, {600, 450, false},
                                {200, 150, true}};

    clearTo(0, 0, 0);
    sprite.draw();
    for (const CoverCase& p : points) {
        EXPECT_EQ(pixelAt(p.x, p.y), p.spriteCovers ? kWhite : kBlack) << p.x << ", " << p.y;
    }
    // Without this second clear the sprite's white would still stand in the top left quarter and
    // hide a gap in the flash.
    clearTo(0, 0, 0);
    flash.draw();
    for (const CoverCase& p : points) {
        EXPECT_EQ(pixelAt(p.x, p.y), kWhite) << p.x << ", " << p.y;
    }
    // Afterwards: depth test on, blending and texturing off.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    white->deleteGLTexture();
}

TEST_F(OverlayDrawing, SpriteBlendsByItsAlphaInItsOrientation) {
    // Top half red, bottom half blue; the half turn of step 1 swaps them.
    const auto halves = makeQuarterTexture(kRed, kRed, kBlue, kBlue);
    halves->upload();
    OverlaySprite sprite;
    sprite.setImage(kScreenWidth, kScreenHeight, halves->glName());
    sprite.setAlpha(1.0f);
    clearTo(0, 0, 0);
    sprite.draw();
    // At alpha 1 nothing of the background remains, so the colours are compared exactly.
    EXPECT_EQ(pixelAt(400, 100), kRed);
    EXPECT_EQ(pixelAt(400, 500), kBlue);

    sprite.nextOrientation();
    sprite.setAlpha(0.5f);
    // The green background shows how much shows through: at alpha 0.5, blue over green gives (0,
    // 128, 128) at the top and red over green gives (128, 128, 0) at the bottom. The tolerance
    // absorbs the rounding of 127.5.
    clearTo(0, 1, 0);
    sprite.draw();
    EXPECT_TRUE(closeTo(pixelAt(400, 100), {0, 128, 128})) << describe(pixelAt(400, 100));
    EXPECT_TRUE(closeTo(pixelAt(400, 500), {128, 128, 0})) << describe(pixelAt(400, 500));
    halves->deleteGLTexture();
}

} // namespace
