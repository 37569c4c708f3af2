/*
 * Advances the overlay effects by the frame step and gives scenes guarded access to the shared
 * texture and mesh tables. Lookups go through texture() and mesh(), where a missing table or an
 * index past the count gives null, so the loops built on them skip gaps. The image helpers take
 * that null too and bind texture 0 for it.
 */
#include "scenes/SceneKit.h"

#include "gfx/Mesh.h"
#include "gfx/Texture.h"

#include <GL/gl.h>

void Flicker::update(OverlaySprite& sprite, float frameStep) {
    timer = timer + frameStep * (1.0f / 70);
    // At 16 ms a pass the frame step is 16 / 75 = 0.213, which adds 0.00305 and turns the image on
    // every update. The excess is dropped, so a long frame still makes one turn.
    if (timer > 0.003f) {
        timer = 0.0f;
        sprite.setAlpha(targetAlpha);
        sprite.nextOrientation();
    }
}

void FlashFade::update(FlashOverlay& flash, float frameStep) {
    if (!active) {
        return;
    }
    level = level - frameStep * 0.2f;
    flash.setAlpha(level);
    if (level <= 0.0f) {
        active = false;
        // Refilled here, so a later cue only has to set active for a full fade.
        level = 1.0f;
    }
}

void swing(float& value, bool& falling, float delta, float low, float high) {
    if (falling) {
        value = value - delta;
        if (value < low) {
            value = low;
            falling = false;
        }
    } else {
        value = value + delta;
        // With high 1.0 and delta 0.1, 0.95 becomes 1.05, is held at 1.0 and falls from the next
        // call on. Landing exactly on the bound does not turn yet.
        if (value > high) {
            value = high;
            falling = true;
        }
    }
}

void DemoScene::setup() {
    const TimelineScene& scene = timelineScene(entry);
    setName(scene.name);
    setLength(scene.length);
}

Texture* DemoScene::texture(std::uint32_t index) const {
    return textures && index < textureCount ? textures[index] : nullptr;
}

Mesh* DemoScene::mesh(std::uint32_t index) const {
    return meshes && index < meshCount ? meshes[index] : nullptr;
}

std::uint32_t DemoScene::glNameOf(std::uint32_t index) const {
    const Texture* image = texture(index);
    return image ? image->glName() : 0;
}

std::uint32_t DemoScene::nextTextureIndex(std::uint32_t index) const {
    // With 5 textures, 3 gives 4 and 4 stays 4.
    return index + 1 < textureCount ? index + 1 : index;
}

void DemoScene::createTextures() const {
    for (std::uint32_t i = 0; i < textureCount; ++i) {
        if (Texture* image = texture(i)) {
            image->upload();
        }
    }
}

void DemoScene::deleteTextures() const {
    for (std::uint32_t i = 0; i < textureCount; ++i) {
        if (Texture* image = texture(i)) {
            image->deleteGLTexture();
        }
    }
}

void DemoScene::uploadMeshTextures(std::uint32_t first, std::uint32_t last) const {
    // The range includes last; a first above last does nothing.
    for (std::uint32_t i = first; i <= last; ++i) {
        if (Mesh* model = mesh(i)) {
            model->uploadTexture();
        }
    }
}

void DemoScene::deleteMeshTextures(std::uint32_t first, std::uint32_t last) const {
    for (std::uint32_t i = first; i <= last; ++i) {
        if (Mesh* model = mesh(i)) {
            model->deleteTexture();
        }
    }
}

void DemoScene::drawMeshes(std::uint32_t first, std::uint32_t last) const {
    for (std::uint32_t i = first; i <= last; ++i) {
        if (const Mesh* model = mesh(i)) {
            model->draw();
        }
    }
}

void set3DStartState() {
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void bindImage(const Texture* texture) {
    if (texture) {
        texture->bind();
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

void drawScreenImage(const Texture* texture) {
    bindImage(texture);
    drawCornerQuad(kOrientationTable[0], 0.0f, 0.0f, kScreenWidth, kScreenHeight);
}

void multiplyPass(std::initializer_list<const Texture*> images) {
    OrthoPass pass(0, 0, kScreenWidth, kScreenHeight);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The result is source times destination: 0.5 over 0.8 leaves 0.4. The white colour above
    // keeps the images untinted.
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    for (const Texture* image : images) {
        drawScreenImage(image);
    }
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}
