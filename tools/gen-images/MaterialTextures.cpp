/*
 * Computes the material textures from formulas, texel by texel. Each make function hands paint a
 * function of (u, v) that picks a surface colour, lays wear, seams and fittings over it, and
 * finally multiplies in shading, so light and shadow are baked into the picture. Textures that
 * hold several surfaces first ask the atlas regions which one the texel lies in, then work in that
 * region's local coordinates. The helpers mostly return a factor or a mask from 0 to 1, which the
 * painters multiply or mix with.
 */
#include "tools/gen-images/MaterialTextures.h"

#include "tools/gen-images/Noise.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;

// Colours of the rooms.
constexpr Rgb kSteel{0.42f, 0.44f, 0.44f};
constexpr Rgb kRust{0.36f, 0.20f, 0.11f};
constexpr Rgb kWallConcrete{0.50f, 0.505f, 0.49f};
// Used as a multiplier for fully lit places and not as a surface colour; its stronger green tints
// whatever it falls on.
constexpr Rgb kGreenLight{0.90f, 0.99f, 0.86f};
constexpr Rgb kBrownLeather{0.22f, 0.14f, 0.09f};
constexpr Rgb kPaleGreen{0.50f, 0.60f, 0.50f};
constexpr Rgb kChairPaint{0.46f, 0.55f, 0.46f};
constexpr Rgb kDoorPaint{0.44f, 0.52f, 0.45f};
constexpr Rgb kTileGlaze{0.66f, 0.71f, 0.66f};

// Paints every texel from its texture coordinates: u left to right, v bottom to top.
template <typename Paint> Image paint(int size, Paint paintTexel) {
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Samples the middle of the texel, so u and v never reach 0 or 1: at size 256 the
            // first column has u = 0.00195.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            // Image rows run downwards and v runs upwards, hence the flip: row 0 gets the v
            // closest to 1.
            const float v = 1 - (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            image.at(x, y) = paintTexel(u, v);
        }
    return image;
}

// 1 in the middle of [0, 1], falling to 1 - depth at both ends over `width`.
float edgeShade(float t, float width, float depth) {
    // Distance to the nearer end. With width 0.12 and depth 0.55 the result is 0.45 at t = 0,
    // 0.725 at 0.06 and 1 from 0.12 on.
    const float near = std::min(t, 1 - t);
    return 1 - depth * (1 - smoothstep(0, width, near));
}

// Both directions at once; corners get the product, so they are the darkest.
float boxShade(float u, float v, float width, float depth) {
    // With depth 0.55 an edge falls to 0.45 and a corner to 0.45 * 0.45, about 0.2.
    return edgeShade(u, width, depth) * edgeShade(v, width, depth);
}

// Lit across a round object whose circumference runs once over [0, 1]: bright at the middle.
float roundShade(float t) {
    // Runs from 0.35 at the sides to 1 at t = 0.5. Keep t inside 0 to 1: beyond it the sine turns
    // negative, and a negative number to the power 0.8 is NaN.
    return 0.35f + 0.65f * std::pow(std::sin(kPi * t), 0.8f);
}

Rgb concrete(float u, float v, std::uint32_t seed, Rgb base) {
    const float body = tileFbm(u, v, 8, 5, seed);
    // The hash gives each cell of a 4096 grid its own value, unrelated to its neighbours, so pits
    // come out as scattered specks and not as smooth patches.
    const float pits = hashUnit(static_cast<std::uint32_t>(u * 4096),
                                static_cast<std::uint32_t>(v * 4096), seed + 9);
    float k = 0.78f + 0.42f * body;
    if (pits > 0.985f)
        k *= 0.6f;
    return base * k;
}

