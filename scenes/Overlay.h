// The flat images laid over a scene's picture, and the 2D pass they are drawn in.
//
// The 2D space is 800 x 600 with the origin at the top left and y downwards,
// whatever the window size.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// The 2D pass for as long as the object lives: an orthographic projection
// pushed on the projection stack, and an identity modelview matrix (which is
// not saved).
class OrthoPass {
public:
    OrthoPass(double left, double top, double right, double bottom);
    ~OrthoPass();
    OrthoPass(const OrthoPass&) = delete;
    OrthoPass& operator=(const OrthoPass&) = delete;
};

struct TexCoord {
    float s = 0.0f;
    float t = 0.0f;
    friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

// Texture coordinates of the top-left, top-right, bottom-right and bottom-left corners.
using QuadCorners = std::array<TexCoord, 4>;

// The ten orientations the noise image flickers through, by orientation step.
inline constexpr std::array<QuadCorners, 10> kOrientationTable{{
    {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}, // reference
    {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}}, // half turn
    {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, // mirrored top to bottom
    {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, // same as 2
    {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}, // mirrored about the top-right diagonal
    {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}}, // mirrored left to right
    {{{0, 1}, {0, 0}, {1, 0}, {1, 1}}}, // mirrored about the top-left diagonal
    {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}}, // quarter turn counter-clockwise
    {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}}, // same as 0
    {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}, // quarter turn clockwise
}};

// One quad from (left, top) to (right, bottom) with the corners' texture
// coordinates in corner order, inside a pushed modelview matrix.
void drawCornerQuad(const QuadCorners& corners, float left, float top, float right, float bottom);

// What both overlay records share: a textured quad with an opacity.
class OverlayImage {
public:
    // Values are stored unchecked; the name is valid between a scene's start and stop.
    void setImage(std::int32_t newWidth, std::int32_t newHeight, std::uint32_t newTexture) {
        width = newWidth;
        height = newHeight;
        texture = newTexture;
    }
    // Values outside [0, 1] are ignored.
    void setAlpha(float newAlpha) {
        if (newAlpha >= 0.0f && newAlpha <= 1.0f) {
            alpha = newAlpha;
        }
    }
    float getAlpha() const { return alpha; }

protected:
    explicit OverlayImage(float initialAlpha) : alpha(initialAlpha) {}
    // Blends the quad of width x height in a 2D pass of extentWidth x extentHeight.
    void drawQuad(std::int32_t extentWidth, std::int32_t extentHeight,
                  const QuadCorners& corners) const;

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t texture = 0;
    float alpha;
};

// The noise overlay: turns and mirrors itself one orientation step at a time.
class OverlaySprite : public OverlayImage {
public:
    OverlaySprite() : OverlayImage(0.5f) {}
    void nextOrientation();
    // The quad covers width x height from the top left of the 800 x 600 space.
    void draw() const;
    std::int32_t getOrientationStep() const { return orientationStep; }
    const QuadCorners& getCorners() const { return corners; }

private:
    std::int32_t orientationStep = 0;
    QuadCorners corners = kOrientationTable[0];
};

// The white flash: whatever its size, it fills the whole screen.
class FlashOverlay : public OverlayImage {
public:
    FlashOverlay() : OverlayImage(0.0f) {}
    void draw() const;
};
