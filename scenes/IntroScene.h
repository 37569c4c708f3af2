// The opening: a light grey screen under a flickering, breathing noise
// overlay, multiplied by an old film frame and by a title that changes twice.
// It does not follow the music.
#pragma once

#include "scenes/SceneKit.h"

#include <cstdint>

class IntroScene : public DemoScene {
public:
    IntroScene() : DemoScene(TimelineEntry::Intro) {}

    void start() override;
    void stop() override;
    void update() override;
    void render() override;

    const OverlaySprite& getNoise() const { return noise; }
    float getTargetAlpha() const { return flicker.targetAlpha; }
    std::uint32_t getImageIndex() const { return imageIndex; }

private:
    OverlaySprite noise;
    Flicker flicker{0.0f, 0.3f};
    bool falling = false;
    float imageTimer = 0.0f;
    std::uint32_t imageIndex = textureslot::kFilmFrame;
};