// Grey steel with rust spreading where the noise is high.
Rgb rustedSteel(float u, float v, std::uint32_t seed, float rustiness) {
    const float n = tileFbm(u, v, 6, 5, seed);
    const float fine = tileNoise(u, v, 64, seed + 3);
    // rustiness shifts the threshold: 0.05 starts the rust at noise 0.57 and completes it at 0.70,
    // while -0.05 moves that to 0.67 and 0.80, leaving more bare steel.
    const float amount = smoothstep(0.62f - rustiness, 0.75f - rustiness, n);
    return mix(kSteel * (0.85f + 0.3f * fine), kRust * (0.8f + 0.4f * fine), amount);
}

// A riveted seam along one line: returns the darkening of the seam plus its rivets.
float seam(float across, float along, float rivetSpacing) {
    const float line = 1 - smoothstep(0.0f, 0.006f, std::abs(across));
    // Position within one rivet spacing, from -0.5 to 0.5, so each rivet sits in the middle of its
    // stretch. Multiplying by the spacing below turns it back into a distance, which keeps the
    // rivets round.
    const float phase = along / rivetSpacing - std::floor(along / rivetSpacing) - 0.5f;
    const float rivet =
        1 - smoothstep(0.0025f, 0.005f, std::hypot(across - 0.018f, phase * rivetSpacing));
    // across is signed: the rivets lie 0.018 to the positive side. The line ends at 0.006 and the
    // rivets start at 0.013, so they do not overlap and one seam darkens by at most 0.45.
    return 0.45f * line + 0.18f * rivet;
}

Rgb leather(float u, float v, std::uint32_t seed, Rgb base) {
    const float grain = tileFbm(u, v, 16, 4, seed);
    const float crease = tileNoise(u * 2, v, 8, seed + 5);
    return base * (0.75f + 0.45f * grain - 0.15f * smoothstep(0.7f, 0.9f, crease));
}

// A stitch line: short dashes along `along` at distance 0 of `across`.
float stitches(float across, float along, float period) {
    const float dash = along / period - std::floor(along / period);
    // The first 60% of each period is thread. At period 1/32 that is a dash of about 0.019 and a
    // gap of 0.0125.
    const bool onDash = dash < 0.6f;
    return onDash ? 1 - smoothstep(0.004f, 0.009f, std::abs(across)) : 0;
}

// Distance from t to the nearest whole number, so that patterns placed with it repeat with 1.
float wrapDistance(float t) {
    // 0.97 and 1.03 both give 0.03; the result is at most 0.5.
    return std::abs(t - std::round(t));
}

// A grout line at every 1/count.
float tileGrout(float t, int count) {
    // Dividing by count again gives the distance in units of t, so lines are equally wide for any
    // count. With count 3, t = 0.335 is 0.0017 from the line and gets full grout. Lines also fall
    // on t = 0 and t = 1, where two repeats share one.
    const float d = wrapDistance(t * static_cast<float>(count)) / static_cast<float>(count);
    return 1 - smoothstep(0.002f, 0.006f, d);
}

} // namespace

