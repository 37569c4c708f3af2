/*
 * Runs two independent timers, one moving the noise's target alpha up and down and one stepping
 * the title image, and draws the noise before multiplying both images over it.
 */
#include "scenes/IntroScene.h"

#include <GL/gl.h>

namespace {

constexpr float kLowAlpha = 0.3f;
constexpr float kHighAlpha = 0.65f;

} // namespace

void IntroScene::start() {
    createTextures();
    flicker = {0.0f, kLowAlpha};
    falling = false;
    // Alpha and orientation carry over from the last run.
    noise.setImage(kScreenWidth, kScreenHeight, glNameOf(textureslot::kNoise));
    imageTimer = 0.0f;
    imageIndex = textureslot::kFilmFrame;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
}

void IntroScene::stop() {
    deleteTextures();
}

void IntroScene::update() {
    const float step = frameStep();
    flicker.update(noise, step);
    // Crossing from 0.3 to 0.65 takes about 10.5 units of step.
    swing(flicker.targetAlpha, falling, step * (1.0f / 30), kLowAlpha, kHighAlpha);
    // Tested before time is added; an image stays for about 45 units of step.
    if (imageTimer >= 3.0f) {
        imageTimer = 0.0f;
        imageIndex = nextTextureIndex(imageIndex);
    }
    imageTimer = imageTimer + step * 2 * (1.0f / 30);
}

void IntroScene::render() {
    glClearColor(0.8f, 0.8f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    noise.draw();
    glLoadIdentity();
    // Until the first change imageIndex is the film frame too, so it is multiplied in twice.
    multiplyPass({texture(textureslot::kFilmFrame), texture(imageIndex)});
}
