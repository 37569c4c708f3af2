/*
 * Draws textured rectangles in flat screen coordinates, with a scoped projection that the overlays
 * and other full-screen passes share.
 */
#include "scenes/Overlay.h"

#include <GL/gl.h>

// Only the projection is saved; the caller's modelview matrix is replaced by the identity and not
// restored.
OrthoPass::OrthoPass(double left, double top, double right, double bottom) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are passed so that y grows downwards: with a height of 600, y = 0 is the top
    // edge.
    glOrtho(left, right, bottom, top, 0.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

OrthoPass::~OrthoPass() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// Corners run clockwise from the top left. The caller binds the texture and sets blending.
void drawCornerQuad(const QuadCorners& corners, float left, float top, float right, float bottom) {
    glPushMatrix();
    glBegin(GL_QUADS);
    glTexCoord2f(corners[0].s, corners[0].t);
    glVertex2f(left, top);
    glTexCoord2f(corners[1].s, corners[1].t);
    glVertex2f(right, top);
    glTexCoord2f(corners[2].s, corners[2].t);
    glVertex2f(right, bottom);
    glTexCoord2f(corners[3].s, corners[3].t);
    glVertex2f(left, bottom);
    glEnd();
    glPopMatrix();
}

void OverlayImage::drawQuad(std::int32_t extentWidth, std::int32_t extentHeight,
                            const QuadCorners& corners) const {
    OrthoPass pass(0, 0, extentWidth, extentHeight);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture);
    drawCornerQuad(corners, 0.0f, 0.0f, float(width), float(height));
    // Sets fixed states rather than restoring the caller's.
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
}

void OverlaySprite::nextOrientation() {
    // Cycles through 0 to 9: 8 gives 9, and 9 gives 0.
    orientationStep = orientationStep + 1 > 9 ? 0 : orientationStep + 1;
    corners = kOrientationTable[std::size_t(orientationStep)];
}

void OverlaySprite::draw() const {
    drawQuad(kScreenWidth, kScreenHeight, corners);
}

void FlashOverlay::draw() const {
    // Its own size is the extent, so it fills the viewport.
    drawQuad(width, height, kOrientationTable[0]);
}
