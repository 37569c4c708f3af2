/*
 * Draws one turning mesh, lays a noise quad over it while that is switched on, and multiplies a
 * caption image over both. Each update moves the angle, caption and noise first and reads the cues
 * last, so a fade cue starts lowering the opacity one update later. The two scenes share all code
 * and differ only in the config handed to the base.
 */
#include "scenes/InfoScene.h"

#include <GL/gl.h>

#include <utility>

namespace {

constexpr float kNoiseAlpha = 0.4f;
constexpr std::uint32_t kGear = 0;

// The base keeps only a reference to its config, so these need static storage to outlive the
// scenes.
constexpr InfoSceneConfig kFirstInfo{TimelineEntry::Info, textureslot::kFirstCaption, 3.0f};
constexpr InfoSceneConfig kCredits{TimelineEntry::Credits, textureslot::kFirstCredit, 7.0f};

} // namespace

InfoSceneBase::InfoSceneBase(const InfoSceneConfig& config, NoteFlagSource cues)
    : DemoScene(config.entry), config(config), cues(std::move(cues)),
      captionIndex(config.firstCaption) {}

InfoScene::InfoScene(NoteFlagSource cues) : InfoSceneBase(kFirstInfo, std::move(cues)) {}
InfoScene2::InfoScene2(NoteFlagSource cues) : InfoSceneBase(kCredits, std::move(cues)) {}

void InfoSceneBase::start() {
    angle = 0.0f;
    set3DStartState();
    createTextures();
    captionTimer = 0.0f;
    captionIndex = config.firstCaption;
    flicker = {0.0f, kNoiseAlpha};
    noiseOn = false;
    noise.setImage(kScreenWidth, kScreenHeight, glNameOf(textureslot::kNoise));
    noise.setAlpha(kNoiseAlpha);

    // A point light at the eye.
    glLoadIdentity();
    const GLfloat lightPosition[] = {0.0f, 0.0f, 0.0f, 1.0f};
    // GL transforms the position by the modelview matrix current at this call; the identity loaded
    // above keeps the light at the eye while the gear turns.
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHT0);
    const GLfloat ambient[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const GLfloat diffuse[] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat specular[] = {0.3f, 0.3f, 0.3f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 70.0f);
}

void InfoSceneBase::stop() {
    deleteMeshTextures(kGear, kGear);
    deleteTextures();
}

void InfoSceneBase::update() {
    const float step = frameStep();
    // The fixed 0.1 per update makes the turn speed follow the frame rate.
    angle = angle + step + 0.1f;
    stepCaption(step);
    fadeNoise(step);
    if (noiseOn) {
        flicker.update(noise, step);
    }
    followCues();
}

void InfoSceneBase::stepCaption(float step) {
    // At the default divisor of 75 ms per step, rate 3 passes 5.0 after about 117 steps (8.75 s),
    // rate 7 after about 50 (3.75 s).
    captionTimer = captionTimer + step * config.captionRate * (1.0f / 70);
    if (captionTimer > 5.0f) {
        captionTimer = 0.0f;
        captionIndex = nextTextureIndex(captionIndex);
    }
}

// From 0.4 the fade takes about 4 frame steps. It runs before the flicker, so a target at or below
// zero switches the noise off unseen.
void InfoSceneBase::fadeNoise(float step) {
    if (!noiseFading) {
        return;
    }
    flicker.targetAlpha = flicker.targetAlpha - step * 0.1f;
    if (flicker.targetAlpha <= 0.0f) {
        noiseOn = false;
        noiseFading = false;
        flicker.targetAlpha = kNoiseAlpha;
    }
}

// A cut during a fade restores the full 0.4 but leaves the fade running, so it starts over from
// there.
void InfoSceneBase::followCues() {
    if (!cues) {
        return;
    }
    const NoteFlags notes = cues();
    if (notes[kCutChannel] != 0) {
        flicker.targetAlpha = kNoiseAlpha;
        noiseOn = true;
    }
    if (notes[kFadeChannel] != 0) {
        noiseFading = true;
    }
}

void InfoSceneBase::render() {
    glClearColor(0.3f, 0.3f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glEnable(GL_LIGHTING);
    glLoadIdentity();
    glTranslatef(1.0f, 1.0f, -28.0f);
    glRotatef(145.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-25.0f, 0.0f, 1.0f, 0.0f);
    // Applied to the vertices first: the gear spins about its own axis, then is tilted and moved
    // away.
    glRotatef(angle, 0.0f, 0.0f, 1.0f);
    drawMeshes(kGear, kGear);
    glDisable(GL_LIGHTING);

    glLoadIdentity();
    if (noiseOn) {
        noise.draw();
    }

    // The caption takes whatever colour is current: darker while the noise is off.
    glLoadIdentity();
    OrthoPass pass(0, 0, kScreenWidth, kScreenHeight);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    drawScreenImage(texture(captionIndex));
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