// Wall, floor and ceiling share one picture. The ceiling is what remains after the other two
// tests, so every texel gets a colour.
Image makeConcreteRoom(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        if (kRoomWall.contains(u, v)) {
            const float lv = kRoomWall.localV(v);
            Rgb c = concrete(u, lv, 11, kWallConcrete);
            // Shuttering joints every third of the wall, water stains running down.
            c = c * (1 - 0.35f * tileGrout(u, 3) - 0.25f * tileGrout(lv, 2));
            // Scaling lv by 0.2 stretches the noise fivefold in that direction, which turns
            // blotches into streaks. The factor (1 - lv) below fades them out towards lv = 1.
            const float stain = tileNoise(u, lv * 0.2f, 24, 12);
            c = c * (1 - 0.25f * smoothstep(0.6f, 0.85f, stain) * (1 - lv));
            // A soft pool of light centred at u = 0.5, lv = 0.55. It mixes the light from dim grey
            // to green before that light multiplies the surface.
            const float pool =
                std::exp(-((u - 0.5f) * (u - 0.5f) * 6 + (lv - 0.55f) * (lv - 0.55f) * 5));
            return c * mix(grey(0.55f), kGreenLight, pool) *
                   (edgeShade(u, 0.12f, 0.55f) * edgeShade(lv, 0.18f, 0.6f));
        }
        if (kRoomFloor.contains(u, v)) {
            const float lu = kRoomFloor.localU(u), lv = kRoomFloor.localV(v);
            Rgb c = concrete(lu, lv, 13, {0.44f, 0.45f, 0.42f});
            const float r = std::hypot(lu - 0.5f, lv - 0.5f);
            // A round drain: full inside radius 0.035, gone at 0.045. The slots are computed over
            // the whole floor, but this mask lets them show just here.
            const float drain = 1 - smoothstep(0.035f, 0.045f, r);
            const float slots = (std::sin(lu * 900) > 0.2f) ? 1.0f : 0.0f;
            c = mix(c, grey(0.08f + 0.08f * slots), drain);
            const float pool = std::exp(-r * r * 9);
            return c * mix(grey(0.5f), kGreenLight, pool) * boxShade(lu, lv, 0.15f, 0.55f);
        }
        const float lu = kRoomCeiling.localU(u), lv = kRoomCeiling.localV(v);
        return concrete(lu, lv, 17, {0.30f, 0.31f, 0.30f}) * boxShade(lu, lv, 0.2f, 0.6f);
    });
}

Image makePipes(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        if (kPipe.contains(u, v)) {
            const float lu = kPipe.localU(u);
            Rgb c = rustedSteel(lu, v, 21, 0.05f);
            // Joint lines at v = 0, 0.5 and 1 plus a wider band around 0.03, measured with
            // wrapDistance so that it continues across the repeat. They overlap at v = 0, where
            // the sum is about 1.16, hence the cap at 1 below.
            const float flange =
                tileGrout(v, 2) + (1 - smoothstep(0.0f, 0.04f, wrapDistance(v - 0.03f)));
            c = c * (1 - 0.35f * std::min(flange, 1.0f));
            return c * roundShade(lu);
        }
        const float lu = kCable.localU(u);
        const float rubber = 0.09f + 0.03f * tileNoise(lu, v, 32, 23);
        // The factor runs from 0.815 at the sides to 1.4 in the middle, a highlight that lifts the
        // very dark rubber above its base grey.
        return grey(rubber) * (0.5f + 0.9f * roundShade(lu));
    });
}

Image makeLamp(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        if (kShadeInside.contains(u, v)) { // glowing
            // No edge shading here, so the inside looks like a light source; it just dims from 1
            // to 0.65 along lv.
            const float glow = 1 - 0.35f * kShadeInside.localV(v);
            return Rgb{0.88f, 0.96f, 0.78f} * glow;
        }
        if (kShadeOutside.contains(u, v)) {
            const float lv = kShadeOutside.localV(v);
            // Enamel chips off where the noise passes 0.72; the narrow range up to 0.8 gives the
            // chips fairly sharp edges.
            const float chips = smoothstep(0.72f, 0.8f, tileFbm(u, lv, 8, 4, 31));
            const Rgb enamel = mix(Rgb{0.26f, 0.33f, 0.27f}, grey(0.12f), chips);
            return enamel * (1.15f - 0.7f * lv) * (0.9f + 0.1f * tileNoise(u, lv, 32, 32));
        }
        return grey(0.06f + 0.04f * tileNoise(u, v, 16, 33));
    });
}

