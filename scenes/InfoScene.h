// The gear scenes: a lit grey gear turning in front of a dark background,
// three captions multiplied over it, and a noise overlay that a note on the
// cut channel switches on and one on the fade channel fades out.
#pragma once

#include "scenes/SceneKit.h"

#include <cstdint>

// What tells the two gear scenes apart.
struct InfoSceneConfig {
    TimelineEntry entry;
    std::uint32_t firstCaption = 0;
    float captionRate = 0.0f;
};

class InfoSceneBase : public DemoScene {
public:
    void start() override;
    void stop() override;
    void update() override;
    void render() override;

    float getAngle() const { return angle; }
    std::uint32_t getCaptionIndex() const { return captionIndex; }
    bool isNoiseOn() const { return noiseOn; }
    bool isNoiseFading() const { return noiseFading; }
    float getNoiseAlpha() const { return flicker.targetAlpha; }
    const OverlaySprite& getNoise() const { return noise; }

protected:
    InfoSceneBase(const InfoSceneConfig& config, NoteFlagSource cues);

private:
    void stepCaption(float step);
    void fadeNoise(float step);
    void followCues();

    const InfoSceneConfig& config;
    NoteFlagSource cues;
    float angle = 0.0f;
    OverlaySprite noise;
    Flicker flicker{0.0f, 0.4f}; // its target alpha is the noise alpha
    bool noiseOn = false;
    bool noiseFading = false; // not reset by start
    float captionTimer = 0.0f;
    std::uint32_t captionIndex;
};

// After the intro: "The state still kills." and what follows.
class InfoScene : public InfoSceneBase {
public:
    explicit InfoScene(NoteFlagSource cues = {});
};

// The closing credits.
class InfoScene2 : public InfoSceneBase {
public:
    explicit InfoScene2(NoteFlagSource cues = {});
};
