/*
 * Plays a list of camera shots whose parameters drive the view. Each update moves the current
 * shot's parameters and then tests its limits, and a limit that is passed moves on to the next
 * shot with zeroed parameters. applyCamera only reads that state, so it can be called repeatedly
 * between updates.
 */
#include "scenes/ShotDirector.h"

#include <GL/gl.h>

namespace {

// Rates are written per 100 frame steps; the factor is the single-precision 0.01.
constexpr float kRateScale = 0.01f;

float* slotOf(ShotParams& params, ShotParam param) {
    switch (param) {
    case ShotParam::Angle:
        return &params.angle;
    case ShotParam::Pos:
        return &params.pos;
    case ShotParam::Pos2:
        return &params.pos2;
    case ShotParam::None:
        break;
    }
    return nullptr;
}

float valueOf(ShotParams params, ShotParam param) {
    // The by-value copy gives slotOf something it may point into.
    const float* slot = slotOf(params, param);
    return slot ? *slot : 0.0f;
}

float valueOf(const ShotTerm& term, const ShotParams& params) {
    return term.param == ShotParam::None ? term.constant
                                         : term.constant + term.sign * valueOf(params, term.param);
}

bool reached(const ShotLimit& end, const ShotParams& params) {
    if (end.param == ShotParam::None) {
        return false;
    }
    const float value = valueOf(params, end.param);
    return end.above ? value > end.limit : value < end.limit;
}

} // namespace

void ShotDirector::restart() {
    shotIndex = 0;
    params = {};
}

void ShotDirector::update(float frameStep) {
    const Shot& shot = currentShot();
    for (const ShotMotion& motion : shot.motion) {
        if (float* value = slotOf(params, motion.param)) {
            *value = *value + frameStep * motion.rate * kRateScale;
        }
    }
    // One end per update at most: a shot that ends has fresh parameters.
    for (const ShotLimit& end : shot.ends) {
        // Returning at once matters: shot still refers to the finished shot, whose second limit
        // must not be tested against the reset parameters.
        if (reached(end, params)) {
            nextShot();
            return;
        }
    }
}

void ShotDirector::nextShot() {
    // An order of 3 entries runs 0, 1, 2, 0.
    shotIndex = std::size_t(shotIndex) + 1 >= order.size() ? 0 : shotIndex + 1;
    params = {};
}

void ShotDirector::applyCamera() const {
    const Shot& shot = currentShot();
    glTranslatef(valueOf(shot.translate[0], params), valueOf(shot.translate[1], params),
                 valueOf(shot.translate[2], params));
    // OpenGL applies the last call first, so vertices turn about z, then y, then x, and are moved
    // last.
    glRotatef(shot.aboutX, 1.0f, 0.0f, 0.0f);
    glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
    if (shot.turnsAboutZ) {
        glRotatef(valueOf(shot.aboutZ, params), 0.0f, 0.0f, 1.0f);
    }
}