Image makeStrapsAndElectrode(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        if (kStrap.contains(u, v)) {
            const float lu = kStrap.localU(u);
            Rgb c = leather(lu, v, 41, kBrownLeather) * edgeShade(lu, 0.12f, 0.5f);
            const float stitch =
                stitches(lu - 0.08f, v, 1 / 32.0f) + stitches(lu - 0.92f, v, 1 / 32.0f);
            // Stitches are mixed in after the edge shading, so the thread is not darkened with the
            // leather. At 0.7 some leather still shows through.
            return mix(c, Rgb{0.45f, 0.40f, 0.32f}, std::min(stitch, 1.0f) * 0.7f);
        }
        const float lu = kElectrode.localU(u);
        const Rgb metal{0.45f, 0.36f, 0.28f};
        // Winds a darker band round the electrode 16 times along v, a whole number so that it
        // meets itself at the repeat. The lu term slants the turns like a coil.
        const float wrap = std::sin(v * 2 * kPi * 16 + lu * 2) > 0.6f ? 0.75f : 1.0f;
        const float tarnish = 0.8f + 0.35f * tileFbm(lu, v, 8, 4, 43);
        return metal * tarnish * wrap * roundShade(lu);
    });
}

Image makeChairWood(int size) {
    return paint(size, [](float u, float v) {
        const float plank = v * atlas::kChairPlanks - std::floor(v * atlas::kChairPlanks);
        const float row = std::floor(v * atlas::kChairPlanks);
        const float warp = tileNoise(u, v, 6, 51) * 0.08f;
        // Nine rings to a plank. Since nine is whole, every plank would start the wave alike; row
        // * 0.37 shifts each by a further 3.33 waves, so neighbours differ. The noise terms bend
        // the rings.
        const float rings = std::sin((v * atlas::kChairPlanks + warp + row * 0.37f) * 2 * kPi * 9 +
                                     3 * tileNoise(u, v, 4, 52));
        const float fibre = tileNoise(u, v * 8, 64, 53);
        const Rgb wood{0.25f, 0.16f, 0.10f};
        Rgb c = wood * (0.8f + 0.12f * rings + 0.2f * fibre);
        // Darkens the gap between planks to 0.4 at the plank's edge, fading out by 0.04 of its
        // width. The edge shade below then rounds the plank more gently.
        c = c * (1 - 0.6f * (1 - smoothstep(0.0f, 0.04f, std::min(plank, 1 - plank))));
        return c * edgeShade(plank, 0.25f, 0.3f);
    });
}

Image makeChamberShell(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        // Position across one side of the chamber, from 0 to 1, starting again at each side; glass
        // and walls both use it.
        const float column = u * kChamberSides - std::floor(u * kChamberSides);
        if (kChamberGlass.contains(u, v)) {
            const float lv = kChamberGlass.localV(v);
            // A slanted reflection: its centre moves from column 0.3 at lv = 0 to 0.6 at lv = 1.
            // The colour is added and not multiplied, because the glass is too dark for a factor
            // to show.
            const float sheen = std::exp(-std::pow((column - 0.3f - lv * 0.3f) * 6, 2.0f));
            return Rgb{0.05f, 0.08f, 0.07f} + Rgb{0.10f, 0.16f, 0.12f} * sheen;
        }
        const float lv = kChamberWalls.localV(v);
        const float side = column;
        const float worn = tileFbm(u, lv, 8, 5, 61);
        Rgb c = mix(kPaleGreen, rustedSteel(u, lv, 62, 0.0f), smoothstep(0.68f, 0.78f, worn));
        c = c * (0.9f + 0.15f * tileFbm(u, lv, 32, 3, 63));
        // Dividing by the number of sides turns the column back into units of u, the scale the
        // seam widths are meant for. The second call mirrors the first, so a line of rivets runs
        // on both sides of each corner.
        const float seamDark =
            seam(side / kChamberSides, lv, 0.04f) + seam((1 - side) / kChamberSides, lv, 0.04f);
        const float runs = smoothstep(0.65f, 0.9f, tileNoise(u * 3, lv * 0.15f, 24, 64)) * (1 - lv);
        return c * (1 - std::min(seamDark, 0.6f)) * (1 - 0.3f * runs) * edgeShade(lv, 0.2f, 0.55f);
    });
}

