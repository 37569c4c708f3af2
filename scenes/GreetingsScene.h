// Between the two sets of rooms: an animated fire under a framing image, a
// beating heart on the left, and a band on the right that shows the greetings
// one strip per second. It does not follow the music.
#pragma once

#include "scenes/SceneKit.h"

#include <cstdint>

class GreetingsScene : public DemoScene {
public:
    GreetingsScene() : DemoScene(TimelineEntry::Greetings) {}

    void start() override;
    void stop() override;
    void update() override;
    void render() override;

    std::uint32_t getFireFrame() const { return fireFrame; }
    float getPulse() const { return pulse; }
    float getGreetingLine() const { return greetingLine; }
    const QuadCorners& getStrip() const { return strip; }
    // The band disappears after the tenth strip step.
    bool showsBand() const { return greetingLine <= 9.0f; }

private:
    void stepFire(float step);
    void stepStrip(float step);

    std::uint32_t fireFrame = textureslot::kFirstFire;
    float fireTimer = 0.0f;
    float pulse = 0.0f;
    bool pulseFalling = false;
    float greetingLine = 0.0f;
    float lineTimer = 0.0f;
    QuadCorners strip = kFirstStrip;

    static constexpr QuadCorners kFirstStrip{{{0, 1}, {1, 1}, {1, 0.89f}, {0, 0.89f}}};
};
