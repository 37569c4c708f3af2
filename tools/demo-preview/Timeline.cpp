/*
 * Draws the strip over the bottom of the picture with immediate-mode OpenGL and turns a window
 * column back into a time. The box from place() has to go to both draw() and secondsAt(): each
 * takes the same margin off its sides, so a column reads back as the time drawn there. draw()
 * paints from back to front, so the loop tint lies over bands and ticks and the playhead over
 * both.
 */
#include "tools/demo-preview/Timeline.h"

#include "tools/demo-preview/PixelFont.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

constexpr float kMargin = 8.0f;
constexpr float kReadoutHeight = 14.0f;
constexpr float kBandHeight = 18.0f;
constexpr float kLaneHeight = 7.0f;
constexpr int kLanes = 3;
constexpr float kTextScale = 1.0f;

struct Colour {
    float r, g, b, a;
};
constexpr Colour kBackdrop{0.0f, 0.0f, 0.0f, 0.6f};
constexpr Colour kBandColours[2] = {{0.22f, 0.25f, 0.28f, 0.9f}, {0.30f, 0.33f, 0.36f, 0.9f}};
// Indexed by CueTick::lane, so the order here must follow the lane numbers.
constexpr Colour kLaneColours[kLanes] = {
    {0.95f, 0.75f, 0.20f, 1.0f}, // cut
    {1.00f, 1.00f, 1.00f, 1.0f}, // flash
    {0.40f, 0.75f, 1.00f, 1.0f}, // fade
};
constexpr Colour kLoopOn{0.20f, 0.80f, 0.30f, 0.35f};
constexpr Colour kLoopOff{0.50f, 0.50f, 0.50f, 0.25f};
constexpr Colour kPlayhead{1.0f, 0.2f, 0.2f, 1.0f};
constexpr Colour kText{0.92f, 0.92f, 0.92f, 1.0f};

void colour(const Colour& c) {
    glColor4f(c.r, c.g, c.b, c.a);
}

void rectangle(float left, float top, float width, float height) {
    glBegin(GL_QUADS);
    glVertex2f(left, top);
    glVertex2f(left + width, top);
    glVertex2f(left + width, top + height);
    glVertex2f(left, top + height);
    glEnd();
}

struct Track {
    float left, width;
    double length;
    float x(double seconds) const {
        // Times outside the timeline are held at its edges; length must not be zero.
        return left + static_cast<float>(std::clamp(seconds / length, 0.0, 1.0)) * width;
    }
};

} // namespace

Box TimelineView::place(const Box& picture) {
    // 14 + 18 + 3 * 7 + 2 * 8 = 69 pixels, so in a picture 600 high the strip starts 531 below its
    // top.
    const float height = kReadoutHeight + kBandHeight + kLanes * kLaneHeight + 2 * kMargin;
    return {picture.left, picture.top + picture.height - height, picture.width, height};
}

double TimelineView::secondsAt(const Box& where, float x) const {
    const float inner = std::max(where.width - 2 * kMargin, 1.0f);
    // With a box at 0, 816 wide, and a length of 100 s, column 408 gives 400 / 800, or 50 s.
    return std::clamp(static_cast<double>((x - where.left - kMargin) / inner), 0.0, 1.0) * length;
}

void TimelineView::draw(const Box& where, const Moment& moment) const {
    if (length <= 0)
        return;
    // Saves the enable switches and the blend function; each path from here must reach
    // glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    colour(kBackdrop);
    rectangle(where.left, where.top, where.width, where.height);
    const Track track{where.left + kMargin, where.width - 2 * kMargin, length};
    const float readoutTop = where.top + kMargin * 0.5f;
    const float bandTop = readoutTop + kReadoutHeight;
    const float laneTop = bandTop + kBandHeight;

    for (std::size_t index = 0; index < scenes.size(); ++index) {
        const SceneBand& band = scenes[index];
        const float left = track.x(band.start);
        const float right = track.x(band.end);
        colour(kBandColours[index % 2]);
        // One pixel less leaves a gap between neighbouring bands.
        rectangle(left, bandTop, right - left - 1.0f, kBandHeight);
        colour(kText);
        // The name where it fits, else as much of it as fits.
        std::string name = band.name;
        // Two pixels stay free on either side; a very narrow band ends with an empty name.
        while (!name.empty() && pixelfont::width(name, kTextScale) > right - left - 4.0f)
            name.pop_back();
        pixelfont::draw(name, left + 2.0f, bandTop + (kBandHeight - pixelfont::kGlyphHeight) / 2,
                        kTextScale);
    }
    // One batch per lane: a song has hundreds of ticks.
    for (int lane = 0; lane < kLanes; ++lane) {
        colour(kLaneColours[lane]);
        const float top = laneTop + static_cast<float>(lane) * kLaneHeight + 1.0f;
        // rectangle() opens its own glBegin, which is not allowed inside this one, so the corners
        // are written out.
        glBegin(GL_QUADS);
        for (const CueTick& tick : ticks) {
            if (tick.lane != lane)
                continue;
            const float x = track.x(tick.seconds);
            glVertex2f(x, top);
            glVertex2f(x + 1.0f, top);
            glVertex2f(x + 1.0f, top + kLaneHeight - 2.0f);
            glVertex2f(x, top + kLaneHeight - 2.0f);
        }
        glEnd();
    }
    if (moment.loop) {
        const float left = track.x(moment.loop->first);
        const float right = track.x(moment.loop->second);
        colour(moment.loopOn ? kLoopOn : kLoopOff);
        // At least one pixel wide, so a very short loop still shows.
        rectangle(left, bandTop, std::max(right - left, 1.0f), kBandHeight + kLanes * kLaneHeight);
    }
    colour(kPlayhead);
    rectangle(track.x(moment.seconds) - 1.0f, bandTop - 3.0f, 2.0f,
              kBandHeight + kLanes * kLaneHeight + 3.0f);
    colour(kText);
    pixelfont::draw(moment.readout, track.left, readoutTop + 2.0f, kTextScale);
    glPopAttrib();
}