Image makeChamberChairs(int size) {
    return paint(size, [](float u, float v) {
        // Offset from the middle of a cell in a 12 by 12 grid. Hole radii are therefore in cells:
        // 0.24 of a cell is 0.02 of the texture.
        const float hx = u * 12 - std::floor(u * 12) - 0.5f;
        const float hy = v * 12 - std::floor(v * 12) - 0.5f;
        const float hole = 1 - smoothstep(0.18f, 0.24f, std::hypot(hx, hy));
        Rgb c = kChairPaint * (0.85f + 0.25f * tileFbm(u, v, 8, 4, 71));
        c = mix(c, grey(0.05f), hole);
        return c * boxShade(u, v, 0.1f, 0.35f);
    });
}

Image makeChamberFloor(int size) {
    return paint(size, [](float u, float v) {
        Rgb c = rustedSteel(u, v, 81, -0.05f) * 0.85f;
        // The larger of the two and not their sum, so crossings of the plate joints are no darker
        // than the joints.
        const float plates = std::max(tileGrout(u, 4), tileGrout(v, 4));
        c = c * (1 - 0.5f * plates);
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        const float grate = 1 - smoothstep(0.07f, 0.075f, r);
        const float bars = std::sin(u * 2 * kPi * 60) > 0 ? 0.05f : 0.2f;
        // The grate replaces the rust, but comes before the light pool and edge shading so that it
        // is lit like the floor around it.
        c = mix(c, grey(bars), grate);
        const float pool = std::exp(-r * r * 7);
        return c * (0.55f + 0.6f * pool) * boxShade(u, v, 0.18f, 0.6f);
    });
}

Image makeChamberDoor(int size) {
    return paint(size, [](float u, float v) {
        Rgb c = kDoorPaint * (0.85f + 0.25f * tileFbm(u, v, 8, 5, 91));
        const float worn = smoothstep(0.7f, 0.8f, tileFbm(u, v, 6, 4, 92));
        c = mix(c, rustedSteel(u, v, 93, 0.0f), worn);
        // Distance to the nearest edge of the door, so a fixed value such as 0.07 traces a
        // rectangle, here the frame groove.
        const float border = std::min({u, v, 1 - u, 1 - v});
        const float frame = std::abs(border - 0.07f);
        c = c * (1 - 0.5f * (1 - smoothstep(0.003f, 0.008f, frame)));
        const float rivetU = u * 20 - std::floor(u * 20) - 0.5f;
        const float rivetV = v * 20 - std::floor(v * 20) - 0.5f;
        if (border > 0.025f && border < 0.055f) {
            const float rivet = 1 - smoothstep(0.08f, 0.14f, std::hypot(rivetU, rivetV));
            // Lightens the upper half of a rivet to 1.15 and darkens the lower half to 0.85, so it
            // looks raised and lit from above.
            c = c * (1 + 0.15f * rivet * (rivetV > 0 ? 1.0f : -1.0f));
        }
        const float r = std::hypot(u - 0.5f, v - 0.5f);
        const float plate = 1 - smoothstep(0.16f, 0.165f, r);
        const float rim = 1 - smoothstep(0.004f, 0.01f, std::abs(r - 0.13f));
        // Distance to the nearer of the two centre lines, which gives a cross. Multiplying by
        // plate below cuts the spokes off at the round plate, and max keeps rim and spokes from
        // darkening each other where they meet.
        const float spokes =
            1 - smoothstep(0.006f, 0.012f, std::min(std::abs(u - 0.5f), std::abs(v - 0.5f)));
        c = c * (1 - 0.15f * plate) * (1 - 0.55f * std::max(rim, spokes * plate));
        return c * boxShade(u, v, 0.15f, 0.5f);
    });
}

