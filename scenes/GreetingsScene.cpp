#include "scenes/GreetingsScene.h"

#include <GL/gl.h>

namespace {

// All frames of the fire but the last loop; the last is never shown.
constexpr std::uint32_t kPastLastFire = textureslot::kFirstFire + textureslot::kFireFrames - 1;

constexpr float kMaxPulse = 25.0f;
constexpr float kStripHeight = 0.11f;

} // namespace

void GreetingsScene::start() {
    strip = kFirstStrip;
    greetingLine = 0.0f;
    set3DStartState();
    createTextures();
    fireTimer = 0.0f;
    fireFrame = textureslot::kFirstFire;
    pulseFalling = false;
    pulse = 0.0f;
    lineTimer = 0.0f;
}

void GreetingsScene::stop() {
    deleteTextures();
}

void GreetingsScene::update() {
    const float step = frameStep();
    stepFire(step);
    swing(pulse, pulseFalling, step * 250 * 0.02f, 0.0f, kMaxPulse);
    stepStrip(step);
}

void GreetingsScene::stepFire(float step) {
    // The remainder above 1.0 is dropped: at most one frame per update.
    fireTimer = fireTimer + step * 65 * 0.02f;
    if (fireTimer >= 1.0f) {
        fireTimer = 0.0f;
        ++fireFrame;
        if (fireFrame == kPastLastFire) {
            fireFrame = textureslot::kFirstFire;
        }
    }
}

void GreetingsScene::stepStrip(float step) {
    if (!showsBand()) {
        return;
    }
    lineTimer = lineTimer + step * 3.8f * 0.02f;
    if (lineTimer >= 1.0f) {
        // The strip comes from the count before the step, so strip 0 shows twice as long.
        const float line = greetingLine;
        lineTimer = 0.0f;
        const float top = 1 - line * kStripHeight;
        const float bottom = 1 - (line + 1) * kStripHeight;
        strip = {{{0, top}, {1, top}, {1, bottom}, {0, bottom}}};
        greetingLine = line + 1;
    }
}

void GreetingsScene::render() {
    const float p = pulse;
    glClearColor(0.0f, 0.8f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    OrthoPass pass(0, 0, kScreenWidth, kScreenHeight);

    // The fire is drawn opaque; white, as the scene before leaves it, whatever came before.
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    drawScreenImage(texture(fireFrame));
    glDisable(GL_TEXTURE_2D);

    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    drawScreenImage(texture(textureslot::kGreetingsFrame));
    bindImage(texture(textureslot::kHeart));
    drawCornerQuad(kOrientationTable[0], 50 - p, 150 - p, 200 + p, 300 + p);
    if (showsBand()) {
        bindImage(texture(textureslot::kGreetings));
        drawCornerQuad(strip, 200 + p, 200 + p, 750 - p, 350 - p);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