Image makeGasTank(int size) {
    return paint(size, [](float u, float v) {
        Rgb c = rustedSteel(u, v, 101, 0.08f);
        c = c * (1 - 0.5f * (1 - smoothstep(0.0f, 0.01f, std::abs(v - 0.5f))));
        // A painted band, mixed in at partial strength that varies with the noise, so rust stays
        // visible through it.
        if (v > 0.75f && v < 0.85f)
            c = mix(c, Rgb{0.55f, 0.52f, 0.30f}, 0.35f * (0.5f + tileNoise(u, v, 32, 102)));
        // u runs once round the tank, so roundShade bakes in its curve while edgeShade darkens
        // both ends.
        return c * roundShade(u) * edgeShade(v, 0.08f, 0.5f);
    });
}

Image makeControlPanel(int size) {
    return paint(size, [](float u, float v) {
        Rgb c = grey(0.36f) * (0.9f + 0.2f * tileFbm(u, v, 8, 4, 111));
        // Gauge centres lie at u = 0.22, 0.50 and 0.78. With an outer radius of 0.115 and a
        // spacing of 0.28 they cannot overlap.
        for (int i = 0; i < 3; ++i) { // gauges
            const float cx = 0.22f + 0.28f * static_cast<float>(i);
            const float r = std::hypot(u - cx, v - 0.68f);
            if (r < 0.1f) {
                c = grey(0.78f) * Rgb{0.92f, 1.0f, 0.88f};
                const float angle = std::atan2(v - 0.68f, u - cx);
                // Each gauge has its own reading: the needles point to 2.2, 1.5 and 0.8 radians.
                const float needle = std::abs(angle - (2.2f - 0.7f * static_cast<float>(i)));
                if (needle < 0.05f && r < 0.085f)
                    c = grey(0.05f);
                // Twenty marks round the dial. Being a whole number, it leaves no break where
                // atan2 jumps from pi to -pi. Marks are painted after the needle and cover it
                // where they meet.
                const float tick = std::sin(angle * 20);
                if (r > 0.075f && tick > 0.7f)
                    c = grey(0.15f);
            } else if (r < 0.115f) {
                c = grey(0.08f);
            }
        }
        for (int i = 0; i < 5; ++i) { // switches
            const float cx = 0.18f + 0.16f * static_cast<float>(i);
            const float d = std::hypot(u - cx, v - 0.3f);
            if (d < 0.035f)
                c = grey(0.10f);
            // The lever is painted after its round base and so lies over it, reaching from the
            // centre at v = 0.3 to 0.37, just beyond the base's radius of 0.035.
            if (std::abs(u - cx) < 0.01f && v > 0.3f && v < 0.37f)
                c = grey(0.6f);
        }
        return c * boxShade(u, v, 0.08f, 0.5f);
    });
}

Image makeStraps(int size) {
    return paint(size, [](float u, float v) {
        Rgb c = leather(u, v, 121, {0.10f, 0.09f, 0.08f}) * edgeShade(v, 0.2f, 0.5f);
        // This strap runs along u, so v is the distance across, the other way round from the chair
        // straps. A period of 0.04 fits 25 dashes into one repeat.
        const float stitch = stitches(v - 0.08f, u, 0.04f) + stitches(v - 0.92f, u, 0.04f);
        return mix(c, grey(0.35f), std::min(stitch, 1.0f) * 0.6f);
    });
}

Image makeMattress(int size) {
    return paint(size, [](float u, float v) {
        // Position within one of 2 by 2 cushions. Both values stay in 0 to 1, so the sines are not
        // negative and the square root below is defined.
        const float su = u * 2 - std::floor(u * 2), sv = v * 2 - std::floor(v * 2);
        const float puff = std::sin(su * kPi) * std::sin(sv * kPi);
        Rgb c = Rgb{0.50f, 0.57f, 0.50f} * (0.85f + 0.15f * tileNoise(u, v, 32, 131));
        const float seams = std::max(tileGrout(u, 2), tileGrout(v, 2));
        // The square root makes a cushion rise steeply at its edge and flatten on top. At the
        // seams the factor falls to about 0.6 * 0.5 = 0.3.
        return c * (0.6f + 0.4f * std::sqrt(puff)) * (1 - 0.5f * seams);
    });
}

Image makeStool(int size) {
    return paint(size, [](float u, float v) {
        // Paint chipped down to rusted steel; the scuffing and edge shade below act on both, so
        // the chips do not look pasted on.
        const float chips = smoothstep(0.74f, 0.8f, tileFbm(u, v, 8, 4, 141));
        const Rgb c = mix(grey(0.34f), rustedSteel(u, v, 142, 0.0f), chips);
        return c * (0.9f + 0.15f * tileNoise(u, v, 32, 143)) * boxShade(u, v, 0.12f, 0.35f);
    });
}

Image makeGurney(int size) {
    return paint(size, [](float u, float v) {
        // Two noises of different grain at half weight each, so together they keep the range of
        // one.
        const float brush = tileNoise(u, v, 256, 151) * 0.5f + tileNoise(u, v, 4, 512, 152) * 0.5f;
        const float smear = tileFbm(u, v, 4, 3, 153);
        return Rgb{0.48f, 0.50f, 0.50f} * (0.75f + 0.2f * brush + 0.2f * smear) *
               edgeShade(v, 0.2f, 0.45f);
    });
}

// Uses the same atlas regions as the concrete room, so a change to that layout moves both
// pictures.
Image makeTiledRoom(int size) {
    return paint(size, [](float u, float v) {
        using namespace atlas;
        if (kRoomWall.contains(u, v)) {
            const float lv = kRoomWall.localV(v);
            // Number of the tile the texel is in, 8 across and 4 high. Hashing it gives one shade
            // for the whole tile. The counts must match those given to tileGrout below, or the
            // shade would change in the middle of a tile.
            const float tu = std::floor(u * 8), tv = std::floor(lv * 4);
            const float shade = 0.9f + 0.1f * hashUnit(static_cast<std::uint32_t>(tu),
                                                       static_cast<std::uint32_t>(tv), 161);
            Rgb c = kTileGlaze * shade * (0.95f + 0.05f * tileNoise(u, lv, 64, 162));
            // Grout replaces the glaze and does not merely darken it, and it comes before the
            // light so that both are lit alike.
            c = mix(c, grey(0.42f), std::max(tileGrout(u, 8), tileGrout(lv, 4)));
            const float pool =
                std::exp(-((u - 0.5f) * (u - 0.5f) * 5 + (lv - 0.6f) * (lv - 0.6f) * 4));
            return c * mix(grey(0.6f), kGreenLight, pool) *
                   (edgeShade(u, 0.12f, 0.5f) * edgeShade(lv, 0.18f, 0.55f));
        }
        if (kRoomFloor.contains(u, v)) {
            const float lu = kRoomFloor.localU(u), lv = kRoomFloor.localV(v);
            Rgb c = Rgb{0.40f, 0.43f, 0.40f} * (0.9f + 0.2f * tileFbm(lu, lv, 8, 4, 163));
            c = mix(c, grey(0.25f), std::max(tileGrout(lu, 6), tileGrout(lv, 6)));
            const float r = std::hypot(lu - 0.5f, lv - 0.5f);
            return c * mix(grey(0.5f), kGreenLight, std::exp(-r * r * 8)) *
                   boxShade(lu, lv, 0.15f, 0.55f);
        }
        const float lu = kRoomCeiling.localU(u), lv = kRoomCeiling.localV(v);
        return Rgb{0.62f, 0.64f, 0.60f} * (0.92f + 0.1f * tileFbm(lu, lv, 8, 4, 167)) *
               boxShade(lu, lv, 0.2f, 0.55f);
    });
}
